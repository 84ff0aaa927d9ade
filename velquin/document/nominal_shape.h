#pragma once

#include "document/circle_fit.h"

#include <vector>

struct SonarSettings;

// The pipe the crew expects, with the geometry of the view's pipe-shape overlay:
// a circle; a horse shoe (upper half circle of the width, straight sides, a floor
// that sags by 0.1524 m, overall height as given); or the irregular circle (upper
// half 2.0 m, lower half 6.0 m across).
struct NominalShape {
    enum class Kind { Circle = 0, HorseShoe = 1, Irregular = 2 };

    static constexpr double kFloorSag = 0.1524;    // m
    static constexpr double kIrregularUpper = 2.0; // m, diameter
    static constexpr double kIrregularLower = 6.0; // m, diameter

    Kind kind = Kind::Circle;
    double diameter = 1.0; // m, circle
    double width = 1.6;    // m, horse shoe
    double height = 2.0;   // m, horse shoe

    // The shape of the settings (PipeShape, CircleDiameter, HorseShoe Width / Height).
    static NominalShape fromSettings(const SonarSettings& settings);

    // The diameter deflection is measured against: the circle's diameter, the horse
    // shoe's width, the irregular circle's upper diameter.
    double nominalDiameter() const;
    // m²; 0 for a degenerate shape.
    double area() const;
    // Closed outline (first point not repeated), centred like the overlay: on the
    // centre of the circle, of the horse shoe's arch, of the irregular circle.
    std::vector<PlanePoint> outline(double cx, double cy, int pointsPerHalfTurn = 90) const;
};
