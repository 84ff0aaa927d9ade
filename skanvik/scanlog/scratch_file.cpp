/*
 * Keeps a scratch file with no name in the directory of a given path. open() creates it with
 * mkostemp and unlinks it at once, so its data lives only while the descriptor is open; append()
 * writes at the current end and reports where each piece starts, and readAt() reads back exact
 * byte ranges at such offsets. m_size tracks the end and returns to 0 on close().
 */
#include "scanlog/scratch_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString systemError()
{
    // Must be called right after the failing system call, before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

ScratchFile::~ScratchFile()
{
    close();
}

void ScratchFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

bool ScratchFile::open(const QString& besideName, QString* error)
{
    close();
    const QFileInfo info(besideName);
    QByteArray name =
        QFile::encodeName(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot create a temporary file beside it: %1").arg(systemError());
        return false;
    }
    ::unlink(name.constData());
    m_fd = fd;
    return true;
}

bool ScratchFile::append(const char* data, qint64 size, qint64* offset, QString* error)
{
    *offset = m_size;
    qint64 done = 0;
    while (done < size) {
        // Loops over short writes: 100 bytes written as 60 and then 40, the second at m_size + 60.
        const ssize_t n = ::pwrite(m_fd, data + done, static_cast<size_t>(size - done), m_size + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is treated as failure as well, so the loop cannot spin without progress.
        if (n <= 0) {
            *error = QStringLiteral("cannot write its temporary file: %1").arg(systemError());
            return false;
        }
        done += n;
    }
    // m_size moves only after the whole piece is written; after a failure the next append starts
    // at the same offset.
    m_size += size;
    return true;
}

bool ScratchFile::readAt(qint64 offset, char* data, qint64 size, QString* error) const
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n == 0 ? QStringLiteral("its temporary file ended early")
                            : QStringLiteral("cannot read its temporary file: %1").arg(systemError());
            return false;
        }
        done += n;
    }
    return true;
}
