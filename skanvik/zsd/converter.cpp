/*
 * Converts between scanner steps and points in the scanner plane. toPoint turns a step into an
 * angle counted from the front step and places the clamped distance along it. toStep inverts this
 * by wrapping the angle into one revolution and clamping the step to the captured range.
 */
#include "zsd/converter.h"

#include <algorithm>
#include <cmath>

namespace zsd {

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
}

Converter::Converter(int frontStep, int totalSteps, int firstStep, int lastStep, int grouping)
    : m_frontStep(frontStep), m_totalSteps(totalSteps), m_firstStep(firstStep), m_lastStep(lastStep),
      m_grouping(grouping <= 0 ? 1 : grouping)
{
}

QPointF Converter::toPoint(int step, double distance, double rotation, double offsetX, double offsetY,
                           double maxDistance) const
{
    if (distance <= 0)
        distance = 0;
    else if (maxDistance > 0 && distance > maxDistance)
        distance = maxDistance;
    step = std::max(m_firstStep, std::min(step, m_lastStep));
    // Example: frontStep 384, totalSteps 1024 and step 640 give (640 - 384) * 2π / 1024 = π/2, so
    // with no rotation the point lies at (offsetX, offsetY + distance). With totalSteps 0, only
    // the rotation sets the angle.
    const double angle =
        m_totalSteps > 0 ? (step - m_frontStep) * kTwoPi / m_totalSteps + rotation : rotation;
    return {std::cos(angle) * distance + offsetX, std::sin(angle) * distance + offsetY};
}

int Converter::toStep(double x, double y, double rotation, double offsetX, double offsetY) const
{
    const double angle = std::atan2(y - offsetY, x - offsetX) - rotation;
    double turns = angle / kTwoPi;
    turns -= std::floor(turns); // 0 <= turns < 1, counted from the front step
    // Example: a point at angle -π/2 with totalSteps 1024 gives turns 0.75, so the step is 768 +
    // frontStep, which the next lines may move back one revolution.
    long step = std::lround(turns * m_totalSteps) + m_frontStep;
    // The same direction also lies one revolution either way; take the one inside the range.
    if (step > m_lastStep && step - m_totalSteps >= m_firstStep)
        step -= m_totalSteps;
    return static_cast<int>(std::max<long>(m_firstStep, std::min<long>(step, m_lastStep)));
}

} // namespace zsd
