/*
 * Opens a pseudo-terminal, sets its serial side to raw 38400 baud, and publishes that side's
 * device name through a symlink at the configured path. The object then keeps only the master end,
 * in non-blocking mode, and send writes sentences into it. send does nothing until open has stored
 * a master descriptor. The destructor removes the link only if open created it, then closes the
 * master.
 */
#include "orientation_pty.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

OrientationPty::OrientationPty(QString linkPath) : m_linkPath(std::move(linkPath)) {}

OrientationPty::~OrientationPty()
{
    // m_linked is set only after the rename succeeds, so a failed open never unlinks whatever
    // already sat at the link path.
    if (m_linked)
        ::unlink(QFile::encodeName(m_linkPath).constData());
    if (m_master >= 0)
        ::close(m_master);
}

bool OrientationPty::open(QString* error)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::cfsetspeed(&raw, B38400); // the sensor's usual 38400, N, 8, 1
    ::tcsetattr(slave, TCSANOW, &raw);
    const char* name = ::ttyname(slave);
    const QByteArray target = name ? QByteArray(name) : QByteArray();
    // Closed again so the master sees a hang-up while no client has the serial side open.
    ::close(slave);
    // The master is stored before the link step, so if linking fails below it stays open until the
    // destructor closes it.
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    // Linked beside the final name first, so a reader never sees a half-made link.
    const QByteArray path = QFile::encodeName(m_linkPath);
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    // An empty target means ttyname gave no name. On any failure the temporary name is removed, so
    // no stray ".new" link is left.
    if (target.isEmpty() || ::symlink(target.constData(), temporary.constData()) != 0 ||
        ::rename(temporary.constData(), path.constData()) != 0) {
        *error = QStringLiteral("cannot link %1 to the pseudo-terminal: %2")
                     .arg(m_linkPath, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    m_linked = true;
    return true;
}

void OrientationPty::send(const QByteArray& sentence)
{
    if (m_master < 0)
        return;
    pollfd probe{m_master, POLLOUT, 0};
    // A zero timeout keeps the probe from blocking. POLLHUP means no client holds the serial side
    // open, and a missing POLLOUT means its queue is full; either way the sentence is dropped.
    if (::poll(&probe, 1, 0) < 0 || (probe.revents & POLLHUP) || !(probe.revents & POLLOUT))
        return;
    // A short or failed write is ignored, in keeping with the drop-when-nobody-reads rule.
    [[maybe_unused]] const ssize_t n =
        ::write(m_master, sentence.constData(), static_cast<size_t>(sentence.size()));
}

} // namespace sim
