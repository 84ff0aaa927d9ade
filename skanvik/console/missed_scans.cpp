#include "missed_scans.h"

#include <algorithm>

MissedScans::MissedScans(int scanMsec) : period_(std::max(1, scanMsec)) {}

qint64 MissedScans::add(qint64 timestamp)
{
    const qint64 stamp = timestamp & (clockModulo - 1);
    const qint64 gap = (stamp - previous_ + clockModulo) & (clockModulo - 1);
    const bool firstScan = first_;
    first_ = false;
    previous_ = stamp;
    // Twice the gap against three periods: "more than 1.5 periods" without fractions.
    if (firstScan || 2 * gap <= 3 * period_)
        return 0;
    // Whole periods in the gap, rounded, less the one that ends in the captured scan.
    const qint64 missed = (gap + period_ / 2) / period_ - 1;
    total_ += missed;
    return missed;
}
