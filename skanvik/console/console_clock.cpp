/*
 * Supplies a clock whose speed can be scaled through SKANVIK_TIME_SCALE. Time of day runs the
 * given factor faster from the moment of construction, and elapsed seconds are scaled the same
 * way. Pauses are shortened by that factor and check a stop flag at least every 100 ms.
 */
#include "console_clock.h"

#include <QString>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

// Stop requests are seen at least this often during long pauses.
constexpr qint64 kPauseSliceMs = 100;

double scaleFromEnvironment()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("SKANVIK_TIME_SCALE").toDouble(&ok);
    // A missing, unparsable, zero or negative value gives real time, a scale of 1.0.
    return ok && scale > 0 ? scale : 1.0;
}

} // namespace

ConsoleClock::ConsoleClock() : ConsoleClock(scaleFromEnvironment()) {}

ConsoleClock::ConsoleClock(double scale) : m_scale(scale > 0 ? scale : 1.0), m_startTime(QTime::currentTime())
{
    m_sinceStart.start();
}

QTime ConsoleClock::timeOfDay() const
{
    if (m_scale == 1.0)
        return QTime::currentTime();
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    // At scale 60, 2 s of real time become 120000 ms of plan time; this is added to the start time
    // and wrapped at 24 h.
    const auto planMs = static_cast<qint64>(static_cast<double>(m_sinceStart.elapsed()) * m_scale);
    return QTime::fromMSecsSinceStartOfDay(
        static_cast<int>((m_startTime.msecsSinceStartOfDay() + planMs % kDayMs) % kDayMs));
}

qint64 ConsoleClock::secondsSince(const QElapsedTimer& timer) const
{
    return static_cast<qint64>(static_cast<double>(timer.elapsed()) * m_scale / 1000.0);
}

bool ConsoleClock::pause(qint64 planMs, const std::atomic<bool>& stop) const
{
    QElapsedTimer timer;
    timer.start();
    // A 1000 ms planned pause at scale 4 sleeps about 250 ms of real time. The result is false
    // when stop was set before that time had passed.
    const qint64 realMs = std::llround(static_cast<double>(planMs) / m_scale);
    while (!stop.load()) {
        const qint64 left = realMs - timer.elapsed();
        if (left <= 0)
            return true;
        sleepMs(std::min(left, kPauseSliceMs));
    }
    return false;
}

void sleepMs(qint64 ms)
{
    if (ms <= 0)
        return;
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    // Interrupted by a signal: return so the caller sees its flags.
    nanosleep(&request, nullptr);
}
