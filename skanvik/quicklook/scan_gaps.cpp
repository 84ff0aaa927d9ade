#include "quicklook/scan_gaps.h"

#include <algorithm>

ScanGaps::ScanGaps(int scanMsec) : m_period(std::max(1, scanMsec)) {}

ScanGaps::Step ScanGaps::add(qint64 timestamp)
{
    const qint64 stamp = timestamp & (kClockModulo - 1);
    const qint64 gap = (stamp - m_previous + kClockModulo) & (kClockModulo - 1);
    const bool firstScan = m_first;
    m_first = false;
    m_previous = stamp;
    Step step;
    if (firstScan) {
        step.elapsedMs = m_elapsed;
        return step;
    }
    if (2 * gap > kClockModulo) {
        // A reset clock says nothing about the time between: count one period, miss nothing.
        ++m_resets;
        m_elapsed += m_period;
        step.elapsedMs = m_elapsed;
        step.clockReset = true;
        return step;
    }
    const qint64 before = m_elapsed;
    m_elapsed += gap;
    step.elapsedMs = m_elapsed;
    // Twice the gap against three periods: "more than 1.5 periods" without fractions.
    if (2 * gap <= 3 * m_period)
        return step;
    // Whole periods in the gap, rounded, less the one that ends in the captured scan.
    step.missed = (gap + m_period / 2) / m_period - 1;
    step.missedFromMs = std::min(before + m_period, m_elapsed);
    m_missed += step.missed;
    return step;
}
