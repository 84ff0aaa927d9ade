/*
 * Checks the generated colour tables against hand-worked numbers: chosen entries of several
 * tables, the first and last entry of every base run, and that the unfilled entries stay black
 * while bad table indices fall back to 0.
 */
#include "display/sonar_bitmap.h"

#include <gtest/gtest.h>

namespace {

// One expected (red, green, blue) for one entry of one table.
struct EntryCase {
    int table;
    int entry;
    int r, g, b;
};

TEST(ColourTables, KnownEntries)
{
    const CSonarBitmap colours;
    // Worked values: table 4 entry 117 gives (118 - 117) * 1.8 = 1.8, truncated to 1. Table 2
    // entry 101 gives int(252.5) = 252. Table 0 entry 35 gives base green 100 * 1.5 = 150. Table 0
    // entry 88 gives base (195, 195, 0) * 1.5 = 292.5, capped at 255.
    const EntryCase cases[] = {
        {0, 117, 240, 0, 0},
        {1, 117, 160, 0, 0},
        {2, 117, 0, 255, 0},
        {4, 117, 1, 1, 1},
        {5, 117, 255, 255, 0},
        {5, 18, 72, 8, 0},
        {3, 10, 25, 25, 25},
        {2, 101, 0, 252, 0},
        {4, 0, 212, 212, 212},
        {6, 18, 0, 72, 8},
        {7, 18, 8, 72, 0},
        {8, 18, 0, 8, 72},
        // table 0 scales the base by 1.5 and caps at 255
        {0, 88, 255, 255, 0},
        {0, 35, 0, 150, 0},
        {0, 18, 0, 0, 120},
    };
    for (const EntryCase& c : cases) {
        const std::uint8_t* e = colours.entry(c.table, c.entry);
        EXPECT_EQ(e[0], c.r) << "table " << c.table << " entry " << c.entry;
        EXPECT_EQ(e[1], c.g) << "table " << c.table << " entry " << c.entry;
        EXPECT_EQ(e[2], c.b) << "table " << c.table << " entry " << c.entry;
    }
}

TEST(ColourTables, BaseTableRunsMeetTheirEndpoints)
{
    // Checking both ends of each run catches a wrong step as well as a wrong start, because an
    // error in the step shows at the run's last entry.
    const auto base = CSonarBitmap::baseTable();
    // (entry, r, g, b): the first and last entry of every run
    const int ends[][4] = {
        {0, 0, 0, 0},        {1, 0, 0, 1},         {2, 0, 0, 3},         {3, 0, 0, 5},
        {4, 0, 0, 10},       {18, 0, 0, 80},       {19, 0, 20, 80},      {35, 0, 100, 0},
        {36, 0, 105, 0},     {39, 0, 120, 0},      {40, 5, 125, 0},      {41, 10, 130, 0},
        {42, 20, 135, 0},    {48, 20, 165, 0},     {49, 40, 170, 0},     {50, 60, 175, 0},
        {51, 70, 180, 0},    {52, 80, 185, 0},     {53, 90, 175, 0},     {58, 140, 125, 0},
        {59, 150, 110, 0},   {61, 160, 100, 0},    {62, 165, 100, 0},    {69, 200, 100, 0},
        {70, 205, 105, 0},   {72, 215, 115, 0},    {73, 210, 120, 0},    {79, 150, 150, 0},
        {80, 155, 155, 0},   {88, 195, 195, 0},    {89, 200, 200, 50},   {98, 245, 245, 140},
        {99, 180, 180, 180}, {111, 240, 240, 240}, {112, 240, 240, 240}, {114, 240, 240, 240},
        {115, 160, 0, 0},    {118, 160, 0, 0},
    };
    for (const auto& end : ends) {
        EXPECT_EQ(base[end[0] * 3 + 0], end[1]) << "entry " << end[0];
        EXPECT_EQ(base[end[0] * 3 + 1], end[2]) << "entry " << end[0];
        EXPECT_EQ(base[end[0] * 3 + 2], end[3]) << "entry " << end[0];
    }
}

TEST(ColourTables, UnfilledEntriesStayBlackAndBadIndicesFallBack)
{
    const CSonarBitmap colours;
    // ASSERT stops at the first failure instead of printing up to 9 * 137 = 1233 messages.
    for (int t = 0; t < CSonarBitmap::kTableCount; ++t)
        for (int k = CSonarBitmap::kFilledEntries; k < CSonarBitmap::kEntries; ++k)
            ASSERT_EQ(colours.rgb(t, k), qRgb(0, 0, 0)) << t << "/" << k;
    // Indices 9 and -1 fall outside 0..8, so both select table 0.
    EXPECT_EQ(CSonarBitmap::validTable(8), 8);
    EXPECT_EQ(CSonarBitmap::validTable(9), 0);
    EXPECT_EQ(CSonarBitmap::validTable(-1), 0);
}

} // namespace
