/*
 * Maps the ten offered ranges between indices, metres and range codes through two parallel tables,
 * and turns a train byte into the angle shown to the operator.
 */
#include "link/range_table.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<double, range_table::kCount> kMetres{0.125, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 6};
constexpr std::array<std::uint8_t, range_table::kCount> kCodes{2, 4, 6, 8, 10, 20, 30, 40, 50, 60};

} // namespace

namespace range_table {

double metresForIndex(int index)
{
    return kMetres[static_cast<std::size_t>(std::clamp(index, 0, kCount - 1))];
}

std::uint8_t codeForIndex(int index)
{
    return kCodes[static_cast<std::size_t>(std::clamp(index, 0, kCount - 1))];
}

std::uint8_t codeForMetres(double metres)
{
    // Walk down from the top so each range takes the code of the largest step it reaches.
    for (int i = kCount - 1; i > 0; --i)
        if (metres >= kMetres[static_cast<std::size_t>(i)])
            return kCodes[static_cast<std::size_t>(i)];
    return kCodes[0];
}

int indexForCode(int code)
{
    if (code < 2)
        return 7; // 0 and 1 mean 4 m
    if (code < 10)
        return (code - 2) / 2;
    if (code >= 60)
        return 9;
    // Example: code 45 gives 45 / 10 + 3 = 7, which is 4 m.
    return code / 10 + 3;
}

} // namespace range_table

int trainAngleShown(int trainByte, int sonarUpDown, int zeroUpDown)
{
    // The double modulo keeps negative bytes in 0..119: t = -70 gives ((-10 % 120) + 120) % 120 =
    // 110, an angle of 330.
    int angle = (((trainByte + 60) % 120 + 120) % 120) * 3;
    if (sonarUpDown)
        angle = 360 - angle;
    if (zeroUpDown == 1)
        angle += 180;
    if (angle >= 360)
        angle -= 360;
    // Byte 60 with no flips comes out as 0 and is shown as 360.
    if (angle <= 0)
        angle = 360;
    return angle;
}
