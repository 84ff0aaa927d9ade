#include "document/sediment_surface.h"

#include "document/linear_solve.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxTilt = 10 * kPi / 180;
constexpr int kMinPoints = 6;
// Echoes at least this share of the wall band inside the wall's shape may be sediment.
constexpr double kInsideShare = 0.5;
// The consensus search tries every pair of this many low echoes, spread across the chord.
constexpr std::size_t kSamples = 24;
constexpr double kMinPairSpan = 0.03; // m, across
constexpr double kChordCell = 0.02;   // m
constexpr double kMinChordCover = 0.5;
// The surface's echoes reach this close to where it meets the wall, on both sides.
constexpr double kReach = 0.05;      // m...
constexpr double kReachShare = 0.15; // ...or this share of the chord, whichever is larger
constexpr double kBelowSigmas = 2.5; // wall echoes this far under the surface are wall seen below it
constexpr double kBandSigmas = 3.0;  // the wall band is three deviations of the echo noise
// Hardly a wall echo under a deposit: a rare one is noise, more are a dent's flank or a bare invert.
constexpr int kMaxWallBelow = 2;

double wrapped(double bearing)
{
    return bearing - std::floor(bearing / (2 * kPi)) * 2 * kPi;
}

// Least squares y = level + slope (x - x0) over the members.
bool refine(const std::vector<PlanePoint>& p, const std::vector<std::size_t>& members, double x0,
            double& level, double& slope)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i : members) {
        const double x = p[i].x - x0;
        sx += x;
        sy += p[i].y;
        sxx += x * x;
        sxy += x * p[i].y;
    }
    const double n = double(members.size());
    const double det = n * sxx - sx * sx;
    if (members.size() < 2 || !(det > 1e-12))
        return false;
    slope = (n * sxy - sx * sy) / det;
    level = (sy - slope * sx) / n;
    return std::fabs(slope) <= std::tan(kMaxTilt);
}

// The quadratic coefficient of y = a + b x + c x² through the members (x from x0).
double curvature(const std::vector<PlanePoint>& p, const std::vector<std::size_t>& members, double x0)
{
    double m[3][4] = {};
    for (std::size_t i : members) {
        const double x = p[i].x - x0;
        const double row[3] = {1, x, x * x};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            m[r][3] += row[r] * p[i].y;
        }
    }
    double x[3];
    return solve3(m, x, 1e-15) ? x[2] : 0;
}

} // namespace

std::optional<SedimentLine> findSediment(const SedimentSearch& search)
{
    const std::vector<PlanePoint>& points = *search.points;
    const std::vector<double>& residual = *search.residual;
    const std::vector<bool>& onWall = *search.onWall;
    const double band = search.wallBand;
    const double tolerance = band;
    const double inside = kInsideShare * band;

    std::vector<std::size_t> low;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (residual[i] < -inside && points[i].y < search.cy)
            low.push_back(i);
    if (low.size() < std::size_t(kMinPoints))
        return std::nullopt;
    std::sort(low.begin(), low.end(),
              [&](std::size_t a, std::size_t b) { return points[a].x < points[b].x; });

    // Consensus: the line through a pair of low echoes that most low echoes lie on.
    const double x0 = search.cx;
    std::vector<std::size_t> sample;
    const double stride = std::max(1.0, double(low.size()) / double(kSamples));
    for (double at = 0; at < double(low.size()); at += stride)
        sample.push_back(low[std::size_t(at)]);
    const auto membersOf = [&](double level, double slope) {
        std::vector<std::size_t> on;
        const double across = std::sqrt(1 + slope * slope);
        for (std::size_t i : low)
            if (std::fabs(points[i].y - level - slope * (points[i].x - x0)) / across <= tolerance)
                on.push_back(i);
        return on;
    };
    std::size_t bestScore = 0;
    double bestLevel = 0, bestSlope = 0;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        for (std::size_t k = j + 1; k < sample.size(); ++k) {
            const PlanePoint& a = points[sample[j]];
            const PlanePoint& b = points[sample[k]];
            if (b.x - a.x < kMinPairSpan)
                continue;
            const double slope = (b.y - a.y) / (b.x - a.x);
            if (std::fabs(slope) > std::tan(kMaxTilt))
                continue;
            const double level = a.y + slope * (x0 - a.x);
            const double across = std::sqrt(1 + slope * slope);
            std::size_t score = 0;
            for (std::size_t i : low)
                score += std::fabs(points[i].y - level - slope * (points[i].x - x0)) / across <= tolerance;
            if (score > bestScore) {
                bestScore = score;
                bestLevel = level;
                bestSlope = slope;
            }
        }
    }
    if (bestScore < std::size_t(kMinPoints))
        return std::nullopt;
    SedimentLine line;
    line.x0 = x0;
    line.level = bestLevel;
    line.slope = bestSlope;
    for (int round = 0; round < 3; ++round) {
        line.members = membersOf(line.level, line.slope);
        if (line.members.size() < std::size_t(kMinPoints) ||
            !refine(points, line.members, x0, line.level, line.slope))
            return std::nullopt;
    }
    line.members = membersOf(line.level, line.slope);
    if (line.members.size() < std::size_t(kMinPoints))
        return std::nullopt;

    // Where the line meets the wall's shape, right (3 to 6 o'clock) and left (9 to 6).
    const auto height = [&](double b) {
        const double r = search.radius(b);
        const double x = search.cx + r * std::sin(b), y = search.cy + r * std::cos(b);
        return y - line.y(x);
    };
    const auto crossing = [&](double from, double to) -> std::optional<double> {
        constexpr int kSteps = 360;
        double previous = height(from);
        for (int k = 1; k <= kSteps; ++k) {
            const double b = from + (to - from) * k / kSteps;
            const double now = height(b);
            if ((previous > 0) != (now > 0)) {
                const double t = previous / (previous - now);
                return b - (to - from) / kSteps * (1 - t);
            }
            previous = now;
        }
        return std::nullopt;
    };
    const std::optional<double> right = crossing(kPi / 2, kPi);
    const std::optional<double> left = crossing(3 * kPi / 2, kPi);
    if (!right || !left)
        return std::nullopt;
    line.rightBearing = wrapped(*right);
    line.leftBearing = wrapped(*left);
    const double xr = search.cx + search.radius(*right) * std::sin(*right);
    const double xl = search.cx + search.radius(*left) * std::sin(*left);
    const double chord = xr - xl;
    if (!(chord > 2 * kChordCell))
        return std::nullopt;

    // Its echoes across the chord, reaching the wall on both sides.
    const int cells = std::max(1, int(chord / kChordCell));
    std::vector<bool> covered(std::size_t(cells), false);
    double lowest = 1e300, highest = -1e300;
    for (std::size_t i : line.members) {
        const double x = points[i].x;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        if (x > xl && x < xr)
            covered[std::size_t(std::clamp(int((x - xl) / kChordCell), 0, cells - 1))] = true;
    }
    const double cover = double(std::count(covered.begin(), covered.end(), true)) / cells;
    const double reach = std::max(kReach, kReachShare * chord);
    if (cover < kMinChordCover || lowest - xl > reach || xr - highest > reach)
        return std::nullopt;

    // Straight: a curve through the echoes sags less than the band over the chord.
    const double sag = std::fabs(curvature(points, line.members, x0)) * chord * chord / 4;

    // No wall seen under it: otherwise the "layer" is the echo noise of a bare invert.
    int wallBelow = 0;
    const double under = kBelowSigmas * band / kBandSigmas;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PlanePoint& p = points[i];
        if (p.x > xl && p.x < xr && onWall[i] && p.y < line.y(p.x) - under)
            ++wallBelow;
    }
    if (sag > band || wallBelow > std::max(kMaxWallBelow, int(line.members.size()) / 20))
        return std::nullopt;
    return line;
}
