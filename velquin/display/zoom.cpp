/*
 * Maps the zoom-factor menu commands to factors and steps the factor: quarter steps up to 2, whole
 * steps above, results clamped to 0.5..3.
 */
#include "display/zoom.h"

#include <algorithm>

namespace zoom {

namespace {
constexpr int kFirstCommand = 32781; // "50 %"
constexpr int kOneToOneCommand = 32783;
constexpr int kLastStepCommand = 32787; // "200 %"
constexpr int kThreeCommand = 32788;
constexpr int kFourCommand = 32789;

double stepIn(double zoom)
{
    return zoom < 2 ? zoom + 0.25 : zoom + 1;
}
} // namespace

bool factorForCommand(int commandId, double* factor)
{
    double value = 0;
    // Ids 32781..32787 step by 0.25 around 32783 = 1.0, so 32781 gives 0.5 and 32787 gives 2.0.
    if (commandId >= kFirstCommand && commandId <= kLastStepCommand)
        value = 1 + 0.25 * (commandId - kOneToOneCommand);
    else if (commandId == kThreeCommand)
        value = 3.0;
    else if (commandId == kFourCommand)
        value = 4.0;
    else
        return false;
    if (factor)
        *factor = value;
    return true;
}

int commandForFactor(double zoom)
{
    for (int id = kFirstCommand; id <= kFourCommand; ++id) {
        double value = 0;
        if (factorForCommand(id, &value) && value == zoom)
            return id;
    }
    return 0;
}

double zoomIn(double zoom)
{
    return std::clamp(stepIn(zoom), kMinimum, kMaximum);
}

double zoomOut(double zoom)
{
    // Steps down a whole unit only above 2, so 3 goes to 2 and 2 goes to 1.75; 0.5 stays at 0.5.
    return std::clamp(zoom > 2 ? zoom - 1 : zoom - 0.25, kMinimum, kMaximum);
}

double zoomCycle(double zoom)
{
    const double next = stepIn(zoom);
    // From 3 the step gives 4, which is past kMaximum, so the cycle restarts at 0.5.
    if (next > kMaximum)
        return kMinimum;
    return std::max(next, kMinimum);
}

} // namespace zoom
