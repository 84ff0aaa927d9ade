/*
 * Carries the Connection calls over one IPv4 TCP socket. connect opens it with a bounded
 * non-blocking handshake, then makes it blocking. receive and receiveLine fill a ring buffer from
 * a chunk buffer of kReceiveBufferSize bytes, so bytes fetched ahead and bytes pushed back by
 * ungetc are delivered before new ones. Unlike the serial port, send and receive return -1 when
 * not connected or on failure, and a receive time-out counts as a failure.
 */
#include "zsd/tcp_device.h"

#include "zsd/ring_buffer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zsd {

namespace {
constexpr int kConnectWaitMsec = 10000;
constexpr int kReceiveBufferSize = 65535;
constexpr int kImmediateWaitMsec = 1;

} // namespace

class TcpDevice::Private {
public:
    int port = TcpDevice::kDefaultPort;
    bool connected = false;
    QString error = QStringLiteral("No errors.");
    RingBuffer ring;
    QString host;
    sockaddr_in address{};
    int socket = -1;
    char chunk[kReceiveBufferSize];

    void closeSocket()
    {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
        connected = false;
    }

    // One receive of whatever arrives within timeoutMsec: bytes, 0 when the peer closed,
    // -1 on time-out or error (a time-out counts as an error, as on the scanner's host side).
    int receiveOnce(char* buffer, int count, int timeoutMsec, StopRequest& stop)
    {
        pollfd p{socket, POLLIN, 0};
        // A negative time-out is treated as 0, a single check that does not wait.
        if (pollFor(p, timeoutMsec < 0 ? 0 : timeoutMsec, stop) <= 0)
            return -1;
        for (;;) {
            const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(count), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            // A recv result of 0 means the peer closed; it is passed on as 0, not as an error.
            return n < 0 ? -1 : static_cast<int>(n);
        }
    }
};

TcpDevice::TcpDevice() : m_d(std::make_unique<Private>()) {}

TcpDevice::~TcpDevice()
{
    m_d->closeSocket();
    stopTrafficLog();
}

QString TcpDevice::what() const
{
    return m_d->error;
}

bool TcpDevice::connect(const QString& host, long port)
{
    // An already connected device returns true at once and keeps its host and port, whatever is
    // passed.
    if (m_d->connected)
        return true;
    disconnect();

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        m_d->error = QStringLiteral("Socket creation failed.");
        return false;
    }
    m_d->socket = s;

    // inet_pton accepts only numeric addresses, so localhost is the one name mapped; any other
    // host name fails here.
    const QString text = host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535 ||
        ::inet_pton(AF_INET, text.toLatin1().constData(), &address.sin_addr) != 1) {
        m_d->closeSocket();
        m_d->error = QStringLiteral("No correct host address.");
        return false;
    }

    const int flags = ::fcntl(s, F_GETFL, 0);
    ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
    // The connect runs non-blocking, so pollFor's 10 s or a stop bounds the wait. SO_ERROR then
    // tells whether the handshake succeeded.
    bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{s, POLLIN | POLLOUT, 0};
        const int r = pollFor(p, kConnectWaitMsec, stopRequest());
        int soError = 0;
        socklen_t length = sizeof soError;
        ok = r > 0 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0;
    }
    if (!ok) {
        disconnect();
        m_d->error = QStringLiteral("Connection to socket failed.");
        return false;
    }
    ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    // The socket is blocking again from here. The receive buffer size request is not checked.
    const int bufferSize = kReceiveBufferSize;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    m_d->address = address;
    m_d->connected = true;
    m_d->host = host;
    m_d->port = static_cast<int>(port);
    // Emptying the ring drops anything left from an earlier connection.
    clear();
    return true;
}

void TcpDevice::disconnect()
{
    m_d->closeSocket();
    clear();
}

long TcpDevice::baudrate() const
{
    return m_d->port;
}

bool TcpDevice::isConnected() const
{
    return m_d->connected;
}

int TcpDevice::send(const char* data, int count)
{
    if (!m_d->connected)
        return -1;
    ssize_t n = 0;
    // A single send may take only part of the data, and the caller gets that count. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a signal.
    do {
        n = ::send(m_d->socket, data, static_cast<size_t>(count), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        logSent(data, static_cast<int>(n));
    return n < 0 ? -1 : static_cast<int>(n);
}

int TcpDevice::receive(char* buffer, int count, int timeoutMsec)
{
    if (!m_d->connected)
        return -1;
    if (count <= 0)
        return 0;
    // The top-up waits only 1 ms. The final wait is a single receive, so fewer than count bytes
    // can come back before timeoutMsec has passed.
    if (m_d->ring.count() < count) {
        const int n = m_d->receiveOnce(m_d->chunk, kReceiveBufferSize, kImmediateWaitMsec, stopRequest());
        if (n > 0)
            m_d->ring.put(m_d->chunk, n);
    }
    int delivered = m_d->ring.take(buffer, count);
    if (delivered < count) {
        const int n = m_d->receiveOnce(buffer + delivered, count - delivered, timeoutMsec, stopRequest());
        // On failure the ring's bytes go back in reverse so their order is kept: abc is pushed as
        // c, b, a and reads as abc again.
        if (n < 0) {
            // Keep what the ring buffer had already given out for the next reader.
            for (int i = delivered - 1; i >= 0; --i)
                m_d->ring.pushFront(buffer[i]);
            return n;
        }
        delivered += n;
    }
    logReceived(buffer, delivered);
    return delivered;
}

int TcpDevice::receiveLine(char* buffer, int count, int timeoutMsec)
{
    if (!m_d->connected)
        return -1;
    const int delivered = takeLineRefilling(m_d->ring, buffer, count, timeoutMsec, [this](int timeout) {
        const int n = m_d->receiveOnce(m_d->chunk, kReceiveBufferSize, timeout, stopRequest());
        if (n > 0)
            m_d->ring.put(m_d->chunk, n);
        return n > 0;
    });
    logReceived(buffer, delivered);
    return delivered;
}

int TcpDevice::size()
{
    // Counts only the ring; bytes still waiting in the socket are not included.
    return m_d->ring.count();
}

void TcpDevice::clear()
{
    flush();
    m_d->ring.clear();
}

void TcpDevice::ungetc(char ch)
{
    // There is no connection check, so the byte is kept even on a closed device.
    m_d->ring.pushFront(ch);
}

QString TcpDevice::name() const
{
    return m_d->host;
}

} // namespace zsd
