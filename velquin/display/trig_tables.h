#pragma once

#include <vector>

// Cosine and sine of i x 0.05 degrees, i = 0..35999, so painting does no
// trigonometry. Each painter owner (real time, playback) builds its own pair.
class TrigTables {
public:
    static constexpr int kSize = 36000;
    static constexpr double kStepDegrees = 0.05;

    TrigTables();

    double cosAt(int i) const { return m_cos[i]; }
    double sinAt(int i) const { return m_sin[i]; }

    // Table index of a ray at angle degrees (0 = up, clockwise): the screen angle is
    // angle - 90, brought into range by one addition or subtraction of 360. An angle
    // so far outside that one step leaves it off the table is reduced modulo 360, so
    // a nonsense head position cannot read outside the tables.
    static int indexForAngle(double angleDegrees);

private:
    std::vector<double> m_cos;
    std::vector<double> m_sin;
};
