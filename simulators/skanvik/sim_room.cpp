#include "sim_room.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double kAhead = 4000.0;
constexpr double kBehind = 2500.0;
constexpr double kLeft = 3000.0;
constexpr double kRight = 1800.0;

double wallDistance(double angle)
{
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    double best = std::numeric_limits<double>::max();
    if (dx > 1e-9)
        best = std::min(best, kAhead / dx);
    if (dx < -1e-9)
        best = std::min(best, kBehind / -dx);
    if (dy > 1e-9)
        best = std::min(best, kLeft / dy);
    if (dy < -1e-9)
        best = std::min(best, kRight / -dy);
    return best;
}

std::uint32_t clampDistance(const SimModel& model, std::int64_t d)
{
    const std::int64_t low = std::max(0, model.minDistance);
    const std::int64_t high = std::max<std::int64_t>(low, model.maxDistance);
    return static_cast<std::uint32_t>(std::clamp(d, low, high));
}

} // namespace

StepEchoes roomEchoes(const SimModel& model, int step, std::int64_t scan)
{
    const int total = model.totalSteps > 0 ? model.totalSteps : 1;
    const double angle = (step - model.frontStep) * 2.0 * M_PI / total;
    const std::int64_t ripple = ((step + scan) % 7 + 7) % 7 - 3;
    const std::int64_t first = std::llround(wallDistance(angle)) + ripple;

    StepEchoes echoes;
    echoes.distances.push_back(clampDistance(model, first));
    if (step % 6 == 0)
        echoes.distances.push_back(clampDistance(model, first + 350 + (step % 50) * 4));
    if (step % 18 == 0)
        echoes.distances.push_back(clampDistance(model, first + 900));
    for (std::size_t e = 0; e < echoes.distances.size(); ++e) {
        const std::int64_t base = 6000 - echoes.distances[e] / 2 + (step * 7) % 300;
        echoes.intensities.push_back(
            static_cast<std::uint32_t>(std::max<std::int64_t>(100, base) / static_cast<std::int64_t>(e + 1)));
    }
    return echoes;
}

} // namespace sim
