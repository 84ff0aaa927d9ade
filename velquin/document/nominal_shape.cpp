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
    case Kind::HorseShoe: return width;
    case Kind::Irregular: return kIrregularUpper;
    case Kind::Circle: break;
    }
    return diameter;
}

double NominalShape::area() const
{
    switch (kind) {
    case Kind::Circle: return diameter > 0 ? kPi * diameter * diameter / 4 : 0;
    case Kind::Irregular:
        return kPi * (kIrregularUpper * kIrregularUpper + kIrregularLower * kIrregularLower) / 8;
    case Kind::HorseShoe: break;
    }
    if (!(width > 0) || !(height > 0))
        return 0;
    const double r = width / 2;
    const double t = kFloorSag;
    const double sides = std::max(0.0, height - r - t);
    // Circular segment under the chord of the width, sagitta t.
    const double rho = width * width / (8 * t) + t / 2;
    const double segment =
        rho * rho * std::acos((rho - t) / rho) - (rho - t) * std::sqrt(2 * rho * t - t * t);
    return kPi * r * r / 2 + width * sides + segment;
}

std::vector<PlanePoint> NominalShape::outline(double cx, double cy, int pointsPerHalfTurn) const
{
    const int n = std::max(8, pointsPerHalfTurn);
    std::vector<PlanePoint> points;
    const auto arc = [&](double ox, double oy, double radius, double from, double to, int steps) {
        for (int i = 0; i < steps; ++i) {
            const double a = from + (to - from) * i / steps;
            points.push_back({ox + radius * std::cos(a), oy + radius * std::sin(a)});
        }
    };
    switch (kind) {
    case Kind::Circle: arc(cx, cy, diameter / 2, 0, 2 * kPi, 2 * n); break;
    case Kind::Irregular:
        arc(cx, cy, kIrregularUpper / 2, 0, kPi, n);
        arc(cx, cy, kIrregularLower / 2, kPi, 2 * kPi, n);
        break;
    case Kind::HorseShoe: {
        const double r = width / 2;
        const double t = kFloorSag;
        const double yb = cy - std::max(0.0, height - r - t); // foot of the sides
        arc(cx, cy, r, 0, kPi, n);                            // arch, right to left
        points.push_back({cx - r, yb});
        const double rho = width * width / (8 * t) + t / 2;
        const double fy = yb - t + rho; // centre of the floor arc
        const double half = std::asin(std::min(1.0, r / rho));
        arc(cx, fy, rho, 1.5 * kPi - half, 1.5 * kPi + half, n / 2); // floor, left to right
        points.push_back({cx + r, yb});
        break;
    }
    }
    return points;
}
