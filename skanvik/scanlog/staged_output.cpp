/*
 * Protects a target file by checking its name with lstat, creating an empty staging file beside it
 * with an exclusive open, and on commit checking the name again and renaming the staging file over
 * it. create must succeed before commit, and the caller writes into path() in between. The
 * destructor unlinks the staging file unless commit succeeded, so a failed or abandoned run leaves
 * the folder as it found it. refusal is the type check that both create and commit run.
 */
#include "scanlog/staged_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Turns an errno value into the C library's message text, decoded from the local 8-bit encoding.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

StagedOutput::StagedOutput(const QString& target) : m_target(target) {}

QString StagedOutput::refusal(const QString& target)
{
    struct stat info {};
    // lstat, not stat, so a link is judged as itself. A missing name, a regular file or any link
    // gives an empty refusal, and only the other kinds reach the message below.
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0 || S_ISREG(info.st_mode) ||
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

StagedOutput::~StagedOutput()
{
    if (!m_committed && !m_staging.isEmpty())
        ::unlink(QFile::encodeName(m_staging).constData());
}

bool StagedOutput::create()
{
    m_error = refusal(m_target);
    if (!m_error.isEmpty())
        return false;
    const QFileInfo info(m_target);
    const QString suffix = info.suffix();
    struct stat old {};
    // A link's own permission bits mean nothing; a regular file's carry over.
    const bool replacing =
        ::lstat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    // Up to 100 names are tried. An EEXIST means another entry already holds that random name; any
    // other open error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Example: target run.csv gives a name such as .run.0a1b2c3d.csv. The leading dot hides
        // it, and the eight zero-padded hex digits come from one random 32-bit number, so the
        // ending is kept.
        const QString name = QStringLiteral(".%1.%2%3")
                                 .arg(info.completeBaseName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                 .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QString candidate = info.dir().filePath(name);
        // 0666 less the umask, as any new file; an old file's permissions carry over below.
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            m_error = systemError(errno);
            return false;
        }
        // Only a regular file's mode bits, setuid and sticky included, carry over. A new name or a
        // link leaves the umask-limited 0666.
        if (replacing)
            ::fchmod(fd, old.st_mode & 07777);
        ::close(fd);
        m_staging = candidate;
        return true;
    }
    m_error = QStringLiteral("no free temporary name in %1").arg(info.absolutePath());
    return false;
}

bool StagedOutput::commit()
{
    // A commit without a successful create fails here instead of renaming an empty name.
    if (m_staging.isEmpty()) {
        m_error = QStringLiteral("nothing was written");
        return false;
    }
    // Checked again: the name may have changed hands while the output was written. rename()
    // replaces a link itself, never the file it points at.
    m_error = refusal(m_target);
    if (!m_error.isEmpty())
        return false;
    // Staging file and target share a folder, so rename swaps the name in one step: readers see
    // either the old file or the complete new one, and other hard links of the old file keep its
    // bytes.
    if (::rename(QFile::encodeName(m_staging).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = systemError(errno);
        return false;
    }
    m_committed = true;
    return true;
}
