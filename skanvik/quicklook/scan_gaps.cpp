#include "quicklook/scan_gaps.h"

#include <algorithm>

ScanGaps::ScanGaps(int scanMsec) : period_(std::max(1, scanMsec)) {}

ScanGaps::Step ScanGaps::add(qint64 timestamp)
{
    const qint64 stamp = timestamp & (clockModulo - 1);
    const qint64 gap = (stamp - previous_ + clockModulo) & (clockModulo - 1);
    const bool firstScan = first_;
    first_ = false;
    previous_ = stamp;
    Step step;
    if (firstScan) {
        step.elapsedMs = elapsed_;
        return step;
    }
    if (2 * gap > clockModulo) {
        // A reset clock says nothing about the time between: count one period, miss nothing.
        ++resets_;
        elapsed_ += period_;
        step.elapsedMs = elapsed_;
        step.clockReset = true;
        return step;
    }
    const qint64 before = elapsed_;
    elapsed_ += gap;
    step.elapsedMs = elapsed_;
    // Twice the gap against three periods: "more than 1.5 periods" without fractions.
    if (2 * gap <= 3 * period_)
        return step;
    // Whole periods in the gap, rounded, less the one that ends in the captured scan.
    step.missed = (gap + period_ / 2) / period_ - 1;
    step.missedFromMs = std::min(before + period_, elapsed_);
    missed_ += step.missed;
    return step;
}
