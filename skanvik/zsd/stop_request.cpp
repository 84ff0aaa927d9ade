/*
 * Implements stop-aware waiting. graceLeft starts the grace clock the first time a wait sees the
 * flag. pollFor and sleepFor poll in slices of at most 50 ms, so a flag set on another thread ends
 * the wait within one slice.
 */
#include "zsd/stop_request.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace zsd {

namespace {
// The signal that sets the flag may land on another thread and leave this wait asleep.
constexpr qint64 kSliceMsec = 50;
} // namespace

void StopRequest::watch(const std::atomic<bool>* flag, int graceMsec)
{
    m_flag = flag;
    m_graceMsec = std::max(0, graceMsec);
    m_since.invalidate();
}

int StopRequest::graceLeft()
{
    if (!m_flag || !m_flag->load())
        return -1;
    if (!m_since.isValid())
        m_since.start();
    return static_cast<int>(std::max<qint64>(0, m_graceMsec - m_since.elapsed()));
}

int pollFor(pollfd& descriptor, int timeoutMsec, StopRequest& stop)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        qint64 left = timeoutMsec - timer.elapsed();
        const int grace = stop.graceLeft();
        if (grace >= 0)
            left = std::min<qint64>(left, grace);
        const auto slice = static_cast<int>(std::clamp<qint64>(left, 0, kSliceMsec));
        const int r = ::poll(&descriptor, 1, slice);
        if (r > 0 || (r < 0 && errno != EINTR))
            return r;
        // Ends once the slice that covered the rest of the time-out has run out; with 120 ms the
        // slices are 50, 50 and 20 ms.
        if (left <= 0 || (r == 0 && left <= kSliceMsec))
            return 0;
    }
}

bool sleepFor(int msec, StopRequest& stop)
{
    QElapsedTimer timer;
    timer.start();
    // poll ignores a negative descriptor, so this only waits out the time or the stop.
    pollfd none{-1, 0, 0};
    pollFor(none, msec, stop);
    return timer.elapsed() >= msec;
}

} // namespace zsd
