#include "missed_scans.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far the scanner's clock may disagree with the host's across a reconnect and still be
// trusted: the replies' travel and the host's wake-ups.
constexpr qint64 kClockAgreementMs = 2000;
// How far the scanner's clock may run ahead of the host's between two scans of one stream:
// scans held up in the link's buffers arrive late, then the next one on time.
constexpr qint64 kPlausibleLeadMs = 60000;

} // namespace

MissedScans::MissedScans(int scanMsec) : period_(std::max(1, scanMsec)) {}

void MissedScans::setScanMsec(int scanMsec)
{
    period_ = std::max(1, scanMsec);
}

MissedScans::Gap MissedScans::add(qint64 timestamp, qint64 arrivedMs)
{
    const qint64 stamp = timestamp & (clockModulo - 1);
    const qint64 gap = (stamp - previous_ + clockModulo) & (clockModulo - 1);
    const qint64 elapsed = std::max<qint64>(0, arrivedMs - previousAt_);
    const bool firstScan = first_;
    const bool afterFault = faulted_;
    first_ = false;
    faulted_ = false;
    previous_ = stamp;
    previousAt_ = arrivedMs;
    Gap result;
    if (firstScan)
        return result;
    if (afterFault) {
        // The scanner's own clock is exact when it ran on; after a restart only the host's
        // clock knows how long the recorder was away.
        const bool clockRanOn =
            elapsed < clockModulo / 2 && std::llabs(gap - elapsed) <= kClockAgreementMs + elapsed / 100;
        result.missed = std::max<qint64>(0, periodsIn(clockRanOn ? gap : elapsed) - 1);
        result.afterFault = true;
        whileReconnecting_ += result.missed;
        total_ += result.missed;
        return result;
    }
    // Seen modulo the wrap, a step back is a leap of more than half the wrap, or one far
    // longer than the host waited.
    if (gap > clockModulo / 2 || gap > elapsed + kPlausibleLeadMs) {
        result.clockReset = true;
        ++clockResets_;
        return result;
    }
    // Twice the gap against three periods: "more than 1.5 periods" without fractions.
    if (2 * gap <= 3 * period_)
        return result;
    // Whole periods in the gap, rounded, less the one that ends in the captured scan.
    result.missed = periodsIn(gap) - 1;
    total_ += result.missed;
    return result;
}

void MissedScans::fault()
{
    if (!first_)
        faulted_ = true;
}

void MissedScans::pause()
{
    first_ = true;
    faulted_ = false;
}

void MissedScans::finish(qint64 nowMs)
{
    if (first_ || !faulted_)
        return;
    const qint64 missed = std::max<qint64>(0, nowMs - previousAt_) / period_;
    whileReconnecting_ += missed;
    total_ += missed;
    faulted_ = false;
    first_ = true;
}
