/*
 * Builds the nine echo colour tables once, in the constructor. A 119-entry base table is generated
 * from straight colour runs. Each entry k then becomes one row per table: the base scaled by 1.5,
 * the base itself, or ramps computed from k alone (green, grey, inverse grey and four sine/cosine
 * mixes). Entries 119..255 keep the zeroed member value, so they stay black; rgb reads one entry
 * as a Qt colour.
 */
#include "display/sonar_bitmap.h"

#include <algorithm>
#include <cmath>

namespace {

// Entry k in first..last gets (r, g, b) + (k - first) * (dr, dg, db). For example, run {19, 35, 0,
// 20, 80, 0, 5, -5} ends at entry 35 with 20 + 16 * 5 = 100 green and 80 - 16 * 5 = 0 blue.
struct Run {
    int first;
    int last;
    int r, g, b;    // colour of the first entry
    int dr, dg, db; // added per entry
};

// Straight runs of the base table: black, blue, green, brown/orange, yellow,
// near-white grey, then dark red for the three strongest levels.
// Grouped as the table reads, not as the formatter would wrap it.
// clang-format off
constexpr Run kBaseRuns[] = {
    {0, 1, 0, 0, 0, 0, 0, 1},
    {2, 3, 0, 0, 3, 0, 0, 2},
    {4, 18, 0, 0, 10, 0, 0, 5},
    {19, 35, 0, 20, 80, 0, 5, -5},
    {36, 39, 0, 105, 0, 0, 5, 0},
    {40, 41, 5, 125, 0, 5, 5, 0},
    {42, 48, 20, 135, 0, 0, 5, 0},
    {49, 50, 40, 170, 0, 20, 5, 0},
    {51, 52, 70, 180, 0, 10, 5, 0},
    {53, 58, 90, 175, 0, 10, -10, 0},
    {59, 61, 150, 110, 0, 5, -5, 0},
    {62, 69, 165, 100, 0, 5, 0, 0},
    {70, 72, 205, 105, 0, 5, 5, 0},
    {73, 79, 210, 120, 0, -10, 5, 0},
    {80, 88, 155, 155, 0, 5, 5, 0},
    {89, 98, 200, 200, 50, 5, 5, 10},
    {99, 111, 180, 180, 180, 5, 5, 5},
    {112, 114, 240, 240, 240, 0, 0, 0},
    {115, 118, 160, 0, 0, 0, 0, 0},
};
// clang-format on

constexpr double kPi = 3.1415926;

// Only the top is capped; every value passed here is non-negative, because k >= 0 and sin and 1 -
// cos are non-negative on 0..pi/2.
int capped(int value)
{
    return std::min(255, value);
}

} // namespace

std::array<std::uint8_t, CSonarBitmap::kFilledEntries * 3> CSonarBitmap::baseTable()
{
    // The runs cover 0..118 end to end with no gap, so every base entry is written. No run exceeds
    // 245 per channel, so the uint8 casts never wrap.
    std::array<std::uint8_t, kFilledEntries * 3> base{};
    for (const Run& run : kBaseRuns) {
        for (int k = run.first; k <= run.last; ++k) {
            const int n = k - run.first;
            base[k * 3 + 0] = std::uint8_t(run.r + n * run.dr);
            base[k * 3 + 1] = std::uint8_t(run.g + n * run.dg);
            base[k * 3 + 2] = std::uint8_t(run.b + n * run.db);
        }
    }
    return base;
}

CSonarBitmap::CSonarBitmap()
{
    const auto base = baseTable();
    for (int k = 0; k < kFilledEntries; ++k) {
        // f is a green/grey ramp of 2.5 per level, reaching 255 from entry 102 (255.0) on; for
        // example, entry 101 gives 252.
        const int f = capped(int(2.5 * k));
        // h is an inverse grey ramp: entry 0 gives int(212.4) = 212 and entry 117 gives 1.
        const int h = std::clamp(int((118 - k) * 1.8), 0, 255);
        // x runs from 0 at entry 0 to pi/2 at entry 118. At entry 18, x = 0.2396 gives sn =
        // int(0.2373 * 306) = 72 and cs = int(7.29 * 1.2) = 8.
        const double x = k * 0.5 * kPi / 118;
        const int sn = capped(int(std::sin(x) * 255 * 1.2));
        const int cs = capped(int((255 - 255 * std::cos(x)) * 1.2));
        const int br = base[k * 3], bg = base[k * 3 + 1], bb = base[k * 3 + 2];
        const int rows[kTableCount][3] = {
            {capped(int(br * 1.5)), capped(int(bg * 1.5)), capped(int(bb * 1.5))},
            {br, bg, bb},
            {0, f, 0},
            {f, f, f},
            {h, h, h},
            {sn, cs, 0},
            {0, sn, cs},
            {cs, sn, 0},
            {0, cs, sn},
        };
        for (int t = 0; t < kTableCount; ++t) {
            // Table t starts t * 256 entries in, the same layout entry() reads.
            std::uint8_t* e = m_tables.data() + (t * kEntries + k) * 3;
            e[0] = std::uint8_t(rows[t][0]);
            e[1] = std::uint8_t(rows[t][1]);
            e[2] = std::uint8_t(rows[t][2]);
        }
    }
}

// The table is not validated here; callers pass it through validTable first.
QRgb CSonarBitmap::rgb(int table, int index) const
{
    const std::uint8_t* e = entry(table, index);
    return qRgb(e[0], e[1], e[2]);
}
