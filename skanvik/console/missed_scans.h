#pragma once

#include <QtGlobal>

// Scans the scanner made that were not captured, found from the time stamps of the captured
// ones: the scanner stamps every scan with its 24-bit millisecond clock, which wraps about
// every 4.7 hours, and a gap longer than one and a half scan periods holds scans that never
// arrived. Across a fault (a retry pause, a reconnect) the gap is bridged with the host's
// monotonic clock, because the scanner may have been restarted in between.
class MissedScans {
public:
    static constexpr qint64 kClockModulo = qint64{1} << 24; // ms

    struct Gap {
        qint64 missed = 0;
        bool clockReset = false; // the clock stepped back or leapt ahead: the gap is not counted
        bool afterFault = false; // the gap spans a fault and counts as missed while reconnecting
    };

    explicit MissedScans(int scanMsec);
    // The scanner reconnected: its period may have changed.
    void setScanMsec(int scanMsec);
    // The time stamp of the next captured scan and when it arrived (host ms, monotonic). A
    // step back, or ahead by more than half the wrap or far more than the host waited, is a
    // clock reset: its gap is not counted.
    Gap add(qint64 timestamp, qint64 arrivedMs);
    // Recording stopped on a fault: the scans until the next one count as missed.
    void fault();
    // Recording stopped on purpose (the time window closed): the next scan starts afresh.
    void pause();
    // The run ends; a fault still unresolved counts its scans up to nowMs.
    void finish(qint64 nowMs);

    qint64 total() const { return m_total; }
    qint64 whileReconnecting() const { return m_whileReconnecting; }
    qint64 clockResets() const { return m_clockResets; }

private:
    qint64 periodsIn(qint64 ms) const { return (ms + m_period / 2) / m_period; }

    qint64 m_period; // ms
    bool m_first = true;
    bool m_faulted = false;
    qint64 m_previous = 0;   // stamp of the last captured scan, ms
    qint64 m_previousAt = 0; // when it arrived, host ms
    qint64 m_total = 0;
    qint64 m_whileReconnecting = 0;
    qint64 m_clockResets = 0;
};
