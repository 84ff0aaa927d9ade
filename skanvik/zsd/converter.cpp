#include "zsd/converter.h"

#include <algorithm>
#include <cmath>

namespace zsd {

namespace {
constexpr double TwoPi = 2.0 * M_PI;
}

Converter::Converter(int frontStep, int totalSteps, int firstStep, int lastStep, int grouping)
    : frontStep_(frontStep), totalSteps_(totalSteps), firstStep_(firstStep), lastStep_(lastStep),
      grouping_(grouping <= 0 ? 1 : grouping)
{
}

QPointF Converter::toPoint(int step, double distance, double rotation, double offsetX, double offsetY,
                           double maxDistance) const
{
    if (distance <= 0)
        distance = 0;
    else if (maxDistance > 0 && distance > maxDistance)
        distance = maxDistance;
    step = std::max(firstStep_, std::min(step, lastStep_));
    const double angle = totalSteps_ > 0 ? (step - frontStep_) * TwoPi / totalSteps_ + rotation : rotation;
    return {std::cos(angle) * distance + offsetX, std::sin(angle) * distance + offsetY};
}

int Converter::toStep(double x, double y, double rotation, double offsetX, double offsetY) const
{
    const double angle = std::atan2(y - offsetY, x - offsetX) - rotation;
    double turns = angle / TwoPi;
    turns -= std::floor(turns); // 0 <= turns < 1, counted from the front step
    long step = std::lround(turns * totalSteps_) + frontStep_;
    // The same direction also lies one revolution either way; take the one inside the range.
    if (step > lastStep_ && step - totalSteps_ >= firstStep_)
        step -= totalSteps_;
    return static_cast<int>(std::max<long>(firstStep_, std::min<long>(step, lastStep_)));
}

} // namespace zsd
