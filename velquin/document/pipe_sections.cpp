#include "document/pipe_sections.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFullTurn = 360.0;
constexpr double kMaxStep = 45.0;   // degrees between two points of one section
constexpr double kTurnSlack = 1e-6; // degrees: rounding in the angle steps
} // namespace

double normalisedDegrees(double degrees)
{
    double a = std::fmod(degrees, kFullTurn);
    if (a < 0)
        a += kFullTurn;
    return a;
}

void SectionSplitter::add(const SectionPoint& point)
{
    const double angle = normalisedDegrees(point.angle);
    if (open_.points.empty()) {
        open_.points.push_back(point);
        lastAngle_ = angle;
        return;
    }
    double step = angle - lastAngle_;
    if (step > 180)
        step -= kFullTurn;
    else if (step <= -180)
        step += kFullTurn;

    if (std::fabs(step) > kMaxStep) {
        close(false, false);
    } else if (step != 0) {
        const int sign = step > 0 ? 1 : -1;
        if (direction_ != 0 && sign != direction_) {
            // The turning point closes a whole sweep only when the sweep began at one.
            close(startedAtBoundary_, true);
        } else if (std::fabs(travel_ + step) >= kFullTurn - kTurnSlack) {
            close(true, true);
        } else {
            travel_ += step;
            lastStep_ = std::fabs(step);
            direction_ = sign;
        }
        if (open_.points.empty()) {
            direction_ = sign;
            lastStep_ = std::fabs(step);
        }
    }
    open_.points.push_back(point);
    lastAngle_ = angle;
}

void SectionSplitter::close(bool complete, bool nextStartsAtBoundary)
{
    if (!open_.points.empty()) {
        open_.number = ++sections_;
        open_.coverage = std::min(kFullTurn, std::fabs(travel_) + lastStep_);
        open_.complete = complete || open_.coverage >= kFullTurn - kTurnSlack;
        sink_(std::move(open_));
    }
    open_ = PipeSection();
    startedAtBoundary_ = nextStartsAtBoundary;
    travel_ = 0;
    lastStep_ = 0;
    direction_ = 0;
}

void SectionSplitter::finish()
{
    close(false, false);
}
