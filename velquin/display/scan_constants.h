#pragma once

#include <array>

// Fixed numbers of the scan converter.
namespace scan {

// Sub-beam weights: 21 rows of (w0, w1, w2), each row sums to 200. They blend the
// three newest echo lines across the wedge so neighbouring shots fade into each other.
struct SubBeamWeight {
    int w0, w1, w2;
};
constexpr int kSubBeams = 21;
// Grouped as the table reads, not as the formatter would wrap it.
// clang-format off
constexpr std::array<SubBeamWeight, kSubBeams> kSubBeamWeights = {{
    {100, 100, 0}, {100, 100, 0}, {100, 100, 0},
    {90, 110, 0}, {80, 120, 0}, {70, 130, 0}, {60, 140, 0}, {50, 150, 0}, {40, 160, 0},
    {30, 160, 10}, {20, 160, 20}, {10, 160, 30}, {0, 160, 40},
    {0, 150, 50}, {0, 140, 60}, {0, 130, 70}, {0, 120, 80}, {0, 110, 90},
    {0, 100, 100}, {0, 100, 100}, {0, 100, 100},
}};
// clang-format on

// Per range code: the head's fixed acquisition delay and the metres per echo sample.
struct RangeConstants {
    double delayMicroseconds; // f, µs
    double metresPerSample;   // g, m
};
RangeConstants rangeConstants(int rangeCode);

constexpr int kImageRadiusAtZoom1 = 250; // pixels

// Centre pixel of the raster: the truncated 500 x zoom, halved in integers.
int centrePixel(double zoom);

} // namespace scan
