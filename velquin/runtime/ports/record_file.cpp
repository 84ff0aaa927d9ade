#include "runtime/ports/record_file.h"

#include "document/output_files.h"
#include "document/whole_block_append.h"
#include "runtime/ports/log_category.h"

#include <QFileInfo>

bool RecordFile::open(const QString& path)
{
    close();
    // A new file under the name, never the old one truncated: a link under the name must not
    // pass the recording on to another survey. Unbuffered: each record reaches the system at
    // once, so a crash or power cut loses at most the record in flight and a refused record is
    // known before the next one.
    if (!openNewFile(m_file, path, QIODevice::Unbuffered, &m_error)) {
        qCWarning(lcDocumentIo) << "cannot create" << path << m_error;
        return false;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    m_error.clear();
    m_written = 0;
    return true;
}

void RecordFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

bool RecordFile::write(const SonarDataRecord& record)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray bytes = encodeSonarDataRecord(record);
    if (!appendWholeBlock(m_file, bytes, m_written * bytes.size(), &m_error)) {
        qCWarning(lcDocumentIo) << "record write failed:" << m_path << m_error;
        return false;
    }
    ++m_written;
    return true;
}

QString recordPathFromCommandLine(const QString& argument)
{
    const int slash = argument.lastIndexOf(QLatin1Char('/'));
    const int dot = argument.indexOf(QLatin1Char('.'), slash + 1);
    return (dot < 0 ? argument : argument.left(dot)) + QStringLiteral(".vqk");
}
