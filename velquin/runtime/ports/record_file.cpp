#include "runtime/ports/record_file.h"

#include "document/output_files.h"
#include "document/sonar_settings.h"
#include "document/whole_block_append.h"
#include "link/range_table.h"
#include "link/switch_command.h"
#include "runtime/ports/log_category.h"

#include <QFileInfo>

SonarDataRecord makeSonarDataRecord(SonarSettings& settings, const SwitchCommand& command,
                                    const RecordSource& source)
{
    const int shownTrain = source.trainAngleShown.value_or(
        trainAngleShown(command.train(), settings.sonarUpDown, settings.zeroUpDown));
    settings.sonarUpDown = settings.sonarFwdAft == 0 ? 1 : 0;

    SonarDataRecord r;
    r.date = source.timeStamp.date;
    r.time = source.timeStamp.time;
    r.milliseconds = source.timeStamp.milliseconds;
    r.orientationEnabled = settings.enablePrdInput == 1;
    r.stepDirection = source.stepDirection;
    r.sonarFwdAft = settings.sonarFwdAft;
    r.sectorMode = settings.sectorMode;
    r.stepSize = command.stepSize();
    r.gain = command.gain();
    r.sectorWidth = command.sectorWidth();
    r.trainAngleShown = shownTrain;
    r.rangeCode = command.rangeCode();
    r.absorption = command.absorption();
    r.zeroUpDown = settings.zeroUpDown;
    r.commandByte20 = command.byte(SwitchCommand::Constant20);
    r.pulseLength = command.pulseLength();
    r.speedOfSound = settings.speedOfSound;
    r.shotPeriodMs = source.shotPeriodMs;
    r.orientation = source.orientation;
    r.header = source.header;
    r.echoTail = QByteArray(reinterpret_cast<const char*>(source.echoes.data()), int(source.echoes.size()));
    return r;
}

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
