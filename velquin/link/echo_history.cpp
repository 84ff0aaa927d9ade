/*
 * Keeps a window of three echo lines: shift slides each line one slot toward the oldest, and the
 * first shot after a clear fills all three slots.
 */
#include "link/echo_history.h"

EchoHistory::EchoHistory() = default;

void EchoHistory::shift(const Line& line)
{
    if (m_firstShot) {
        m_firstShot = false;
        m_lines[0] = line;
        m_lines[1] = line;
        m_lines[2] = line;
        return;
    }
    m_lines[0] = m_lines[1];
    m_lines[1] = m_lines[2];
    m_lines[2] = line;
}

void EchoHistory::clear()
{
    for (Line& l : m_lines)
        l.fill(0);
    m_firstShot = true;
}
