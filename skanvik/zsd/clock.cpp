/*
 * Timing helpers: a sleeping delay and a millisecond counter taken from local time of day, with
 * its zero fixed by the first call.
 */
#include "zsd/clock.h"

#include <QTime>

#include <chrono>
#include <mutex>
#include <thread>

namespace zsd {

void delay(int msec)
{
    if (msec > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(msec));
}

int ticks()
{
    static std::once_flag once;
    static int first = 0;
    std::call_once(once, [] { first = QTime::currentTime().msecsSinceStartOfDay(); });
    return QTime::currentTime().msecsSinceStartOfDay() - first;
}

} // namespace zsd
