#include "display/drawing_list.h"

#include <algorithm>

void DrawingList::advance()
{
    if (m_count < kCapacity)
        ++m_count;
}

void DrawingList::clearCurrent()
{
    if (DrawingItem* item = current())
        *item = DrawingItem{};
}

void DrawingList::removeType(int type, int last)
{
    last = std::min(last, kCapacity - 1);
    int i = 0;
    while (i <= last) {
        if (m_items[static_cast<size_t>(i)].type != type) {
            ++i;
            continue;
        }
        // Shift the following items down; re-examine the item that moved into slot i.
        std::move(m_items.begin() + i + 1, m_items.end(), m_items.begin() + i);
        m_items.back() = DrawingItem{};
        --last;
        if (i < m_count) // the current item moves down only when a finished one goes
            --m_count;
    }
}

void DrawingList::clear()
{
    m_items.fill(DrawingItem{});
    m_count = 0;
}
