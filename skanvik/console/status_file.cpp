#include "status_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString stagingName(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".%1.tmp").arg(info.fileName()));
}

} // namespace

QString statusFileRefusal(const QString& path)
{
    struct stat node {};
    if (::lstat(QFile::encodeName(path).constData(), &node) != 0)
        return {};
    if (S_ISREG(node.st_mode) || S_ISLNK(node.st_mode))
        return {};
    return S_ISDIR(node.st_mode)
               ? QCoreApplication::translate("MainConsole", "The status file %1 is a folder.").arg(path)
               : QCoreApplication::translate("MainConsole", "The status file %1 is not a regular file.")
                     .arg(path);
}

QString writeStatusFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray staging = QFile::encodeName(stagingName(path));
    // A leftover from a killed recorder, or a link someone put there, goes; O_EXCL then
    // makes sure the file written is a new one of ours.
    ::unlink(staging.constData());
    const int fd = ::open(staging.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemError(errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(staging.constData());
            return systemError(error);
        }
        done += n;
    }
    // No fsync: the file tells the present, and a flush every ten seconds would keep a disk awake.
    if (::close(fd) != 0 || ::rename(staging.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(staging.constData());
        return systemError(error);
    }
    return {};
}
