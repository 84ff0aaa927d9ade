/*
 * Turns the settings into a nominal pipe shape and derives from it the diameter deflection is
 * measured against, its area and a closed outline of points. PolarShape samples that outline into
 * a table of radii per tenth of a degree about the centre, so radius and slope at any bearing come
 * from linear interpolation. The horse shoe is built from a half-circle arch of the width,
 * straight sides, and a shallow floor arc whose radius follows from the width and the floor sag;
 * the area uses the same three parts as the outline.
 */
#include "document/nominal_shape.h"

#include "document/sonar_settings.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

NominalShape NominalShape::fromSettings(const SonarSettings& settings)
{
    NominalShape shape;
    // Any PipeShape value other than 1 or 2 gives a circle; the oval never comes from the
    // settings.
    shape.kind = settings.pipeShape == 1   ? Kind::HorseShoe
                 : settings.pipeShape == 2 ? Kind::Irregular
                                           : Kind::Circle;
    shape.diameter = settings.circleDiameter;
    shape.width = settings.horseShoeWidth;
    shape.height = settings.horseShoeHeight;
    return shape;
}

double NominalShape::nominalDiameter() const
{
    switch (kind) {
    case Kind::HorseShoe:
    case Kind::Oval: return std::min(width, height);
    // The mean of the two halves: (2.0 + 6.0) / 2 = 4.0 m.
    case Kind::Irregular: return (kIrregularUpper + kIrregularLower) / 2;
    case Kind::Circle: break;
    }
    return diameter;
}

double NominalShape::area() const
{
    switch (kind) {
    // A non-positive diameter gives 0; the default 1.0 m gives about 0.785 m².
    case Kind::Circle: return diameter > 0 ? kPi * diameter * diameter / 4 : 0;
    case Kind::Irregular:
        // Half of each disc: pi x (2² + 6²) / 8, about 15.71 m².
        return kPi * (kIrregularUpper * kIrregularUpper + kIrregularLower * kIrregularLower) / 8;
    case Kind::Oval: return width > 0 && height > 0 ? kPi * width * height / 4 : 0;
    case Kind::HorseShoe: break;
    }
    // Written as negations so that a NaN width or height also gives 0.
    if (!(width > 0) || !(height > 0))
        return 0;
    const double r = width / 2;
    const double t = kFloorSag;
    // The sides run from the arch's centre down to where the floor begins; with the defaults (1.6
    // x 2.0 m), r = 0.8 and the sides are 2.0 - 0.8 - 0.1524 = 1.0476 m long, or 0 when the arch
    // and sag alone exceed the height.
    const double sides = std::max(0.0, height - r - t);
    // Circular segment under the chord of the width, sagitta t.
    const double rho = width * width / (8 * t) + t / 2;
    const double segment =
        rho * rho * std::acos((rho - t) / rho) - (rho - t) * std::sqrt(2 * rho * t - t * t);
    // Half disc of the arch, plus the rectangle of the sides, plus the floor segment under it,
    // which together make up the full height r + sides + t.
    return kPi * r * r / 2 + width * sides + segment;
}

std::vector<PlanePoint> NominalShape::outline(double cx, double cy, int pointsPerHalfTurn) const
{
    // At least 8 points per half turn, whatever is asked.
    const int n = std::max(8, pointsPerHalfTurn);
    std::vector<PlanePoint> points;
    // Each arc gives steps points from `from` up to but not including `to`, so joined arcs never
    // repeat a point and the outline's first point is not repeated at its end.
    const auto arc = [&](double ox, double oy, double radius, double from, double to, int steps) {
        for (int i = 0; i < steps; ++i) {
            const double a = from + (to - from) * i / steps;
            points.push_back({ox + radius * std::cos(a), oy + radius * std::sin(a)});
        }
    };
    switch (kind) {
    case Kind::Circle: arc(cx, cy, diameter / 2, 0, 2 * kPi, 2 * n); break;
    case Kind::Oval:
        for (int i = 0; i < 2 * n; ++i) {
            // Angles pi x i / n for i < 2n: a full turn of the ellipse in 2n points.
            const double a = kPi * i / n;
            points.push_back({cx + width / 2 * std::cos(a), cy + height / 2 * std::sin(a)});
        }
        break;
    case Kind::Irregular:
        // Upper half anticlockwise from +x, then the lower half; the two radii differ, so the
        // outline steps between them by a straight edge at either end of the horizontal diameter.
        arc(cx, cy, kIrregularUpper / 2, 0, kPi, n);
        arc(cx, cy, kIrregularLower / 2, kPi, 2 * kPi, n);
        break;
    case Kind::HorseShoe: {
        const double r = width / 2;
        const double t = kFloorSag;
        // With the defaults the foot of the sides lies 1.0476 m below the arch's centre.
        const double yb = cy - std::max(0.0, height - r - t); // foot of the sides
        arc(cx, cy, r, 0, kPi, n);                            // arch, right to left
        points.push_back({cx - r, yb});
        const double rho = width * width / (8 * t) + t / 2;
        // The floor arc's centre sits rho - t above the floor's lowest point, which lies t below
        // the foot of the sides.
        const double fy = yb - t + rho; // centre of the floor arc
        // Half the floor arc's angle; the min keeps rounding from pushing the argument of asin
        // past 1. With the defaults, asin(0.8 / 2.176) is about 21.6 degrees.
        const double half = std::asin(std::min(1.0, r / rho));
        // Angles about 1.5 pi point straight down; the arc covers half as many steps as the arch.
        arc(cx, fy, rho, 1.5 * kPi - half, 1.5 * kPi + half, n / 2); // floor, left to right
        points.push_back({cx + r, yb});
        break;
    }
    }
    return points;
}

PolarShape::PolarShape(const NominalShape& shape) : m_table(kSteps, 0.0)
{
    // Densified so that the radius between two samples is read off a straight piece.
    constexpr double kMaxPiece = 0.002; // m
    // A fine outline, 720 points per half turn, before densifying.
    const std::vector<PlanePoint> outline = shape.outline(0, 0, 720);
    struct Polar {
        double bearing, radius;
    };
    std::vector<Polar> polar;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const PlanePoint& a = outline[i];
        const PlanePoint& b = outline[(i + 1) % outline.size()];
        // Each edge is cut into pieces no longer than 2 mm; the edge's end point is left to the
        // next edge.
        const int pieces = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / kMaxPiece)));
        for (int k = 0; k < pieces; ++k) {
            const double x = a.x + (b.x - a.x) * k / pieces, y = a.y + (b.y - a.y) * k / pieces;
            // atan2(x, y) measures clockwise from +y, the report's crown; negative results are
            // wrapped into [0, 2 pi).
            double bearing = std::atan2(x, y);
            if (bearing < 0)
                bearing += 2 * kPi;
            polar.push_back({bearing, std::hypot(x, y)});
        }
    }
    // A degenerate outline leaves every radius and the invert depth at 0.
    if (polar.size() < 3)
        return;
    std::sort(polar.begin(), polar.end(),
              [](const Polar& a, const Polar& b) { return a.bearing < b.bearing; });
    // The last sample is copied one turn below the first, and the first real sample (now at index
    // 1) one turn above the end, so bearings near 0 and 2 pi always have a neighbour on either
    // side.
    polar.insert(polar.begin(), {polar.back().bearing - 2 * kPi, polar.back().radius});
    polar.push_back({polar[1].bearing + 2 * kPi, polar[1].radius});
    std::size_t j = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double bearing = 2 * kPi * k / kSteps;
        // The table's bearings rise, so j only moves forward; j + 2 < size keeps j + 1 a valid
        // index.
        while (j + 2 < polar.size() && polar[j + 1].bearing < bearing)
            ++j;
        const Polar& a = polar[j];
        const Polar& b = polar[j + 1];
        // Equal bearings give t = 0 instead of a division by zero; the clamp keeps the radius
        // between the two samples.
        const double t = b.bearing > a.bearing ? (bearing - a.bearing) / (b.bearing - a.bearing) : 0;
        m_table[std::size_t(k)] = a.radius + (b.radius - a.radius) * std::clamp(t, 0.0, 1.0);
        // -R cos(bearing) is how far below the centre that point lies; the largest over the table
        // is the invert depth, never below 0.
        m_invertDepth = std::max(m_invertDepth, -m_table[std::size_t(k)] * std::cos(bearing));
    }
}

double PolarShape::radius(double bearing) const
{
    // Table index, wrapped into [0, kSteps) so that any bearing works: -0.1 degree gives -1,
    // wrapped to 3599.
    double at = bearing / (2 * kPi) * kSteps;
    at -= std::floor(at / kSteps) * kSteps;
    // The min guards against rounding up to kSteps.
    const int k = std::min(kSteps - 1, int(at));
    const double t = at - k;
    // Interpolates towards the next entry, wrapping from 3599 to 0.
    return m_table[std::size_t(k)] * (1 - t) + m_table[std::size_t((k + 1) % kSteps)] * t;
}

double PolarShape::slope(double bearing) const
{
    constexpr double kH = 2 * kPi / kSteps;
    // Central difference over one table step (0.1 degree) on each side.
    return (radius(bearing + kH) - radius(bearing - kH)) / (2 * kH);
}
