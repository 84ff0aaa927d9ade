#include "free_space.h"

#include "byte_size.h"
#include "log_category.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

FreeSpace freeSpaceOf(const QString& folder)
{
    FreeSpace space;
    struct statvfs info {};
    if (::statvfs(folder.toLocal8Bit().constData(), &info) != 0) {
        space.error = QString::fromLocal8Bit(std::strerror(errno));
        return space;
    }
    space.known = true;
    // Blocks left to ordinary users: root's own reserve is no use to the recorder.
    space.bytes = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    return space;
}

DiskGuard::DiskGuard(qint64 reserveBytes, Probe probe) : reserve_(reserveBytes), probe_(std::move(probe)) {}

void DiskGuard::setFolder(const QString& folder)
{
    folder_ = folder;
}

bool DiskGuard::check()
{
    lastCheck_.start();
    writtenSinceCheck_ = 0;
    const FreeSpace space = probe_(folder_);
    if (!space.known) {
        qCDebug(consoleLog) << "free space of" << folder_ << "unknown:" << space.error;
        return true;
    }
    free_ = space.bytes;
    if (space.bytes >= reserve_)
        return true;
    const auto [freeText, reserveText] = formatByteSizesApart(space.bytes, reserve_);
    problem_ = QCoreApplication::translate(
                   "MainConsole", "Disk almost full: only %1 free in %2, less than the reserve of %3.")
                   .arg(freeText, folder_, reserveText);
    return false;
}

bool DiskGuard::checkWhenDue(qint64 bytesWritten)
{
    writtenSinceCheck_ += bytesWritten > 0 ? bytesWritten : 0;
    if (lastCheck_.isValid() && lastCheck_.elapsed() < checkIntervalMs && writtenSinceCheck_ < reserve_ / 4)
        return true;
    return check();
}
