#pragma once

#include <QElapsedTimer>
#include <QTime>

#include <atomic>

// The recorder's sense of time. Minutes-long plans are tested by speeding the clock up with
// the environment variable SKANVIK_TIME_SCALE (e.g. 60: a minute passes in a second); users
// never set it.
class ConsoleClock {
public:
    ConsoleClock();
    explicit ConsoleClock(double scale);

    double scale() const { return m_scale; }
    // Plan seconds elapsed on a timer started at some point.
    qint64 secondsSince(const QElapsedTimer& timer) const;
    // Sleeps `planMs` plan milliseconds; returns early (false) once `stop` is set.
    bool pause(qint64 planMs, const std::atomic<bool>& stop) const;
    // The local time of day on the plan's clock: the wall clock, or with a scale the clock
    // from the recorder's start run that much faster, so a daily window turns in minutes too.
    QTime timeOfDay() const;

private:
    double m_scale = 1.0;
    QTime m_startTime; // of day, when the clock was made
    QElapsedTimer m_sinceStart;
};

// Sleeps real milliseconds; a signal ends the sleep early so the caller re-checks its flags.
void sleepMs(qint64 ms);
