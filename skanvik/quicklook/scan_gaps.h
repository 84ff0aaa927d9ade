#pragma once

#include <QtGlobal>

// The scanner's own time line of a recording, found from the time stamps of the captured scans,
// by the recorder's rule: the scanner stamps every scan with its 24-bit millisecond clock, which
// wraps about every 4.7 hours; a gap longer than one and a half scan periods holds scans that
// never arrived; a step back, or forward by more than half the wrap, is the clock being reset,
// not a gap.
class ScanGaps {
public:
    static constexpr qint64 kClockModulo = qint64{1} << 24; // ms

    struct Step {
        qint64 elapsedMs = 0;    // since the first scan
        qint64 missed = 0;       // scans missed just before this one
        qint64 missedFromMs = 0; // where they start; they end at elapsedMs
        bool clockReset = false;
    };

    explicit ScanGaps(int scanMsec);
    Step add(qint64 timestamp);
    qint64 periodMs() const { return m_period; }
    qint64 missed() const { return m_missed; }
    int clockResets() const { return m_resets; }

private:
    qint64 m_period; // ms
    bool m_first = true;
    qint64 m_previous = 0; // the last time stamp, within the clock's range
    qint64 m_elapsed = 0;
    qint64 m_missed = 0;
    int m_resets = 0;
};
