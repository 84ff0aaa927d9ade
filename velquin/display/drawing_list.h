#pragma once

#include <QString>

#include <array>

// The operator's annotations: texts and measurement lines, kept only for the session.
struct DrawingItem {
    enum Type { Empty = 0, Text = 1, Line = 2 };

    // Unzoomed pixels relative to the image anchor, single precision as stored.
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    int type = Empty;
    QString text;
};

class DrawingList {
public:
    static constexpr int kCapacity = 100;

    // Index of the item being edited. Items 0..count exist; count == kCapacity means every
    // item is finished and there is no item left to edit.
    int count() const { return m_count; }
    bool full() const { return m_count >= kCapacity; }
    // Highest index that holds an item (count, or the last item when full).
    int lastIndex() const { return m_count < kCapacity ? m_count : kCapacity - 1; }

    DrawingItem& at(int index) { return m_items[static_cast<size_t>(index)]; }
    const DrawingItem& at(int index) const { return m_items[static_cast<size_t>(index)]; }
    // The item being edited, or nullptr when the list is full.
    DrawingItem* current() { return full() ? nullptr : &m_items[static_cast<size_t>(m_count)]; }
    const DrawingItem* current() const { return full() ? nullptr : &m_items[static_cast<size_t>(m_count)]; }

    // Finishes the current item; the next one becomes current (or the list becomes full).
    void advance();
    // Empties the current item (all coordinates 0, no type, no text).
    void clearCurrent();
    // Removes every item of the given type among items 0..last, shifting the rest down.
    void removeType(int type, int last);
    void clear();

private:
    std::array<DrawingItem, kCapacity> m_items{};
    int m_count = 0;
};
