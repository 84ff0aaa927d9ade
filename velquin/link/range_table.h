#pragma once

#include <cstdint>

// The ten ranges the program offers (index = "Range Index") and the conversions between
// metres, range codes (command byte 3 / header byte 7) and indices.
namespace range_table {

constexpr int kCount = 10;

// Metres of an index; indices outside 0..9 are clamped.
double metresForIndex(int index);
// The code written for an index (2, 4, 6, 8, 10, 20, ..., 60).
std::uint8_t codeForIndex(int index);
// <0.25 -> 2, [0.25,0.5) -> 4, [0.5,0.75) -> 6, [0.75,1) -> 8, [1,2) -> 10, ..., >=6 -> 60.
std::uint8_t codeForMetres(double metres);
// 2,3 -> 0; 4,5 -> 1; 6,7 -> 2; 8,9 -> 3; 10..19 -> 4; ...; 40..49, 0 and 1 -> 7; 50..59 -> 8; >=60 -> 9.
int indexForCode(int code);
inline double metresForCode(int code)
{
    return metresForIndex(indexForCode(code));
}

} // namespace range_table

// Train angle shown to the operator for a train byte (3-degree units): ((t + 60) mod 120) x 3,
// mirrored by Sonar Up/Down, turned by 180 for Zero Up/Down 1, shown as 360 instead of 0 or less.
int trainAngleShown(int trainByte, int sonarUpDown, int zeroUpDown);
