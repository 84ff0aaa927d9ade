#pragma once

#include <QRgb>

#include <array>
#include <cstdint>

// The nine echo colour tables. Each table has 256 entries of (red, green, blue);
// entries 0..118 are filled, the rest stay black. Echo levels 1..117 paint shots,
// 0..117 feed the colour bar.
class CSonarBitmap {
public:
    static constexpr int kTableCount = 9;
    static constexpr int kEntries = 256;
    static constexpr int kFilledEntries = 119;
    static constexpr int kMaxLevel = 117;

    CSonarBitmap();

    // An index outside 0..8 (a hand-edited INI) selects table 0 rather than memory
    // past the last table.
    static int validTable(int table) { return table >= 0 && table < kTableCount ? table : 0; }

    // (red, green, blue) of one entry; table must be valid, entry in 0..255.
    const std::uint8_t* entry(int table, int entry) const
    {
        return m_tables.data() + (table * kEntries + entry) * 3;
    }
    QRgb rgb(int table, int entry) const;

    // The 119-entry table the "Normal" tables are built from.
    static std::array<std::uint8_t, kFilledEntries * 3> baseTable();

private:
    std::array<std::uint8_t, kTableCount * kEntries * 3> m_tables{};
};
