#include "missed_scans.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How far the scanner's clock may disagree with the host's across a reconnect and still be
// trusted: the replies' travel and the host's wake-ups.
constexpr qint64 kClockAgreementMs = 2000;
// How far the scanner's clock may run ahead of the host's best agreement so far before it
// counts as a step: the host's wake-ups and the scanner's drift between two scans.
constexpr qint64 kStepToleranceMs = 1000;
// A leap ahead longer than this is no step of a running clock but a reset (seen modulo the
// wrap, a clock set back to zero looks like a long leap ahead).
constexpr qint64 kPlausibleLeadMs = 60000;

} // namespace

MissedScans::MissedScans(int scanMsec) : m_period(std::max(1, scanMsec)), m_periodKnown(scanMsec > 1) {}

void MissedScans::setScanMsec(int scanMsec)
{
    m_period = std::max(1, scanMsec);
    m_periodKnown = scanMsec > 1;
}

MissedScans::Gap MissedScans::add(qint64 timestamp, qint64 arrivedMs)
{
    const qint64 stamp = timestamp & (kClockModulo - 1);
    const qint64 gap = (stamp - m_previous + kClockModulo) & (kClockModulo - 1);
    const qint64 elapsed = std::max<qint64>(0, arrivedMs - m_previousAt);
    const bool firstScan = m_first && !m_faulted;
    const bool afterFault = m_faulted;
    const bool hostClockOnly = m_hostClockOnly;
    m_first = false;
    m_faulted = false;
    m_hostClockOnly = false;
    m_openedAt = -1;
    m_previous = stamp;
    m_previousAt = arrivedMs;
    Gap result;
    if (firstScan || afterFault) {
        // A new stream: the clocks' agreement is measured afresh.
        m_unwrapped = stamp;
        m_bestLead = m_unwrapped - arrivedMs;
    }
    if (firstScan)
        return result;
    if (afterFault) {
        // The scanner's own clock is exact when it ran on; after a restart only the host's
        // clock knows how long the recorder was away.
        const bool clockRanOn = !hostClockOnly && elapsed < kClockModulo / 2 &&
                                std::llabs(gap - elapsed) <= kClockAgreementMs + elapsed / 100;
        result.missed = std::max<qint64>(0, periodsIn(clockRanOn ? gap : elapsed) - 1);
        result.afterFault = true;
        m_whileReconnecting += result.missed;
        m_total += result.missed;
        return result;
    }
    // Seen modulo the wrap, a step back is a leap of more than half the wrap, or one far
    // longer than the host waited.
    if (gap > kClockModulo / 2 || gap > elapsed + kPlausibleLeadMs) {
        result.clockReset = true;
        ++m_clockResets;
        m_unwrapped = stamp;
        m_bestLead = m_unwrapped - arrivedMs;
        return result;
    }
    m_unwrapped += gap;
    const qint64 lead = m_unwrapped - arrivedMs;
    if (lead > m_bestLead + kStepToleranceMs) {
        // The stamps ran ahead of the time that passed: the scanner's clock stepped forward.
        result.steppedForwardMs = lead - m_bestLead;
        m_bestLead = lead;
        ++m_clockResets;
        return result;
    }
    m_bestLead = std::max(m_bestLead, lead);
    // Twice the gap against three periods: "more than 1.5 periods" without fractions.
    if (2 * gap <= 3 * m_period)
        return result;
    // Whole periods in the gap, rounded, less the one that ends in the captured scan.
    result.missed = periodsIn(gap) - 1;
    m_total += result.missed;
    return result;
}

void MissedScans::fault()
{
    if (!m_first) {
        m_faulted = true;
    } else if (m_openedAt >= 0 && !m_faulted) {
        // No scanner since the window opened: that time is missed too.
        m_faulted = true;
        m_hostClockOnly = true;
        m_previousAt = m_openedAt;
    }
}

void MissedScans::pause(qint64 nowMs)
{
    finish(nowMs);
    m_first = true;
    m_faulted = false;
    m_hostClockOnly = false;
    m_openedAt = -1;
}

void MissedScans::windowOpened(qint64 nowMs)
{
    m_openedAt = nowMs;
}

void MissedScans::finish(qint64 nowMs)
{
    if (!m_faulted)
        return;
    const qint64 missed = m_periodKnown ? std::max<qint64>(0, nowMs - m_previousAt) / m_period : 0;
    m_whileReconnecting += missed;
    m_total += missed;
    m_faulted = false;
    m_hostClockOnly = false;
    m_first = true;
}
