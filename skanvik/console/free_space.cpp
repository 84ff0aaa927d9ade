/*
 * Measures the free space of a folder with statvfs, and DiskGuard compares that space with a fixed
 * reserve. checkWhenDue() limits calls to the probe by elapsed time and by bytes written. Every
 * real check resets both of these counters and records the free bytes it sees. A check that fails
 * also records the message that problem() returns.
 */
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
    // On failure, known stays false and error carries the errno text.
    if (::statvfs(folder.toLocal8Bit().constData(), &info) != 0) {
        space.error = QString::fromLocal8Bit(std::strerror(errno));
        return space;
    }
    space.known = true;
    // Blocks left to ordinary users: root's own reserve is no use to the recorder.
    space.bytes = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    return space;
}

DiskGuard::DiskGuard(qint64 reserveBytes, Probe probe) : m_reserve(reserveBytes), m_probe(std::move(probe)) {}

void DiskGuard::setFolder(const QString& folder)
{
    m_folder = folder;
}

bool DiskGuard::check()
{
    m_lastCheck.start();
    m_writtenSinceCheck = 0;
    const FreeSpace space = m_probe(m_folder);
    // An unknown free space passes the check. It is logged only as a debug message and leaves
    // m_free unchanged.
    if (!space.known) {
        qCDebug(consoleLog) << "free space of" << m_folder << "unknown:" << space.error;
        return true;
    }
    m_free = space.bytes;
    if (space.bytes >= m_reserve)
        return true;
    const auto [freeText, reserveText] = formatByteSizesApart(space.bytes, m_reserve);
    m_problem = QCoreApplication::translate(
                    "MainConsole", "Disk almost full: only %1 free in %2, less than the reserve of %3.")
                    .arg(freeText, m_folder, reserveText);
    return false;
}

bool DiskGuard::checkWhenDue(qint64 bytesWritten)
{
    // Negative byte counts add nothing.
    m_writtenSinceCheck += bytesWritten > 0 ? bytesWritten : 0;
    // The first call always checks, because the timer is not yet valid. After that a check waits
    // for a second, or for a quarter of the reserve: with a reserve of 400 MB, writing 100 MB
    // forces a check early.
    if (m_lastCheck.isValid() && m_lastCheck.elapsed() < kCheckIntervalMs &&
        m_writtenSinceCheck < m_reserve / 4)
        return true;
    return check();
}
