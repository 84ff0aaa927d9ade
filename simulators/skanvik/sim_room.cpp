/*
 * Computes the echoes the simulated scanner sees at one step of one scan. The room is fixed, and a
 * post moves with the scan number. roomEchoes turns the step into a ray angle, takes the nearer of
 * the wall hit and the post hit, and adds a hashed noise. It then derives the extra echoes and the
 * intensities from the step number. Results depend only on the model, step and scan, so equal
 * inputs give equal values.
 */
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

// Finds where the ray leaves the box: for each wall the ray heads toward, the distance is the wall
// offset divided by that direction component, and the smallest wins. At angle 0, dx is 1 and dy is
// 0, giving 4000. Components within 1e-9 of zero are skipped so nothing is divided by them.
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

// A post of kPostRadius at x = kPostX walks along y between kPostLow and kPostHigh and back,
// one way in kPostScans scans.
constexpr double kPostX = 1500.0;
constexpr double kPostRadius = 150.0;
constexpr double kPostLow = -1200.0;
constexpr double kPostHigh = 2200.0;
constexpr std::int64_t kPostScans = 48000;

double postY(std::int64_t scan)
{
    // The double modulo keeps phase in [0, 2 * kPostScans) for negative scans too: scan -1 gives
    // 95999.
    const std::int64_t phase = ((scan % (2 * kPostScans)) + 2 * kPostScans) % (2 * kPostScans);
    // Forms a triangle wave: way rises from 0 to 1 over kPostScans scans and falls back. At scan
    // 24000, way is 0.5 and y is 500.
    const double way = static_cast<double>(phase < kPostScans ? phase : 2 * kPostScans - phase) / kPostScans;
    return kPostLow + way * (kPostHigh - kPostLow);
}

// Distance along the ray to the post, or "none" (max) when the ray misses it.
double postDistance(double angle, std::int64_t scan)
{
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    const double cy = postY(scan);
    // `along` is the post centre projected on the ray, and offSquared is the squared distance from
    // the centre to the ray. The near hit lies sqrt(radius^2 - offSquared) before the projection.
    const double along = dx * kPostX + dy * cy;
    const double offSquared = kPostX * kPostX + cy * cy - along * along;
    const double inside = kPostRadius * kPostRadius - offSquared;
    if (along <= 0 || inside < 0)
        return std::numeric_limits<double>::max();
    return along - std::sqrt(inside);
}

// -3..3 mm, from a hash of step and scan: a noise with no short period, as a real sensor's.
std::int64_t noise(int step, std::int64_t scan)
{
    std::uint64_t x =
        static_cast<std::uint64_t>(scan) * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(step);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    // x % 7 lies in 0..6, and subtracting 3 shifts it to -3..3.
    return static_cast<std::int64_t>(x % 7) - 3;
}

std::uint32_t clampDistance(const SimModel& model, std::int64_t d)
{
    // If maxDistance is below the lower bound, high is raised to it so std::clamp always gets low
    // <= high.
    const std::int64_t low = std::max(0, model.minDistance);
    const std::int64_t high = std::max<std::int64_t>(low, model.maxDistance);
    return static_cast<std::uint32_t>(std::clamp(d, low, high));
}

} // namespace

StepEchoes roomEchoes(const SimModel& model, int step, std::int64_t scan)
{
    // A totalSteps of zero or below is taken as 1, so the angle never divides by zero.
    const int total = model.totalSteps > 0 ? model.totalSteps : 1;
    const double angle = (step - model.frontStep) * 2.0 * M_PI / total;
    const std::int64_t first =
        std::llround(std::min(wallDistance(angle), postDistance(angle, scan))) + noise(step, scan);

    StepEchoes echoes;
    echoes.distances.push_back(clampDistance(model, first));
    if (step % 6 == 0)
        echoes.distances.push_back(clampDistance(model, first + 350 + (step % 50) * 4));
    if (step % 18 == 0)
        echoes.distances.push_back(clampDistance(model, first + 900));
    for (std::size_t e = 0; e < echoes.distances.size(); ++e) {
        // The intensity falls with distance and varies with the step. It never goes below 100
        // before it is divided by the echo's position (1, 2, 3).
        const std::int64_t base = 6000 - echoes.distances[e] / 2 + (step * 7) % 300;
        echoes.intensities.push_back(
            static_cast<std::uint32_t>(std::max<std::int64_t>(100, base) / static_cast<std::int64_t>(e + 1)));
    }
    return echoes;
}

} // namespace sim
