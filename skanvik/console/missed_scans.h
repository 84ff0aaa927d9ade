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
        bool clockReset = false;     // the clock stepped back or leapt ahead: the gap is not counted
        qint64 steppedForwardMs = 0; // the clock jumped ahead of the host's by this: not counted
        bool afterFault = false;     // the gap spans a fault and counts as missed while reconnecting
    };

    explicit MissedScans(int scanMsec);
    // The scanner reconnected: its period may have changed.
    void setScanMsec(int scanMsec);
    // The time stamp of the next captured scan and when it arrived (host ms, monotonic). A
    // step back, or ahead by more than half the wrap, is a clock reset; a step ahead of the
    // host's clock by more than a second is a clock step: neither gap is counted.
    Gap add(qint64 timestamp, qint64 arrivedMs);
    // Recording stopped on a fault: the scans until the next one count as missed.
    void fault();
    // Recording stopped on purpose (the time window closed) at host nowMs: a fault still
    // unresolved counts its scans up to then; the next scan starts afresh.
    void pause(qint64 nowMs);
    // The time window opened at host nowMs: until the first scan of the opening, a fault (no
    // scanner) counts the time from the opening, on the host's clock.
    void windowOpened(qint64 nowMs);
    // The run ends; a fault still unresolved counts its scans up to nowMs.
    void finish(qint64 nowMs);

    qint64 total() const { return m_total; }
    qint64 whileReconnecting() const { return m_whileReconnecting; }
    qint64 clockResets() const { return m_clockResets; }

private:
    qint64 periodsIn(qint64 ms) const { return (ms + m_period / 2) / m_period; }

    qint64 m_period;            // ms
    bool m_periodKnown = false; // no scanner answered yet: time away cannot be turned into scans
    bool m_first = true;
    bool m_faulted = false;
    bool m_hostClockOnly = false; // the fault began with no scan to compare stamps with
    qint64 m_openedAt = -1;       // host ms of the window's opening, until its first scan
    qint64 m_previous = 0;        // stamp of the last captured scan, ms
    qint64 m_previousAt = 0;      // when it arrived, host ms
    qint64 m_total = 0;
    qint64 m_whileReconnecting = 0;
    qint64 m_clockResets = 0;
    // The scanner's clock (unwrapped) less the host's at arrival: scans held up in the link
    // arrive late and lower it, missed scans leave it, only a step of the scanner's clock
    // raises it. The highest seen since the stream began is the reference.
    qint64 m_unwrapped = 0;
    qint64 m_bestLead = 0;
};
