/*
 * Fits a circle to points across a pipe section. fitCircleRobust seeds a circle from a whole-set
 * Taubin fit and from three-point circles made by circleThrough, and keeps the one with the most
 * points near it. It then refits repeatedly with fitCircleTaubin over a mask of points inside a
 * band derived from robustSigma. Every candidate passes through usable, which rejects non-finite
 * or oversized results, so an invalid Circle comes back when no candidate qualifies.
 */
#include "document/circle_fit.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int kSeedTrials = 96;
constexpr double kSeedBand = 0.03; // fraction of the radius counted as on the circle
constexpr double kTrimSigmas = 3.0;
constexpr double kMinBand = 0.01; // fraction of the radius: the band never narrows below
constexpr int kMaxTrimRounds = 20;
constexpr double kMaxRadius = 100.0; // m: larger fits come from nearly straight runs

// Both fitting routines set valid to true before calling this, so this check is what finally
// decides validity.
bool usable(const Circle& c)
{
    return c.valid && std::isfinite(c.cx) && std::isfinite(c.cy) && std::isfinite(c.r) && c.r > 0 &&
           c.r < kMaxRadius;
}

int countNear(const std::vector<PlanePoint>& points, const Circle& c, double band)
{
    int n = 0;
    // Each comparison adds 1 or 0, counting the points whose distance from the circle is under
    // band.
    for (const PlanePoint& p : points)
        n += std::fabs(std::hypot(p.x - c.cx, p.y - c.cy) - c.r) < band;
    return n;
}

} // namespace

double robustSigma(std::vector<double> values)
{
    if (values.empty())
        return 0;
    for (double& v : values)
        v = std::fabs(v);
    // For an even count this takes the upper of the two middle values; only the by-value copy is
    // reordered.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return 1.4826 * *middle;
}

Circle fitCircleTaubin(const std::vector<PlanePoint>& points, const std::vector<bool>& mask)
{
    const bool masked = !mask.empty();
    double meanX = 0, meanY = 0;
    int n = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A non-empty mask needs an entry for every point; masked-out points count toward neither
        // the mean nor the moments.
        if (masked && !mask[i])
            continue;
        meanX += points[i].x;
        meanY += points[i].y;
        ++n;
    }
    if (n < 3)
        return {};
    meanX /= n;
    meanY /= n;

    double mxx = 0, myy = 0, mxy = 0, mxz = 0, myz = 0, mzz = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (masked && !mask[i])
            continue;
        const double xi = points[i].x - meanX;
        const double yi = points[i].y - meanY;
        const double zi = xi * xi + yi * yi;
        mxy += xi * yi;
        mxx += xi * xi;
        myy += yi * yi;
        mxz += xi * zi;
        myz += yi * zi;
        mzz += zi * zi;
    }
    mxx /= n;
    myy /= n;
    mxy /= n;
    mxz /= n;
    myz /= n;
    mzz /= n;

    // Coefficients of the characteristic polynomial; its smallest root above 0 is
    // reached by Newton's method from 0.
    const double mz = mxx + myy;
    const double covXY = mxx * myy - mxy * mxy;
    const double varZ = mzz - mz * mz;
    const double a3 = 4 * mz;
    const double a2 = -3 * mz * mz - mzz;
    const double a1 = varZ * mz + 4 * covXY * mz - mxz * mxz - myz * myz;
    const double a0 = mxz * (mxz * myy - myz * mxy) + myz * (myz * mxx - mxz * mxy) - varZ * covXY;
    const double a22 = a2 + a2;
    const double a33 = a3 + a3 + a3;

    // Newton starts at x = 0, where the polynomial's value is a0. It stops when a step leaves x
    // unchanged, turns non-finite or fails to shrink |y|, and never runs more than 99 steps.
    double x = 0;
    double y = a0;
    for (int iter = 0; iter < 99; ++iter) {
        const double dy = a1 + x * (a22 + a33 * x);
        const double xNew = x - y / dy;
        if (xNew == x || !std::isfinite(xNew))
            break;
        const double yNew = a0 + xNew * (a1 + xNew * (a2 + xNew * a3));
        if (std::fabs(yNew) >= std::fabs(y))
            break;
        x = xNew;
        y = yNew;
    }

    const double det = x * x - x * mz + covXY;
    if (!(std::fabs(det) > 1e-300))
        return {};
    // The centre is solved relative to the centroid and shifted back below; the squared radius is
    // the squared centre offset plus mz.
    const double xc = (mxz * (myy - x) - myz * mxy) / det / 2;
    const double yc = (myz * (mxx - x) - mxz * mxy) / det / 2;
    Circle c{xc + meanX, yc + meanY, std::sqrt(xc * xc + yc * yc + mz), true};
    c.valid = usable(c);
    return c;
}

Circle circleThrough(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c)
{
    // Works relative to a: for a=(0,0), b=(2,0), c=(0,2), d is 8, ux and uy are both 1, and the
    // radius is sqrt 2.
    const double bx = b.x - a.x, by = b.y - a.y;
    const double cx = c.x - a.x, cy = c.y - a.y;
    const double d = 2 * (bx * cy - by * cx);
    const double scale = (bx * bx + by * by) * (cx * cx + cy * cy);
    // The collinearity test is relative: d is compared with the product of the two side lengths,
    // so a given shape passes or fails at any scale.
    if (!(std::fabs(d) > 1e-9 * std::sqrt(scale)))
        return {};
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    Circle circle{a.x + ux, a.y + uy, std::hypot(ux, uy), true};
    circle.valid = usable(circle);
    return circle;
}

Circle fitCircleRobust(const std::vector<PlanePoint>& points, std::vector<bool>* inliers)
{
    const std::size_t n = points.size();
    if (inliers)
        inliers->assign(n, false);
    if (n < 3)
        return {};

    Circle best = fitCircleTaubin(points);
    // -1 lets any usable sample replace an unusable plain fit.
    int bestScore = usable(best) ? countNear(points, best, kSeedBand * best.r) : -1;
    // Fixed seed: the same section always gives the same figures.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    for (int trial = 0; trial < kSeedTrials; ++trial) {
        // One point from each third of the run keeps the three apart along the wall.
        const std::size_t third = std::max<std::size_t>(1, n / 3);
        const std::size_t i = pick(random) % third;
        const std::size_t j = std::min(n - 1, third + pick(random) % third);
        const std::size_t k =
            std::min(n - 1, 2 * third + pick(random) % std::max<std::size_t>(1, n - 2 * third));
        const Circle c = circleThrough(points[i], points[j], points[k]);
        if (!usable(c))
            continue;
        const int score = countNear(points, c, kSeedBand * c.r);
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    if (!usable(best))
        return {};

    std::vector<bool> mask(n, true);
    std::vector<double> residuals(n);
    for (int round = 0; round < kMaxTrimRounds; ++round) {
        std::vector<double> kept;
        kept.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            residuals[i] = std::hypot(points[i].x - best.cx, points[i].y - best.cy) - best.r;
            // The first round has no mask yet, so the spread is measured over the points inside
            // the seed band; later rounds use the previous round's set.
            if (round == 0 ? std::fabs(residuals[i]) < kSeedBand * best.r : bool(mask[i]))
                kept.push_back(residuals[i]);
        }
        const double band = std::max(kTrimSigmas * robustSigma(kept), kMinBand * best.r);
        std::vector<bool> next(n);
        int count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            next[i] = std::fabs(residuals[i]) < band;
            count += next[i];
        }
        // If fewer than three points fall in the band, trimming ends and the last accepted circle
        // is kept.
        if (count < 3)
            break;
        // Stops once a round reproduces the previous set, leaving the circle as fitted to that
        // set.
        const bool settled = round > 0 && next == mask;
        mask = std::move(next);
        if (settled)
            break;
        const Circle refit = fitCircleTaubin(points, mask);
        if (!usable(refit))
            break;
        best = refit;
    }
    if (inliers)
        *inliers = mask;
    return best;
}
