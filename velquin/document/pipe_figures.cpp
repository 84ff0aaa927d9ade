#include "document/pipe_figures.h"

#include "document/linear_solve.h"
#include "document/sediment_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;
constexpr int kMinPoints = 12;
// The wall band: three robust standard deviations of the echoes about the wall's
// shape, never narrower than this, so noise-free data still has a band.
constexpr double kBandSigmas = 3.0;
constexpr double kMinBand = 0.005; // m
constexpr int kMaxRounds = 12;
constexpr int kNarrowingRounds = 4;
// A horse shoe's outline turns with a rolled head, by a few degrees at most.
constexpr double kMaxTurn = 15 * kDegree;
constexpr double kUpperPart = 0.3; // of the seed radius below its centre
constexpr double kSeedBand = 0.01; // of the seed radius
// The seed circle is fitted to at most this many points: its RANSAC search costs
// points x trials, and the seed only has to be near.
constexpr std::size_t kSeedPoints = 120;
constexpr double kSeedCut = 0.35; // of the section's height, from its lowest echo
// Two echoes next to each other belong to one surface when their departures from
// the wall's shape differ by less than this; a debris echo stands off by more.
constexpr double kMaxJump = 0.02;    // m
constexpr double kMaxGapJump = 0.04; // m, across a gap in bearings
// A wider bearing gap without echoes breaks a surface (a sector's gap).
constexpr double kMaxNeighbourGap = 6 * kDegree;
constexpr int kMinRunPoints = 3;
constexpr double kMinRunArc = 1.0 * kDegree;
constexpr double kMinDeformation = 0.01; // m, and at least twice the wall band
// Deformation depths are read from departures averaged over +-1 degree: the echo
// noise is averaged down, a dent 40 degrees wide loses less than 0.5 % of its depth.
constexpr double kDepthWindow = 1.0 * kDegree;
constexpr double kMinGap = 10 * kDegree;
constexpr double kMinWallSeen = 90; // degrees of wall a shape needs
// Wall echoes further apart than this leave the wall between them unseen.
constexpr double kSeenStep = 5 * kDegree;
constexpr int kBearings = 360;     // the as-built outline, one radius per degree
constexpr int kDiameterWindow = 2; // degrees either side
constexpr int kFineSteps = 20;     // per degree, about the smallest and largest diameter
// An ellipse replaces the circle only when it fits the wall clearly better (an F test
// on the residuals): where sediment hides a third of a round pipe, the two extra
// parameters would otherwise follow the echo noise into the hidden part.
constexpr double kEllipseF = 10;

double bearingOf(double dx, double dy)
{
    const double b = std::atan2(dx, dy);
    return b < 0 ? b + 2 * kPi : b;
}

double wrapped(double bearing)
{
    return bearing - std::floor(bearing / (2 * kPi)) * 2 * kPi;
}

// Ellipse from the conic A X² + B XY + C Y² + D X + E Y = 1 fitted by least squares
// in coordinates centred on (ox, oy) and divided by s; the origin lies inside, so the
// constant term is not 0 and the algebraic fit needs no constraint.
WallShape fitEllipse(const std::vector<PlanePoint>& points, const std::vector<bool>& mask, double ox,
                     double oy, double s)
{
    std::array<std::array<double, 6>, 5> m{};
    int used = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!mask[i])
            continue;
        const double x = (points[i].x - ox) / s, y = (points[i].y - oy) / s;
        const double row[5] = {x * x, x * y, y * y, x, y};
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c)
                m[r][c] += row[r] * row[c];
            m[r][5] += row[r];
        }
        ++used;
    }
    if (used < 10)
        return {};
    for (int col = 0; col < 5; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 5; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        if (!(std::fabs(m[pivot][col]) > 1e-12))
            return {};
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < 5; ++row) {
            if (row == col)
                continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 6; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    const double A = m[0][5] / m[0][0], B = m[1][5] / m[1][1], C = m[2][5] / m[2][2];
    const double D = m[3][5] / m[3][3], E = m[4][5] / m[4][4];
    const double det = 4 * A * C - B * B;
    if (!(det > 0))
        return {};
    const double xc = (B * E - 2 * C * D) / det;
    const double yc = (B * D - 2 * A * E) / det;
    const double f = A * xc * xc + B * xc * yc + C * yc * yc + D * xc + E * yc - 1;
    const double angle = 0.5 * std::atan2(B, A - C);
    const double c = std::cos(angle), sn = std::sin(angle);
    const double la = A * c * c + B * sn * c + C * sn * sn;
    const double lb = A * sn * sn - B * sn * c + C * c * c;
    if (!(f < 0) || !(la > 0) || !(lb > 0))
        return {};
    WallShape e;
    e.valid = true;
    e.ellipse = true;
    e.cx = ox + s * xc;
    e.cy = oy + s * yc;
    e.a = s * std::sqrt(-f / la);
    e.b = s * std::sqrt(-f / lb);
    e.angle = angle;
    return e;
}

// Radius of the ellipse along the unit direction (ux, uy) from its centre.
double ellipseRadius(const WallShape& e, double ux, double uy)
{
    const double c = std::cos(e.angle), s = std::sin(e.angle);
    const double u = ux * c + uy * s, v = -ux * s + uy * c;
    return 1 / std::sqrt(u * u / (e.a * e.a) + v * v / (e.b * e.b));
}

double band(const std::vector<double>& residuals, const std::vector<bool>& mask)
{
    std::vector<double> kept;
    kept.reserve(residuals.size());
    for (std::size_t i = 0; i < residuals.size(); ++i)
        if (mask[i])
            kept.push_back(residuals[i]);
    return std::max(kMinBand, kBandSigmas * robustSigma(std::move(kept)));
}

// A circle near the wall to start from. Sediment lies low and can fill a third of
// the section: a circle through its flat surface and the lower walls would score as
// well as the wall, so the seed is fitted to the upper part of the echoes.
Circle seedCircle(const std::vector<PlanePoint>& points)
{
    double low = 1e300, high = -1e300;
    for (const PlanePoint& p : points) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    const double cut = low + kSeedCut * (high - low);
    std::vector<PlanePoint> upper;
    for (const PlanePoint& p : points)
        if (p.y > cut)
            upper.push_back(p);
    std::vector<PlanePoint> some;
    some.reserve(kSeedPoints + 1);
    const double step = std::max(1.0, double(upper.size()) / kSeedPoints);
    for (double at = 0; at < double(upper.size()); at += step)
        some.push_back(upper[std::size_t(at)]);
    return fitCircleRobust(some);
}

// Radians from one bearing clockwise to another.
double clockwiseSpan(double from, double to)
{
    return wrapped(to - from);
}

} // namespace

double clockOfBearing(double bearing)
{
    const double hours = wrapped(bearing) / (2 * kPi) * 12;
    return hours < 0.005 ? 12.0 : hours;
}

double polygonArea(const std::vector<PlanePoint>& polygon)
{
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint& a = polygon[i];
        const PlanePoint& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

std::vector<PlanePoint> polygonBelowLine(const std::vector<PlanePoint>& polygon, double x0, double level,
                                         double slope)
{
    std::vector<PlanePoint> out;
    const auto above = [&](const PlanePoint& p) { return p.y - level - slope * (p.x - x0); };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint& a = polygon[i];
        const PlanePoint& b = polygon[(i + 1) % polygon.size()];
        const double ha = above(a), hb = above(b);
        if (ha < 0)
            out.push_back(a);
        if ((ha < 0) != (hb < 0)) {
            const double t = ha / (ha - hb);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

std::vector<PlanePoint> polygonBelow(const std::vector<PlanePoint>& polygon, double y)
{
    return polygonBelowLine(polygon, 0, y, 0);
}

SectionAnalyser::SectionAnalyser(const NominalShape& nominal) : m_nominal(nominal), m_polar(nominal) {}

SectionAnalysis SectionAnalyser::analyse(const std::vector<PlanePoint>& points) const
{
    SectionAnalysis result;
    SectionFigures& f = result.figures;
    const std::size_t n = points.size();
    f.wallPoints = int(n);
    result.classes.assign(n, PointClass::Wall);
    result.deviationMm.fill(std::numeric_limits<float>::quiet_NaN());
    f.failure = SectionFailure::TooFewPoints;
    if (n < std::size_t(kMinPoints))
        return result;

    const Circle seed = seedCircle(points);
    if (!seed.valid)
        return result;
    // A wall far from the set size is another pipe, or a mistyped size: no figures
    // rather than figures against the wrong pipe.
    f.failure = SectionFailure::NoWallNearNominal;
    const double nominalRadius = m_nominal.nominalDiameter() / 2;
    if (nominalRadius > 0 && !(seed.r > nominalRadius / 3 && seed.r < 3 * nominalRadius))
        return result;

    // 1. The wall's own shape, robustly: points farther from it than the band do not
    // pull it (dents, sediment, debris).
    const bool ellipse =
        m_nominal.kind == NominalShape::Kind::Circle || m_nominal.kind == NominalShape::Kind::Oval;
    WallShape shape;
    shape.valid = true;
    shape.ellipse = ellipse;
    shape.cx = seed.cx;
    shape.cy = seed.cy;
    shape.a = shape.b = seed.r;
    std::vector<double> bearing(n), radius(n), residual(n);
    const auto modelRadius = [&](const WallShape& s, double b) {
        return s.ellipse ? ellipseRadius(s, std::sin(b), std::cos(b)) : m_polar.radius(b - s.angle);
    };
    // The ellipse's radius needs only the direction, so the fitting rounds take no
    // bearings; the final measure does.
    const auto measure = [&](const WallShape& s, bool bearings = true) {
        const double c = std::cos(s.angle), sn = std::sin(s.angle);
        const double a2 = s.a * s.a, b2 = s.b * s.b;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = points[i].x - s.cx, dy = points[i].y - s.cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            radius[i] = r;
            if (bearings || !s.ellipse)
                bearing[i] = bearingOf(dx, dy);
            if (s.ellipse) {
                const double u = (dx * c + dy * sn) / r, v = (-dx * sn + dy * c) / r;
                residual[i] = r > 0 ? r - 1 / std::sqrt(u * u / a2 + v * v / b2) : 0;
            } else {
                residual[i] = r - m_polar.radius(bearing[i] - s.angle);
            }
        }
    };
    // The first fit takes the upper part of the section only, where neither sediment
    // nor most debris lie: an ellipse fitted through a flat sediment surface would
    // bend to it and keep it. The points that agree with that fit then join it.
    std::vector<bool> mask(n, true);
    double wallBand = 0;
    {
        const double upper = seed.cy - kUpperPart * seed.r;
        std::vector<double> seedResidual(n);
        for (std::size_t i = 0; i < n; ++i)
            seedResidual[i] = std::hypot(points[i].x - seed.cx, points[i].y - seed.cy) - seed.r;
        // Round pipes: the seed circle's own band; other shapes: wide, narrowed below.
        wallBand = ellipse ? std::max(kSeedBand * seed.r, kBandSigmas * robustSigma(seedResidual))
                           : 0.1 * m_nominal.nominalDiameter();
        if (!ellipse)
            measure(shape);
        int kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            mask[i] = points[i].y > upper && std::fabs(ellipse ? seedResidual[i] : residual[i]) < wallBand;
            kept += mask[i];
        }
        if (kept < kMinPoints)
            return result;
    }
    for (int round = 0; round < kMaxRounds; ++round) {
        if (ellipse) {
            const WallShape fit = fitEllipse(points, mask, shape.cx, shape.cy, std::max(shape.a, shape.b));
            if (!fit.valid || fit.a > 3 * seed.r || fit.b > 3 * seed.r || fit.a < seed.r / 3 ||
                fit.b < seed.r / 3)
                break;
            shape = fit;
        } else {
            // Gauss-Newton on the centre and a turn of the outline (a rolled head turns the
            // whole section): residual = |p - c| - R(bearing - turn).
            for (int step = 0; step < 3; ++step) {
                double m[3][4] = {};
                for (std::size_t i = 0; i < n; ++i) {
                    if (!mask[i] || !(radius[i] > 0))
                        continue;
                    const double dx = points[i].x - shape.cx, dy = points[i].y - shape.cy;
                    const double r2 = radius[i] * radius[i];
                    const double slope = m_polar.slope(bearing[i] - shape.angle);
                    const double j[3] = {-dx / radius[i] + slope * dy / r2, -dy / radius[i] - slope * dx / r2,
                                         slope};
                    for (int r = 0; r < 3; ++r) {
                        for (int c = 0; c < 3; ++c)
                            m[r][c] += j[r] * j[c];
                        m[r][3] += j[r] * residual[i];
                    }
                }
                double delta[3] = {};
                if (!solve3(m, delta, 1e-18))
                    break;
                shape.cx -= delta[0];
                shape.cy -= delta[1];
                shape.angle = std::clamp(shape.angle - delta[2], -kMaxTurn, kMaxTurn);
                measure(shape);
            }
        }
        measure(shape, false);
        const bool narrowing = !ellipse && round < kNarrowingRounds;
        const double noiseBand = band(residual, mask);
        wallBand = narrowing ? std::max(kMinBand, std::min(wallBand / 2, noiseBand)) : noiseBand;
        std::vector<bool> next(n);
        int kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            next[i] = std::fabs(residual[i]) < wallBand;
            kept += next[i];
        }
        if (kept < kMinPoints)
            return result;
        if (!narrowing && next == mask)
            break;
        mask = std::move(next);
    }
    if (ellipse) {
        const Circle circle = fitCircleTaubin(points, mask);
        double circleSquares = 0, ellipseSquares = 0;
        int used = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask[i])
                continue;
            const double r = std::hypot(points[i].x - circle.cx, points[i].y - circle.cy) - circle.r;
            circleSquares += r * r;
            ellipseSquares += residual[i] * residual[i];
            ++used;
        }
        const double ratio = used > 5 && ellipseSquares > 0
                                 ? (circleSquares - ellipseSquares) / 3 / (ellipseSquares / (used - 5))
                                 : 1e300;
        if (circle.valid && ratio < kEllipseF) {
            shape.cx = circle.cx;
            shape.cy = circle.cy;
            shape.a = shape.b = circle.r;
            shape.angle = 0;
        }
    }
    measure(shape);
    f.failure = SectionFailure::None;
    f.shape = shape;
    if (ellipse)
        f.fitDiameter = shape.a + shape.b;

    std::vector<bool> onWall(n);
    for (std::size_t i = 0; i < n; ++i)
        onWall[i] = std::fabs(residual[i]) <= wallBand;

    // 2. Sediment: a straight surface across the invert (tilted up to 15 degrees, as a
    // rolled head sees a level deposit), fitted robustly to the echoes inside the wall;
    // no wall seen under it, its echoes across most of the chord, reaching the wall on
    // both sides, and straight: a dent at the invert follows the wall in a curve.
    SedimentSearch search;
    search.points = &points;
    search.residual = &residual;
    search.onWall = &onWall;
    search.cx = shape.cx;
    search.cy = shape.cy;
    search.wallBand = wallBand;
    search.radius = [&](double b) { return modelRadius(shape, b); };
    const std::optional<SedimentLine> line = findSediment(search);
    if (line) {
        for (std::size_t i : line->members)
            result.classes[i] = PointClass::Sediment;
    }

    // 3. Walk round the section in bearing order: runs of echoes off the wall band
    // that leave the wall and come back to it smoothly are deformations; echoes that
    // stand off alone are debris.
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (result.classes[i] != PointClass::Sediment)
            order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return bearing[a] < bearing[b]; });
    const std::size_t m = order.size();
    std::size_t start = m;
    for (std::size_t k = 0; k < m; ++k)
        if (onWall[order[k]]) {
            start = k;
            break;
        }
    // A run's largest departure (m, + outward), averaged over +-1 degree, and where it is.
    const auto deepestOf = [&](const std::vector<std::size_t>& run) {
        double deepest = 0, at = bearing[run.front()];
        for (std::size_t j = 0; j < run.size(); ++j) {
            double s = 0;
            int c = 0;
            for (std::size_t k = 0; k < run.size(); ++k) {
                const double apart = std::fabs(std::remainder(bearing[run[k]] - bearing[run[j]], 2 * kPi));
                if (apart <= kDepthWindow) {
                    s += residual[run[k]];
                    ++c;
                }
            }
            const double mean = s / c;
            if (std::fabs(mean) > std::fabs(deepest)) {
                deepest = mean;
                at = bearing[run[j]];
            }
        }
        return std::pair<double, double>(deepest, at);
    };
    // Shallower runs are the wall's own unevenness (or the echo noise): wall.
    const double minDepth = std::max(kMinDeformation, 2 * wallBand);
    std::vector<std::vector<std::size_t>> runs;
    if (start < m) {
        std::vector<std::size_t> run;
        std::size_t lastWall = order[start];
        bool haveWall = true;
        std::size_t previous = order[start];
        const auto gapBetween = [&](std::size_t a, std::size_t b) {
            return wrapped(bearing[b] - bearing[a]);
        };
        const auto drop = [&] {
            for (std::size_t i : run)
                result.classes[i] = PointClass::Debris;
            run.clear();
        };
        for (std::size_t k = 1; k <= m; ++k) {
            const std::size_t i = order[(start + k) % m];
            // A gap (no echoes, or sediment taken out) hides the wall; it never ends a
            // departure that carries on the same way beyond it.
            const bool acrossGap = gapBetween(previous, i) > kMaxNeighbourGap;
            previous = i;
            if (acrossGap && run.empty())
                haveWall = false;
            if (onWall[i]) {
                if (!run.empty()) {
                    const bool joins = std::fabs(residual[i] - residual[run.back()]) <= kMaxJump;
                    const double arc = wrapped(bearing[run.back()] - bearing[run.front()]);
                    if (joins && int(run.size()) >= kMinRunPoints && arc >= kMinRunArc) {
                        if (std::fabs(deepestOf(run).first) >= minDepth) {
                            for (std::size_t j : run)
                                result.classes[j] = PointClass::Deformation;
                            runs.push_back(run);
                        }
                        run.clear();
                    } else if (joins && std::all_of(run.begin(), run.end(), [&](std::size_t j) {
                                   return std::fabs(residual[j]) <= 2 * wallBand;
                               })) {
                        run.clear(); // an echo or two in the tail of the noise: wall
                    } else {
                        drop();
                    }
                }
                lastWall = i;
                haveWall = true;
                continue;
            }
            bool continues = false;
            if (run.empty()) {
                // Beyond a gap the departure may have begun out of sight.
                continues = !haveWall || std::fabs(residual[i] - residual[lastWall]) <= kMaxJump;
            } else {
                const bool sameSide = (residual[i] > 0) == (residual[run.front()] > 0);
                // Across a gap the departure may have moved on, but not jumped as debris does.
                const double jump = acrossGap ? kMaxGapJump : kMaxJump;
                continues = sameSide && std::fabs(residual[i] - residual[run.back()]) <= jump;
            }
            if (continues) {
                run.push_back(i);
            } else if (int(run.size()) < kMinRunPoints && !haveWall) {
                // A lone echo that began the run beyond a gap was debris; this one may
                // begin the departure the gap hid.
                drop();
                run.push_back(i);
            } else {
                result.classes[i] = PointClass::Debris;
            }
        }
        drop();
    } else {
        for (std::size_t i : order)
            result.classes[i] = PointClass::Debris;
    }

    // 4. The as-built outline, one radius a degree: the wall's shape, moved by the
    // deformations where there are any.
    std::array<double, kBearings> sum{};
    std::array<int, kBearings> count{};
    std::array<bool, kBearings> seen{};
    for (std::size_t i = 0; i < n; ++i) {
        const PointClass c = result.classes[i];
        if (c != PointClass::Wall && c != PointClass::Deformation)
            continue;
        ++f.inliers;
        const int degree = std::min(kBearings - 1, int(bearing[i] / kDegree));
        seen[std::size_t(degree)] = true;
        if (c == PointClass::Deformation) {
            sum[std::size_t(degree)] += residual[i];
            ++count[std::size_t(degree)];
        }
    }
    std::array<double, kBearings> asBuilt{}, model{};
    std::vector<PlanePoint> outline(kBearings);
    for (int k = 0; k < kBearings; ++k) {
        const double b = k * kDegree;
        model[std::size_t(k)] = modelRadius(shape, b);
        // Deformation echoes within +-2 degrees: the echo noise averages down, a dent
        // 40 degrees wide loses under 1 % of its depth.
        int c = 0;
        double departure = 0;
        for (int d = -kDiameterWindow; d < kDiameterWindow; ++d) {
            const std::size_t b = std::size_t((k + d + kBearings) % kBearings);
            c += count[b];
            departure += sum[b];
        }
        departure = c > 0 ? departure / c : 0;
        asBuilt[std::size_t(k)] = model[std::size_t(k)] + departure;
        outline[std::size_t(k)] = {shape.cx + asBuilt[std::size_t(k)] * std::sin(b),
                                   shape.cy + asBuilt[std::size_t(k)] * std::cos(b)};
    }
    double meanDiameter = 0, minDiameter = 1e300, maxDiameter = 0;
    int minAt = 0, maxAt = 0;
    for (int k = 0; k < kBearings / 2; ++k) {
        const double d = asBuilt[std::size_t(k)] + asBuilt[std::size_t(k + kBearings / 2)];
        meanDiameter += d / (kBearings / 2);
        if (d < minDiameter) {
            minDiameter = d;
            minAt = k;
        }
        if (d > maxDiameter) {
            maxDiameter = d;
            maxAt = k;
        }
    }
    // The extremes between the degrees: a horse shoe's widest diameter runs to the corners
    // of its floor, which a one-degree step misses by millimetres. The shape's radius is
    // exact at any bearing; the departures stay those of the nearest degree.
    {
        const auto diameterAt = [&](double b) {
            const auto departure = [&](double at) {
                const int k = int(std::lround(wrapped(at) / kDegree)) % kBearings;
                return asBuilt[std::size_t(k)] - model[std::size_t(k)];
            };
            return modelRadius(shape, b) + departure(b) + modelRadius(shape, b + kPi) + departure(b + kPi);
        };
        for (int step = -kFineSteps; step <= kFineSteps; ++step) {
            const double fine = double(step) / kFineSteps * kDegree;
            minDiameter = std::min(minDiameter, diameterAt(minAt * kDegree + fine));
            maxDiameter = std::max(maxDiameter, diameterAt(maxAt * kDegree + fine));
        }
    }
    f.meanDiameter = meanDiameter;
    f.minDiameter = minDiameter;
    f.maxDiameter = maxDiameter;
    // The mean of equal diameters can round below their minimum.
    f.ovality = std::max(0.0, 100 * (meanDiameter - minDiameter) / meanDiameter);
    const double nominalDiameter = m_nominal.nominalDiameter();
    if (nominalDiameter > 0)
        f.deflection = 100 * (nominalDiameter - minDiameter) / nominalDiameter;

    const double total = polygonArea(outline);
    const double sedimentArea =
        line ? polygonArea(polygonBelowLine(outline, line->x0, line->level, line->slope)) : 0.0;
    f.area = total - sedimentArea;
    f.sedimentArea = sedimentArea;
    f.fillDepth = 0.0;
    if (line) {
        // Square to the surface, from the wall shape's point deepest under it.
        double deepest = 0;
        const double across = std::sqrt(1 + line->slope * line->slope);
        for (int k = 0; k < kBearings; ++k) {
            const double b = k * kDegree;
            const double x = shape.cx + model[std::size_t(k)] * std::sin(b);
            const double y = shape.cy + model[std::size_t(k)] * std::cos(b);
            const double under = (line->y(x) - y) / across;
            if (under > deepest) {
                deepest = under;
                f.sedimentDeepestClock = clockOfBearing(b);
            }
        }
        f.fillDepth = deepest;
        f.sedimentLevel = line->level;
        f.sedimentSlope = line->slope;
        f.sedimentClockFrom = clockOfBearing(line->rightBearing);
        f.sedimentClockTo = clockOfBearing(line->leftBearing);
        f.sedimentArcDegrees = (line->leftBearing - line->rightBearing) / kDegree;
    }
    const double nominalArea = m_nominal.area();
    if (nominalArea > 0) {
        f.areaPercent = 100 * *f.area / nominalArea;
        f.capacityLoss = 100 - *f.areaPercent;
    }

    // 5. Each deformation's depth, place and extent.
    f.maxDeformationMm = 0.0;
    for (const std::vector<std::size_t>& run : runs) {
        Deformation d;
        const auto [deepest, at] = deepestOf(run);
        d.depthMm = -1000 * deepest;
        d.clock = clockOfBearing(at);
        d.clockFrom = clockOfBearing(bearing[run.front()]);
        d.clockTo = clockOfBearing(bearing[run.back()]);
        const double span = clockwiseSpan(bearing[run.front()], bearing[run.back()]);
        d.arcDegrees = span / kDegree;
        const int first = int(bearing[run.front()] / kDegree);
        const int degrees = int(std::ceil(span / kDegree));
        for (int k = first; k <= first + degrees; ++k) {
            const std::size_t b = std::size_t(k % kBearings);
            d.area += 0.5 * std::fabs(model[b] * model[b] - asBuilt[b] * asBuilt[b]) * kDegree;
        }
        if (std::fabs(d.depthMm) > std::fabs(*f.maxDeformationMm)) {
            f.maxDeformationMm = d.depthMm;
            f.deformationClock = d.clock;
        }
        f.deformations.push_back(d);
    }
    std::sort(f.deformations.begin(), f.deformations.end(),
              [](const Deformation& a, const Deformation& b) { return a.clockFrom < b.clockFrom; });

    // 6. What was seen: the wall's degrees with echoes, and the widest arc with no wall,
    // deformation or sediment echo (the wall under a deposit is sediment, not a gap).
    {
        std::vector<double> wall, any;
        for (std::size_t i = 0; i < n; ++i) {
            const PointClass c = result.classes[i];
            if (c == PointClass::Debris)
                continue;
            any.push_back(bearing[i]);
            if (c != PointClass::Sediment)
                wall.push_back(bearing[i]);
        }
        std::sort(wall.begin(), wall.end());
        std::sort(any.begin(), any.end());
        double unseen = wall.empty() ? 2 * kPi : 0;
        for (std::size_t k = 0; k < wall.size(); ++k) {
            const double next = k + 1 < wall.size() ? wall[k + 1] : wall.front() + 2 * kPi;
            if (next - wall[k] > kSeenStep)
                unseen += next - wall[k];
        }
        f.wallSeenDegrees = std::max(0.0, 360 - unseen / kDegree);
        double widest = any.empty() ? 2 * kPi : 0, from = 0;
        for (std::size_t k = 0; k < any.size(); ++k) {
            const double next = k + 1 < any.size() ? any[k + 1] : any.front() + 2 * kPi;
            if (next - any[k] > widest) {
                widest = next - any[k];
                from = any[k];
            }
        }
        if (widest > kMinGap) {
            f.gapClockFrom = clockOfBearing(from);
            f.gapClockTo = clockOfBearing(from + widest);
            f.gapArcDegrees = widest / kDegree;
        }
    }

    // 7. Departure from the nominal shape at the registered centre, where the wall was seen.
    for (int k = 0; k < SectionAnalysis::kClockPositions; ++k) {
        const int degree = k * kBearings / SectionAnalysis::kClockPositions;
        bool near = false;
        for (int d = -2; d <= 2 && !near; ++d)
            near = seen[std::size_t((degree + d + kBearings) % kBearings)];
        if (!near)
            continue;
        const double b = degree * kDegree;
        const double nominal = m_nominal.kind == NominalShape::Kind::Circle
                                   ? m_nominal.diameter / 2
                                   : m_polar.radius(shape.ellipse ? b : b - shape.angle);
        result.deviationMm[std::size_t(k)] = float(1000 * (asBuilt[std::size_t(degree)] - nominal));
    }
    // Too little wall to rest a shape on: the figures would be the model's, not the pipe's.
    if (f.wallSeenDegrees < kMinWallSeen) {
        const SectionFigures seen = f;
        f = SectionFigures();
        f.wallPoints = seen.wallPoints;
        f.wallSeenDegrees = seen.wallSeenDegrees;
        f.gapClockFrom = seen.gapClockFrom;
        f.gapClockTo = seen.gapClockTo;
        f.gapArcDegrees = seen.gapArcDegrees;
        f.failure = SectionFailure::TooLittleWall;
        result.deviationMm.fill(std::numeric_limits<float>::quiet_NaN());
    }
    return result;
}
