/*
 * Shifts the three-shot window one place and stores the newest range-angle pair.
 */
#include "link/profile_history.h"

void ProfileHistory::push(double rawRange, double angle)
{
    m_entries[0] = m_entries[1];
    m_entries[1] = m_entries[2];
    m_entries[2] = m_entries[3];
    m_entries[2] = Entry{rawRange, angle};
}
