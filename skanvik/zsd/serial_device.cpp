/*
 * Drives a serial port through plain POSIX calls. SerialPort owns the non-blocking descriptor and
 * does the opening, line programming, polled reads and writes. SerialDevice puts a ring buffer in
 * front of it and maps each Connection call onto the port. receive, receiveLine and size park
 * early bytes in the ring, and each read takes from the ring before touching the port again, so
 * bytes pushed back by ungetc come out first. Every wait goes through pollFor or sleepFor with the
 * connection's StopRequest, so a requested stop shortens it. Port failures copy the port's error
 * text into the device's own.
 */
#include "zsd/serial_device.h"

#include "zsd/log_category.h"
#include "zsd/ring_buffer.h"
#include "zsd/serial_line_rate.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zsd {

namespace {
// With a 100 ms pause before each retry, 21 attempts give the port about two seconds to appear or
// to be released by another program.
constexpr int kOpenAttempts = 21;
constexpr int kOpenRetryMsec = 100;
constexpr int kWriteWaitMsec = 1000; // for room in a full output queue
constexpr int kImmediateReadMax = 2048;
const char* const kNoConnection = "no connection.";

QByteArray devicePath(const QString& name)
{
    return (name.contains('/') ? name : QStringLiteral("/dev/") + name).toLocal8Bit();
}
} // namespace

// The open port: handle, programmed read time-out and the port layer's own error text.
class SerialPort {
public:
    ~SerialPort() { close(); }

    bool open(const QString& name, StopRequest& stop)
    {
        close();
        const QByteArray path = devicePath(name);
        // A failed open and a held lock both use up an attempt. A stop during the pause ends the
        // loop early and leaves the same error text as running out of attempts.
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            if (attempt > 0 && !sleepFor(kOpenRetryMsec, stop))
                break;
            // O_NONBLOCK makes every read return at once, so waiting is done by poll in read,
            // readAvailable and write instead.
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Exclusive like the scanner's driver expects: no second program on the line.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            ::ioctl(fd, TIOCEXCL);
            // The handle is kept once the lock is held. The TIOCEXCL result is not checked, so a
            // tty that refuses exclusive mode still opens.
            handle = fd;
            this->name = name;
            return true;
        }
        error = QStringLiteral("open failed: ") + name;
        return false;
    }

    void close()
    {
        // Clearing exclusive mode before closing lets the next open of the tty succeed. The flock
        // lock ends with the descriptor.
        if (handle >= 0) {
            ::ioctl(handle, TIOCNXCL);
            ::close(handle);
            handle = -1;
        }
    }

    bool isOpen() const { return handle >= 0; }

    bool programLine(long rate)
    {
        termios tio{};
        // A rate of 0 or below fails before any setting is touched, and so does a handle whose
        // attributes cannot be read.
        bool ok = rate > 0 && ::tcgetattr(handle, &tio) == 0;
        if (ok) {
            // Byte-transparent 8N1 without flow control; DTR on, RTS off.
            cfmakeraw(&tio);
            tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
            tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
            tio.c_cflag |= CS8 | CREAD | CLOCAL;
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            // Any rate the system takes, not only the standard ones.
            ok = ::tcsetattr(handle, TCSANOW, &tio) == 0 && programLineRate(handle, rate);
        }
        // Raw settings go first and the rate after, because programLineRate changes only the rate
        // bits. If either step fails, both queues are flushed so no bytes received under the old
        // settings remain.
        if (!ok) {
            ::tcflush(handle, TCIOFLUSH);
            error = QStringLiteral("fail SerialDevice::setBaudrate()");
            return false;
        }
        int bits = TIOCM_DTR;
        ::ioctl(handle, TIOCMBIS, &bits); // a pseudo-terminal has no modem lines: ignore
        bits = TIOCM_RTS;
        ::ioctl(handle, TIOCMBIC, &bits);
        return true;
    }

    // Reads what is there without waiting.
    int readNow(char* buffer, int count)
    {
        const ssize_t n = ::read(handle, buffer, static_cast<size_t>(count));
        // Errors, EAGAIN and end of file all give 0, the same as an empty queue.
        return n > 0 ? static_cast<int>(n) : 0;
    }

    // Waits up to timeoutMsec in all for count bytes; 0 returns at once with what is there.
    int read(char* buffer, int count, int timeoutMsec, StopRequest& stop)
    {
        int got = readNow(buffer, count);
        if (timeoutMsec <= 0)
            return got;
        QElapsedTimer timer;
        timer.start();
        while (got < count) {
            // The time-out covers the whole call. With 500 ms and count 10, if 4 bytes come after
            // 300 ms, the other 6 have only 200 ms left.
            const qint64 left = timeoutMsec - timer.elapsed();
            if (left <= 0)
                break;
            pollfd p{handle, POLLIN, 0};
            const int r = pollFor(p, static_cast<int>(left), stop);
            // A poll time-out, a stop, a poll error or an error condition on the handle ends the
            // wait with what came so far.
            if (r <= 0 || (p.revents & (POLLERR | POLLNVAL)))
                break;
            const int n = readNow(buffer + got, count - got);
            if (n == 0 && (p.revents & POLLHUP))
                break; // the other side is gone; nothing more will come
            got += n;
        }
        return got;
    }

    // What is there, or when nothing is, what arrives first within timeoutMsec.
    int readAvailable(char* buffer, int count, int timeoutMsec, StopRequest& stop)
    {
        const int n = readNow(buffer, count);
        if (n > 0 || timeoutMsec <= 0)
            return n;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const qint64 left = timeoutMsec - timer.elapsed();
            if (left <= 0)
                return 0;
            pollfd p{handle, POLLIN, 0};
            if (pollFor(p, static_cast<int>(left), stop) <= 0 || (p.revents & (POLLERR | POLLNVAL)))
                return 0;
            const int got = readNow(buffer, count);
            // Any bytes end the wait at once, unlike read, which keeps going until count is
            // filled. A wake-up with no bytes and no hang-up polls again with the time left.
            if (got > 0 || (p.revents & POLLHUP))
                return got; // after a hang-up nothing more will come
        }
    }

    int write(const char* data, int count, StopRequest& stop)
    {
        int sent = 0;
        while (sent < count) {
            const ssize_t n = ::write(handle, data + sent, static_cast<size_t>(count - sent));
            if (n > 0) {
                sent += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A full output queue gets up to a second for room, each time it fills. Any other
            // error, a zero-byte write or a wait that ends without room stops sending, and the
            // count sent so far is returned.
            if (n < 0 && errno == EAGAIN) {
                pollfd p{handle, POLLOUT, 0};
                if (pollFor(p, kWriteWaitMsec, stop) > 0)
                    continue;
            }
            break;
        }
        return sent;
    }

    void discard()
    {
        if (handle >= 0)
            ::tcflush(handle, TCIOFLUSH);
    }

    QString error = QStringLiteral("no error.");
    int handle = -1;
    QString name;
};

class SerialDevice::Private {
public:
    QString error = QStringLiteral("no error");
    long baudrate = 0;
    SerialPort port;
    RingBuffer ring;
    QString name;
};

SerialDevice::SerialDevice() : m_d(std::make_unique<Private>()) {}

SerialDevice::~SerialDevice()
{
    m_d->port.close();
    stopTrafficLog();
}

QString SerialDevice::what() const
{
    return m_d->error;
}

bool SerialDevice::connect(const QString& device, long baudrate)
{
    // Closing first and emptying the ring means bytes from an earlier port never reach readers of
    // the new one.
    disconnect();
    clear();
    if (!m_d->port.open(device, stopRequest())) {
        m_d->error = m_d->port.error;
        return false;
    }
    if (!m_d->port.programLine(baudrate)) {
        // The port stays open with its queues discarded: the caller learns the reason and
        // may set another rate on the same handle.
        m_d->baudrate = 0;
        m_d->error = m_d->port.error;
        return false;
    }
    // Linux tty queues are sized by the kernel; there is nothing like the driver queue sizes
    // to program here.
    m_d->baudrate = baudrate;
    m_d->name = device;
    return true;
}

void SerialDevice::disconnect()
{
    m_d->port.close();
    clear();
}

bool SerialDevice::setBaudrate(long baudrate)
{
    if (m_d->port.isOpen() && m_d->port.programLine(baudrate)) {
        m_d->baudrate = baudrate;
        return true;
    }
    // A closed port reports whatever its layer last said ("no error." before any failure).
    m_d->baudrate = 0;
    m_d->error = m_d->port.error;
    return false;
}

long SerialDevice::baudrate() const
{
    return m_d->baudrate;
}

bool SerialDevice::isConnected() const
{
    return m_d->port.isOpen();
}

int SerialDevice::send(const char* data, int count)
{
    if (!m_d->port.isOpen()) {
        m_d->error = QString::fromLatin1(kNoConnection);
        return 0;
    }
    const int sent = m_d->port.write(data, count, stopRequest());
    logSent(data, sent);
    return sent;
}

int SerialDevice::receive(char* buffer, int count, int timeoutMsec)
{
    if (!m_d->port.isOpen()) {
        m_d->error = QString::fromLatin1(kNoConnection);
        return 0;
    }
    if (count <= 0)
        return 0;
    // One immediate read tops up the ring only when the ring cannot satisfy count. Example: ring
    // 3, count 10 and 4 ready bytes give 7 from the ring. The last 3 are then awaited for up to
    // timeoutMsec and read straight into buffer, bypassing the ring.
    if (m_d->ring.count() < count) {
        char chunk[kImmediateReadMax];
        m_d->ring.put(chunk, m_d->port.readNow(chunk, kImmediateReadMax));
    }
    int delivered = m_d->ring.take(buffer, count);
    if (delivered < count)
        delivered += m_d->port.read(buffer + delivered, count - delivered, timeoutMsec, stopRequest());
    logReceived(buffer, delivered);
    return delivered;
}

int SerialDevice::receiveLine(char* buffer, int count, int timeoutMsec)
{
    if (!m_d->port.isOpen()) {
        m_d->error = QString::fromLatin1(kNoConnection);
        return 0;
    }
    // The refill callback moves whatever arrives first within the given time into the ring and
    // tells takeLineRefilling whether anything came.
    const int delivered = takeLineRefilling(m_d->ring, buffer, count, timeoutMsec, [this](int timeout) {
        char chunk[kImmediateReadMax];
        const int n = m_d->port.readAvailable(chunk, kImmediateReadMax, timeout, stopRequest());
        m_d->ring.put(chunk, n);
        return n > 0;
    });
    logReceived(buffer, delivered);
    return delivered;
}

int SerialDevice::size()
{
    if (m_d->port.isOpen()) {
        char chunk[kImmediateReadMax];
        int n = 0;
        // Draining the kernel queue into the ring first makes size count bytes that have arrived
        // but were never read.
        while ((n = m_d->port.readNow(chunk, kImmediateReadMax)) > 0)
            m_d->ring.put(chunk, n);
    }
    return m_d->ring.count();
}

void SerialDevice::flush()
{
    if (!m_d->port.isOpen()) {
        m_d->error = QString::fromLatin1(kNoConnection);
        return;
    }
    // Discards only the kernel's queues; bytes already in the ring stay, unlike with clear.
    m_d->port.discard();
}

void SerialDevice::clear()
{
    m_d->port.discard();
    m_d->ring.clear();
}

void SerialDevice::ungetc(char ch)
{
    if (!m_d->port.isOpen()) {
        m_d->error = QString::fromLatin1(kNoConnection);
        return;
    }
    // The character goes in front of the ring, so the next receive or receiveLine delivers it
    // first.
    m_d->ring.pushFront(ch);
}

QString SerialDevice::name() const
{
    return m_d->name;
}

} // namespace zsd
