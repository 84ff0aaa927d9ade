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

MissedScans::MissedScans(int scanMsec) : m_period(std::max(1, scanMsec)) {}

void MissedScans::setScanMsec(int scanMsec)
{
    m_period = std::max(1, scanMsec);
}

MissedScans::Gap MissedScans::add(qint64 timestamp, qint64 arrivedMs)
{
    const qint64 stamp = timestamp & (kClockModulo - 1);
    const qint64 gap = (stamp - m_previous + kClockModulo) & (kClockModulo - 1);
    const qint64 elapsed = std::max<qint64>(0, arrivedMs - m_previousAt);
    const bool firstScan = m_first;
    const bool afterFault = m_faulted;
    m_first = false;
    m_faulted = false;
    m_previous = stamp;
    m_previousAt = arrivedMs;
    Gap result;
    if (firstScan)
        return result;
    if (afterFault) {
        // The scanner's own clock is exact when it ran on; after a restart only the host's
        // clock knows how long the recorder was away.
        const bool clockRanOn =
            elapsed < kClockModulo / 2 && std::llabs(gap - elapsed) <= kClockAgreementMs + elapsed / 100;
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
        return result;
    }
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
    if (!m_first)
        m_faulted = true;
}

void MissedScans::pause()
{
    m_first = true;
    m_faulted = false;
}

void MissedScans::finish(qint64 nowMs)
{
    if (m_first || !m_faulted)
        return;
    const qint64 missed = std::max<qint64>(0, nowMs - m_previousAt) / m_period;
    m_whileReconnecting += missed;
    m_total += missed;
    m_faulted = false;
    m_first = true;
}
