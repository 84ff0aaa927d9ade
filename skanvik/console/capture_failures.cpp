/*
 * Decides when failed captures end a part. The per-file rule counts failures since the last
 * newPart. Otherwise a 100-slot bit ring holds the latest outcomes and the count tracks the
 * failures among them.
 */
#include "capture_failures.h"

CaptureFailures::CaptureFailures(int limit, Rule rule) : m_limit(limit), m_rule(rule) {}

bool CaptureFailures::add(bool failed)
{
    if (m_rule == Rule::PerFile) {
        m_count += failed ? 1 : 0;
        return m_count >= m_limit;
    }
    // Adds the new outcome and removes the one being overwritten, so the count always equals the
    // number of set bits in the ring.
    m_count += (failed ? 1 : 0) - (m_recent[m_next] ? 1 : 0);
    m_recent[m_next] = failed;
    m_next = (m_next + 1) % kWindow;
    return m_count >= m_limit;
}

void CaptureFailures::newPart()
{
    if (m_rule == Rule::PerFile)
        m_count = 0;
}

void CaptureFailures::reset()
{
    m_recent.reset();
    m_next = 0;
    m_count = 0;
}
