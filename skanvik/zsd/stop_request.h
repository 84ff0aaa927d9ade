#pragma once

#include <QElapsedTimer>

#include <atomic>

struct pollfd;

namespace zsd {

// A stop asked for from outside the library, typically by a signal handler that sets an atomic
// flag. Once a wait of the connection sees the flag, the link has `graceMsec` more in all, so a
// live scanner can still answer the laser-off exchange; after that every wait ends at once.
// Without a flag nothing ends early.
class StopRequest {
public:
    void watch(const std::atomic<bool>* flag, int graceMsec);
    // -1 while no stop is requested; afterwards the milliseconds left of the grace (0 when
    // it has run out).
    int graceLeft();

private:
    const std::atomic<bool>* m_flag = nullptr;
    int m_graceMsec = 0;
    QElapsedTimer m_since; // started when a wait first saw the flag
};

// poll() on one descriptor for up to timeoutMsec, in slices short enough that a stop is seen
// promptly. Returns as poll() does: above 0 ready, 0 on time-out or stop, below 0 on error.
int pollFor(pollfd& descriptor, int timeoutMsec, StopRequest& stop);

// Sleeps msec; false when a stop cut the sleep short.
bool sleepFor(int msec, StopRequest& stop);

} // namespace zsd
