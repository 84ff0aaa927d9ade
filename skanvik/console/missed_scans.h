#pragma once

#include <QtGlobal>

// Scans the scanner made that were not captured, found from the time stamps of the captured
// ones: the scanner stamps every scan with its 24-bit millisecond clock, which wraps about
// every 4.7 hours, and a gap longer than one and a half scan periods holds scans that never
// arrived.
class MissedScans {
public:
    static constexpr qint64 clockModulo = qint64{1} << 24; // ms

    explicit MissedScans(int scanMsec);
    // The time stamp of the next captured scan; returns how many scans before it were missed.
    qint64 add(qint64 timestamp);
    qint64 total() const { return total_; }

private:
    qint64 period_; // ms
    bool first_ = true;
    qint64 previous_ = 0;
    qint64 total_ = 0;
};
