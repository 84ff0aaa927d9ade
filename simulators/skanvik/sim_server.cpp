#include "sim_server.h"

#include "sim_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace sim {

namespace {

// A client that does not read cannot make the simulator grow without bound; a real link loses
// such bytes too.
constexpr std::size_t kMaxPendingOutput = 1 << 20;
// Polls wake up at least this often so a stop request is never missed.
constexpr int kMaxPollMs = 200;
constexpr std::size_t kReadChunk = 4096;
constexpr std::int64_t kPtyDrainMs = 2000;

std::int64_t nowMs()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// One client link: the session plus the bytes it still has to send.
struct Link {
    Link(const SimConfig& config, bool trace, bool traceScans) : session(config)
    {
        if (trace)
            session.onCommand = [](const std::string& line) {
                std::printf("< %s\n", line.c_str());
                std::fflush(stdout);
            };
        if (traceScans)
            session.onScanSent = [](std::int64_t scan, std::uint32_t stamp, bool damaged) {
                std::printf("> %lld %u%s\n", static_cast<long long>(scan), stamp, damaged ? " damaged" : "");
                std::fflush(stdout);
            };
    }
    SimSession session;
    std::string out;
};

// Reads what is there into the session. False when the peer is gone.
bool pump(int fd, Link& link)
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            link.session.receive(buffer, static_cast<std::size_t>(n), nowMs());
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Writes what the link can take. False when the peer is gone.
bool flush(int fd, Link& link, bool socket)
{
    while (!link.out.empty()) {
        const ssize_t n = socket ? ::send(fd, link.out.data(), link.out.size(), MSG_NOSIGNAL)
                                 : ::write(fd, link.out.data(), link.out.size());
        if (n > 0) {
            link.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (link.out.size() > kMaxPendingOutput)
                link.out.clear();
            return true;
        }
        return false;
    }
    return true;
}

int pollTimeout(const Link* link)
{
    if (!link)
        return kMaxPollMs;
    if (link->session.disconnectRequested())
        return 20;
    const std::int64_t due = link->session.msUntilDue(nowMs(), link->out.empty());
    if (due < 0 || due > kMaxPollMs)
        return kMaxPollMs;
    return static_cast<int>(due);
}

// Lets the session hand out what is due and starts writing it.
bool advance(int fd, Link& link, bool socket)
{
    link.session.collect(nowMs(), link.out.empty(), link.out);
    return flush(fd, link, socket);
}

} // namespace

int serveTcp(const SimOptions& options, const std::atomic<bool>& stop)
{
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (listener.get() < 0) {
        std::perror("socket");
        return 1;
    }
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 4) != 0) {
        std::perror("bind");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening on 127.0.0.1:%u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    setNonBlocking(listener.get());

    Fd client;
    std::unique_ptr<Link> link;
    while (!stop.load()) {
        pollfd fds[2] = {{listener.get(), POLLIN, 0}, {client.get(), 0, 0}};
        if (link)
            fds[1].events = static_cast<short>(POLLIN | (link->out.empty() ? 0 : POLLOUT));
        if (::poll(fds, link ? 2 : 1, pollTimeout(link.get())) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        if (stop.load())
            break;
        if (fds[0].revents & POLLIN) {
            const int accepted = ::accept(listener.get(), nullptr, nullptr);
            if (accepted >= 0) {
                // The scanner serves one host; a reconnecting host replaces a stale link.
                setNonBlocking(accepted);
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                client.reset(accepted);
                link = std::make_unique<Link>(options.config, options.trace, options.traceScans);
                if (options.trace) {
                    std::printf("+ connected\n");
                    std::fflush(stdout);
                }
            }
        }
        if (!link)
            continue;
        bool alive = true;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            alive = pump(client.get(), *link);
        if (alive)
            alive = advance(client.get(), *link, true);
        if (alive && link->session.disconnectRequested() && link->out.empty())
            alive = false;
        if (!alive) {
            client.reset();
            link.reset();
            if (options.trace) {
                std::printf("- disconnected\n");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}

namespace {

// A pseudo-terminal whose serial side is reachable through a symlink.
class Pty {
public:
    explicit Pty(std::string path) : m_path(std::move(path)) {}
    ~Pty() { close(); }

    bool open()
    {
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return false;
        }
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, B115200);
        ::tcsetattr(slave, TCSANOW, &raw);
        const char* name = ::ttyname(slave);
        const std::string target = name ? name : "";
        m_slaveName = target;
        // The slave is closed again so the master sees a hang-up while no client has it open.
        ::close(slave);
        m_master.reset(master);
        setNonBlocking(master);
        const std::string temporary = m_path + ".new";
        ::unlink(temporary.c_str());
        if (target.empty() || ::symlink(target.c_str(), temporary.c_str()) != 0 ||
            ::rename(temporary.c_str(), m_path.c_str()) != 0) {
            std::perror("symlink");
            return false;
        }
        m_linked = true;
        return true;
    }

    void close()
    {
        if (m_linked)
            ::unlink(m_path.c_str());
        m_linked = false;
        m_master.reset();
    }

    int fd() const { return m_master.get(); }

    // Bytes written to the client that it has not read yet.
    int unread() const
    {
        Fd slave(::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        int count = 0;
        if (slave.get() < 0 || ::ioctl(slave.get(), FIONREAD, &count) != 0)
            return 0;
        return count;
    }

private:
    std::string m_path;
    std::string m_slaveName;
    Fd m_master;
    bool m_linked = false;
};

// Drops the link's output when nobody holds the serial side open, as a real line would.
bool clientPresent(int master)
{
    pollfd probe{master, POLLIN, 0};
    return ::poll(&probe, 1, 0) >= 0 && !(probe.revents & POLLHUP);
}

} // namespace

int servePty(const SimOptions& options, const std::atomic<bool>& stop)
{
    Pty pty(options.ptyPath);
    if (!pty.open())
        return 1;
    std::printf("listening on %s\n", options.ptyPath.c_str());
    std::fflush(stdout);

    std::unique_ptr<Link> link;
    std::int64_t dropAt = -1;
    while (!stop.load()) {
        if (!clientPresent(pty.fd())) {
            // Nobody on the serial side: a new opener starts a new session.
            link.reset();
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 20);
            continue;
        }
        if (!link)
            link = std::make_unique<Link>(options.config, options.trace, options.traceScans);
        pollfd fds{pty.fd(), static_cast<short>(POLLIN | (link->out.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&fds, 1, pollTimeout(link.get())) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        if (stop.load())
            break;
        bool alive = true;
        if (fds.revents & POLLIN)
            alive = pump(pty.fd(), *link);
        if (alive)
            alive = advance(pty.fd(), *link, false);
        if (!alive)
            link.reset();
        else if (link->session.disconnectRequested() && link->out.empty()) {
            // Closing the master discards what the client has not read yet: give it time to.
            if (dropAt < 0)
                dropAt = nowMs() + kPtyDrainMs;
            if (nowMs() < dropAt && pty.unread() > 0)
                continue;
            dropAt = -1;
            // A cable pull: the serial device vanishes and comes back as a new one.
            link.reset();
            pty.close();
            if (!pty.open())
                return 1;
        }
    }
    return 0;
}

} // namespace sim
