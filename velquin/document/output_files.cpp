/*
 * Writes outputs so that inputs and other files survive. Names are compared by device and inode. A
 * name held by anything but a regular file or a link is refused before writing and again before
 * the rename. Each output is first created under a random hidden name in the same folder and
 * renamed over the final name. StagedFile renames once the bytes are written and flushed, while
 * openNewFile renames an empty file at once and then writes in place. saveFileBytes and
 * saveImageFile go through StagedFile, whose destructor removes the temporary on any failure.
 */
#include "document/output_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool identity(const QString& path, struct stat* info)
{
    // stat follows symbolic links, so a link and its target compare as one file.
    return ::stat(QFile::encodeName(path).constData(), info) == 0;
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new empty file beside path, open for writing, with the permissions of a regular file it
// replaces (a link's own bits mean nothing). -1 with *error when none can be made.
int createBeside(const QString& path, QString* temporary, QString* error)
{
    const QFileInfo info(path);
    struct stat old {};
    // lstat is used so that a link's own mode is never copied; only a regular file's permission
    // bits are kept.
    const bool keepMode = ::lstat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A hidden name "." + file name + "." + 8 hex digits of a random number, in the same
        // folder so the later rename stays on one file system.
        const QString candidate =
            info.dir().filePath(QStringLiteral(".%1.%2")
                                    .arg(info.fileName())
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // O_EXCL never opens an existing file; a taken name just draws another, up to 100 times.
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *error = systemError(errno);
            return -1;
        }
        if (keepMode)
            ::fchmod(fd, old.st_mode & 07777);
        *temporary = candidate;
        return fd;
    }
    *error = QStringLiteral("no free temporary name in %1").arg(info.absolutePath());
    return -1;
}

bool renameOver(const QString& temporary, const QString& path, QString* error)
{
    // Checked again: the name may have changed hands while the file was written.
    const QString refusal = outputRefusal(path);
    // rename() replaces a link itself, never the file it points at.
    if (refusal.isEmpty() &&
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    *error = refusal.isEmpty() ? systemError(errno) : refusal;
    ::unlink(QFile::encodeName(temporary).constData());
    // On refusal or rename failure the temporary is removed, so only the old name remains.
    return false;
}

} // namespace

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {
    }, second{};
    if (identity(a, &first) && identity(b, &second))
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // When either name cannot be stat'ed, the cleaned absolute paths decide.
    return cleanAbsolute(a) == cleanAbsolute(b);
}

QString clashingOutput(const QStringList& inputs, const QStringList& outputs)
{
    // Each output is compared with every input, then with every earlier output, so of two outputs
    // reaching one file the later is returned.
    for (int i = 0; i < outputs.size(); ++i) {
        for (const QString& input : inputs)
            if (isSameFile(outputs.at(i), input))
                return outputs.at(i);
        for (int j = 0; j < i; ++j)
            if (isSameFile(outputs.at(i), outputs.at(j)))
                return outputs.at(i);
    }
    return QString();
}

QString outputRefusal(const QString& path)
{
    struct stat info {};
    // A failed lstat means a free name, which is accepted like a regular file or a link.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode) ||
        S_ISLNK(info.st_mode))
        return QString();
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a special file";
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

QString refusedOutput(const QStringList& outputs, QString* reason)
{
    // *reason ends empty when nothing is refused, and is left untouched for an empty list.
    for (const QString& output : outputs) {
        *reason = outputRefusal(output);
        if (!reason->isEmpty())
            return output;
    }
    return QString();
}

bool StagedFile::open(QIODevice::OpenMode extra)
{
    // Drops any earlier temporary first, so a second open() starts afresh.
    cancel();
    m_error = outputRefusal(m_name);
    if (!m_error.isEmpty())
        return false;
    const int fd = createBeside(m_name, &m_temporary, &m_error);
    if (fd < 0)
        return false;
    if (!m_file.open(fd, QIODevice::WriteOnly | extra, QFileDevice::AutoCloseHandle)) {
        m_error = m_file.errorString();
        ::close(fd);
        cancel();
        return false;
    }
    return true;
}

bool StagedFile::commit()
{
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("the file is not open");
        return false;
    }
    const bool flushed = m_file.flush();
    // The error is read before close().
    const QString writeError = m_file.error() == QFileDevice::NoError ? QString() : m_file.errorString();
    m_file.close();
    if (!flushed || !writeError.isEmpty()) {
        m_error = writeError.isEmpty() ? QStringLiteral("the file could not be written") : writeError;
        cancel();
        return false;
    }
    const QString temporary = m_temporary;
    // Cleared before the rename so that cancel(), and with it the destructor, never unlinks the
    // temporary name after this point; renameOver removes the temporary itself on failure.
    m_temporary.clear();
    return renameOver(temporary, m_name, &m_error);
}

void StagedFile::cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

bool openNewFile(QFile& file, const QString& path, QIODevice::OpenMode extra, QString* error)
{
    *error = outputRefusal(path);
    if (!error->isEmpty())
        return false;
    QString temporary;
    const int fd = createBeside(path, &temporary, error);
    if (fd < 0)
        return false;
    // The empty file takes the name before anything is written; on failure renameOver has already
    // removed it, leaving only the descriptor to close.
    if (!renameOver(temporary, path, error)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | extra, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool saveFileBytes(const QByteArray& bytes, const QString& path, QString* error)
{
    StagedFile file(path);
    // A short write counts as a failure. The message comes from StagedFile when it has one,
    // otherwise from the device. On failure the destructor removes the temporary.
    if (!file.open() || file.device().write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
        return false;
    }
    return true;
}

bool saveImageFile(const QImage& image, const QString& path, const char* format, QString* error)
{
    // Encoded in memory first: libpng leaves a failed write by a long jump past the encoder's own
    // clean-up, so a full disk must fail our write, not the encoder's.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded into the QByteArray through the buffer.
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return false;
    }
    return saveFileBytes(bytes, path, error);
}
