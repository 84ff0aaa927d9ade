#include "document/pipe_figures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMinPoints = 12;
// The wall model that tells wall from debris: radius about the fitted centre as a
// Fourier series up to the third harmonic, which follows an oval or a sagging crown
// but not a debris echo a few degrees wide.
constexpr int kHarmonics = 3;
constexpr int kTerms = 2 * kHarmonics + 1;
constexpr double kWallSigmas = 3.0;
constexpr double kMinWallBand = 0.005; // m: below this the band would trim the echo noise itself
constexpr int kBins = 360;             // one-degree bearing bins
// Radii are averaged over +-5 degrees of bearing before two are summed to a
// diameter: the minimum of 180 single-echo diameters would otherwise be set by the
// noise of the echoes, not by the pipe.
constexpr int kHalfWindow = 5; // bins
// Bearings hidden behind debris, or in the gap of a sector, are interpolated from the
// wall either side up to this width; a wider gap (under sediment) stays without value.
constexpr int kMaxInterpolatedGap = 30; // bins
constexpr double kInvertZone = 45;      // degrees either side of straight down
// The fill depth is the largest gap that three quarters of the points over 30
// degrees of bearing reach (the running lower quartile), so that echoes of debris in
// the water, a few degrees wide each, are not read as sediment. Sediment shallower
// than the arc over 30 degrees (1.7 % of the radius) is not resolved.
constexpr double kFillHalfWindow = 15; // degrees
constexpr double kFillQuantile = 0.25;
// Echoes above the sediment surface by more than this are debris, not lost section.
constexpr double kSedimentSlack = 0.01; // m

double bearingDegrees(const PlanePoint& p, double cx, double cy)
{
    // 0 up, clockwise, like the head angle.
    double b = std::atan2(p.x - cx, p.y - cy) * 180 / kPi;
    return b < 0 ? b + 360 : b;
}

double lowerQuantile(std::vector<double> values, double q)
{
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Vertical gap (m) between the fitted circle's lower arc and a point within the
// invert zone; empty outside it.
std::optional<double> invertGap(const PlanePoint& p, const Circle& circle, double* fromDownDegrees = nullptr)
{
    const double fromDown = bearingDegrees(p, circle.cx, circle.cy) - 180;
    const double dx = p.x - circle.cx;
    if (std::fabs(fromDown) > kInvertZone || std::fabs(dx) >= circle.r)
        return std::nullopt;
    if (fromDownDegrees)
        *fromDownDegrees = fromDown;
    return p.y - (circle.cy - std::sqrt(circle.r * circle.r - dx * dx));
}

// Solves the normal equations (n x n, n <= kTerms) in place by Gaussian elimination;
// false when singular.
bool solve(std::array<std::array<double, kTerms + 1>, kTerms>& m, int n, std::array<double, kTerms>& out)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        if (!(std::fabs(m[pivot][col]) > 1e-12))
            return false;
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < n; ++row) {
            if (row == col)
                continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k <= n; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    for (int i = 0; i < n; ++i)
        out[i] = m[i][n] / m[i][i];
    return true;
}

std::array<double, kTerms> basis(double bearingRad)
{
    std::array<double, kTerms> b{};
    b[0] = 1;
    for (int h = 1; h <= kHarmonics; ++h) {
        b[2 * h - 1] = std::cos(h * bearingRad);
        b[2 * h] = std::sin(h * bearingRad);
    }
    return b;
}

// Least-squares wall model over the masked points; false when it cannot be fitted.
bool fitWallModel(const std::vector<double>& bearingRad, const std::vector<double>& radius,
                  const std::vector<bool>& mask, std::array<double, kTerms>& coefficients)
{
    std::array<std::array<double, kTerms + 1>, kTerms> m{};
    int used = 0;
    for (std::size_t i = 0; i < radius.size(); ++i) {
        if (!mask[i])
            continue;
        const auto b = basis(bearingRad[i]);
        for (int r = 0; r < kTerms; ++r) {
            for (int c = 0; c < kTerms; ++c)
                m[r][c] += b[r] * b[c];
            m[r][kTerms] += b[r] * radius[i];
        }
        ++used;
    }
    return used >= 2 * kTerms && solve(m, kTerms, coefficients);
}

double wallModel(const std::array<double, kTerms>& coefficients, double bearingRad)
{
    const auto b = basis(bearingRad);
    double r = 0;
    for (int i = 0; i < kTerms; ++i)
        r += coefficients[i] * b[i];
    return r;
}

// Wall points among the circle's inliers: those near the smooth wall model.
std::vector<bool> wallPoints(const std::vector<PlanePoint>& points, const Circle& circle,
                             const std::vector<bool>& circleInliers)
{
    const std::size_t n = points.size();
    std::vector<double> bearing(n), radius(n);
    for (std::size_t i = 0; i < n; ++i) {
        bearing[i] = std::atan2(points[i].x - circle.cx, points[i].y - circle.cy);
        radius[i] = std::hypot(points[i].x - circle.cx, points[i].y - circle.cy);
    }
    std::vector<bool> mask = circleInliers;
    for (int round = 0; round < 10; ++round) {
        std::array<double, kTerms> coefficients{};
        if (!fitWallModel(bearing, radius, mask, coefficients))
            return mask;
        std::vector<double> residual(n), kept;
        for (std::size_t i = 0; i < n; ++i) {
            residual[i] = radius[i] - wallModel(coefficients, bearing[i]);
            if (mask[i])
                kept.push_back(residual[i]);
        }
        const double band = std::max(kWallSigmas * robustSigma(kept), kMinWallBand);
        std::vector<bool> next(n);
        for (std::size_t i = 0; i < n; ++i)
            next[i] = circleInliers[i] && std::fabs(residual[i]) < band;
        if (next == mask)
            break;
        mask = std::move(next);
    }
    return mask;
}

struct Diameters {
    double mean = 0, min = 0, max = 0;
    int count = 0;
};

Diameters diametersThroughCentre(const std::vector<PlanePoint>& points, const std::vector<bool>& wall,
                                 const Circle& circle)
{
    std::array<double, kBins> sum{};
    std::array<int, kBins> count{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!wall[i])
            continue;
        const int bin = std::min(kBins - 1, int(bearingDegrees(points[i], circle.cx, circle.cy)));
        sum[bin] += std::hypot(points[i].x - circle.cx, points[i].y - circle.cy);
        ++count[bin];
    }
    std::array<double, kBins> radius{};
    std::array<bool, kBins> known{};
    for (int b = 0; b < kBins; ++b) {
        double s = 0;
        int c = 0, left = 0, right = 0;
        for (int k = -kHalfWindow; k <= kHalfWindow; ++k) {
            const int j = (b + k + kBins) % kBins;
            s += sum[j];
            c += count[j];
            left += k <= 0 ? count[j] : 0;
            right += k >= 0 ? count[j] : 0;
        }
        // Both halves of the window must hold points, so the edge of the data is not
        // stretched over a gap.
        known[b] = c >= 3 && left > 0 && right > 0;
        radius[b] = known[b] ? s / c : 0;
    }
    int firstKnown = 0;
    while (firstKnown < kBins && !known[firstKnown])
        ++firstKnown;
    if (firstKnown == kBins)
        return {};
    // Walk once round from a known bin, filling each short unknown run linearly.
    for (int i = 0; i < kBins;) {
        const int from = (firstKnown + i) % kBins;
        int gap = 0;
        while (gap < kBins && !known[(from + 1 + gap) % kBins])
            ++gap;
        const int to = (from + 1 + gap) % kBins;
        if (gap > 0 && gap <= kMaxInterpolatedGap) {
            for (int k = 1; k <= gap; ++k) {
                const int b = (from + k) % kBins;
                radius[b] = radius[from] + (radius[to] - radius[from]) * k / (gap + 1);
                known[b] = true;
            }
        }
        i += gap + 1;
    }
    Diameters d;
    d.min = 1e300;
    for (int b = 0; b < kBins / 2; ++b) {
        if (!known[b] || !known[b + kBins / 2])
            continue;
        const double diameter = radius[b] + radius[b + kBins / 2];
        d.mean += diameter;
        d.min = std::min(d.min, diameter);
        d.max = std::max(d.max, diameter);
        ++d.count;
    }
    if (d.count > 0)
        d.mean /= d.count;
    return d;
}

std::optional<double> fillDepth(const std::vector<PlanePoint>& points, const Circle& circle)
{
    struct Gap {
        double bearing; // degrees from straight down, signed
        double gap;     // m
        double y;       // m
    };
    std::vector<Gap> gaps;
    for (const PlanePoint& p : points) {
        double fromDown = 0;
        if (const std::optional<double> gap = invertGap(p, circle, &fromDown))
            gaps.push_back({fromDown, *gap, p.y});
    }
    if (gaps.size() < 3)
        return std::nullopt;
    std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.bearing < b.bearing; });
    double deepest = 0;
    std::size_t from = 0, to = 0;
    std::vector<double> window;
    std::vector<double> standingOff; // heights (m) of the echoes off the arc
    for (const Gap& g : gaps) {
        while (gaps[from].bearing < g.bearing - kFillHalfWindow)
            ++from;
        while (to < gaps.size() && gaps[to].bearing <= g.bearing + kFillHalfWindow)
            ++to;
        window.clear();
        for (std::size_t i = from; i < to; ++i)
            window.push_back(gaps[i].gap);
        deepest = std::max(deepest, lowerQuantile(window, kFillQuantile));
        if (g.gap > kSedimentSlack)
            standingOff.push_back(g.y);
    }
    // Debris resting on sediment hides it and stands higher, so it is never among the
    // lowest echoes: the lower quartile of the echoes off the arc is the sediment's
    // surface, and its height above the invert bounds the depth from above.
    if (standingOff.size() >= 3) {
        const double surface = lowerQuantile(standingOff, kFillQuantile) - (circle.cy - circle.r);
        deepest = std::min(deepest, std::max(0.0, surface));
    }
    return deepest;
}

} // namespace

std::optional<double> profileArea(const std::vector<PlanePoint>& points, double cx, double cy,
                                  double maxGapDegrees)
{
    if (points.size() < 3)
        return std::nullopt;
    struct Polar {
        double bearing;
        double x, y;
    };
    std::vector<Polar> ordered;
    ordered.reserve(points.size());
    for (const PlanePoint& p : points)
        ordered.push_back({std::atan2(p.y - cy, p.x - cx), p.x - cx, p.y - cy});
    std::sort(ordered.begin(), ordered.end(),
              [](const Polar& a, const Polar& b) { return a.bearing < b.bearing; });
    double twiceArea = 0;
    double largestGap = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Polar& a = ordered[i];
        const Polar& b = ordered[(i + 1) % ordered.size()];
        twiceArea += a.x * b.y - b.x * a.y;
        double gap = b.bearing - a.bearing;
        if (gap < 0)
            gap += 2 * kPi;
        largestGap = std::max(largestGap, gap);
    }
    if (largestGap * 180 / kPi > maxGapDegrees)
        return std::nullopt;
    return std::fabs(twiceArea) / 2;
}

SectionFigures computeSectionFigures(const std::vector<PlanePoint>& points, const NominalShape& nominal,
                                     std::vector<bool>* wall)
{
    SectionFigures f;
    f.wallPoints = int(points.size());
    if (wall)
        wall->assign(points.size(), false);
    if (f.wallPoints < kMinPoints)
        return f;

    std::vector<bool> circleInliers;
    Circle circle = fitCircleRobust(points, &circleInliers);
    if (!circle.valid)
        return f;
    const std::vector<bool> isWall = wallPoints(points, circle, circleInliers);
    // The reported circle is the one through the wall points alone.
    const Circle refit = fitCircleTaubin(points, isWall);
    if (refit.valid)
        circle = refit;
    f.circle = circle;
    f.fitDiameter = 2 * circle.r;
    f.inliers = int(std::count(isWall.begin(), isWall.end(), true));
    if (wall)
        *wall = isWall;

    const Diameters d = diametersThroughCentre(points, isWall, circle);
    if (d.count > 0) {
        f.meanDiameter = d.mean;
        f.minDiameter = d.min;
        f.maxDiameter = d.max;
        if (d.mean > 0)
            f.ovality = 100 * (d.mean - d.min) / d.mean;
        const double nominalDiameter = nominal.nominalDiameter();
        if (nominalDiameter > 0)
            f.deflection = 100 * (nominalDiameter - d.min) / nominalDiameter;
    }
    f.fillDepth = fillDepth(points, circle);
    // The section's outline: the wall and the sediment surface. Debris in the water
    // hides the wall behind it but takes no cross-section away.
    std::vector<PlanePoint> outline;
    outline.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::optional<double> gap = isWall[i] ? std::nullopt : invertGap(points[i], circle);
        if (isWall[i] || (gap && *gap <= f.fillDepth.value_or(0.0) + kSedimentSlack))
            outline.push_back(points[i]);
    }
    f.area = profileArea(outline, circle.cx, circle.cy);
    const double nominalArea = nominal.area();
    if (f.area && nominalArea > 0)
        f.areaPercent = 100 * *f.area / nominalArea;
    return f;
}
