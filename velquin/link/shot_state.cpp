#include "link/shot_state.h"

#include <algorithm>

void TiltState::accumulate(double pitchDegrees, double rollDegrees)
{
    pitchSum += pitchDegrees;
    rollSum += rollDegrees;
    if (++sampleCount < kWindow)
        return;
    pitchAverage = std::clamp(pitchSum / kWindow, -90.0, 90.0);
    rollAverage = std::clamp(rollSum / kWindow, -90.0, 90.0);
    sampleCount = 0;
    pitchSum = 0.0;
    rollSum = 0.0;
    // The next window starts valid when this one saw any valid sample.
    pitchValid = pitchValid > 0 ? 1 : 0;
    rollValid = rollValid > 0 ? 1 : 0;
}

void ShotState::clearHistory()
{
    workingLine.fill(0);
    echoHistory.clear();
    profileHistory.clear();
}
