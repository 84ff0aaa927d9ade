/*
 * Switches TCP keep-alive on and reads it back on a raw socket descriptor through setsockopt and
 * getsockopt. It uses the TCP_KEEPIDLE, TCP_KEEPINTVL and TCP_KEEPCNT option names, with one small
 * helper to write an int option and one to read it.
 */
#include "runtime/live/tcp_keep_alive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

bool setOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

std::optional<int> option(int fd, int level, int name)
{
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, level, name, &value, &size) != 0)
        return std::nullopt;
    return value;
}

} // namespace

bool enableKeepAlive(qintptr descriptor, const KeepAliveTimes& times)
{
    const int fd = int(descriptor);
    if (fd < 0)
        return false;
    // The times are set before SO_KEEPALIVE, and && stops at the first refused option, so
    // keep-alive is switched on only once all three times have been accepted.
    return setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, times.idleSeconds) &&
           setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, times.intervalSeconds) &&
           setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, times.probes) &&
           setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
}

std::optional<KeepAliveTimes> keepAliveTimes(qintptr descriptor)
{
    const int fd = int(descriptor);
    // An SO_KEEPALIVE that cannot be read counts as off.
    if (fd < 0 || option(fd, SOL_SOCKET, SO_KEEPALIVE).value_or(0) == 0)
        return std::nullopt;
    const auto idle = option(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const auto interval = option(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const auto probes = option(fd, IPPROTO_TCP, TCP_KEEPCNT);
    if (!idle || !interval || !probes)
        return std::nullopt;
    return KeepAliveTimes{*idle, *interval, *probes};
}
