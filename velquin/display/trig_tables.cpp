/*
 * Precomputes cosine and sine at 0.05-degree steps and maps a ray angle (0 up, clockwise) to an
 * index into those tables, so painting needs no trigonometry even when an angle is far out of
 * range.
 */
#include "display/trig_tables.h"

#include <cmath>

namespace {
constexpr double kDegreesToRadians = 3.1415926 / 180;
constexpr int kTurn = 7200; // entries per 360 degrees
} // namespace

TrigTables::TrigTables() : m_cos(kSize), m_sin(kSize)
{
    for (int i = 0; i < kSize; ++i) {
        const double radians = i * kStepDegrees * kDegreesToRadians;
        m_cos[i] = std::cos(radians);
        m_sin[i] = std::sin(radians);
    }
}

int TrigTables::indexForAngle(double angleDegrees)
{
    double theta = angleDegrees - 90;
    if (theta < 0)
        theta += 360;
    if (theta >= 360)
        theta -= 360;
    const double scaled = std::floor(theta / kStepDegrees);
    if (scaled >= 0 && scaled < kSize)
        return int(scaled);
    // NaN and infinite angles read entry 0.
    if (!std::isfinite(scaled))
        return 0;
    double wrapped = std::fmod(scaled, double(kTurn));
    if (wrapped < 0)
        wrapped += kTurn;
    // If wrapped rounds up to exactly 7200, the final % kTurn keeps the index inside one turn.
    return int(wrapped) % kTurn;
}
