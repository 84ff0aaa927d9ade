#pragma once

#include "document/circle_fit.h"

#include <vector>

struct SonarSettings;

// The pipe the crew expects, with the geometry of the view's pipe-shape overlay:
// a circle; a horse shoe (upper half circle of the width, straight sides, a floor
// that sags by 0.1524 m, overall height as given); the irregular circle (upper
// half 2.0 m, lower half 6.0 m across); or an upright oval (ellipse of width and
// height), which only the report's options select.
struct NominalShape {
    enum class Kind { Circle = 0, HorseShoe = 1, Irregular = 2, Oval = 3 };

    static constexpr double kFloorSag = 0.1524;    // m
    static constexpr double kIrregularUpper = 2.0; // m, diameter
    static constexpr double kIrregularLower = 6.0; // m, diameter

    Kind kind = Kind::Circle;
    double diameter = 1.0; // m, circle
    double width = 1.6;    // m, horse shoe or oval
    double height = 2.0;   // m, horse shoe or oval

    // The shape of the settings (PipeShape, CircleDiameter, HorseShoe Width / Height).
    static NominalShape fromSettings(const SonarSettings& settings);

    // The diameter deflection is measured against: the smallest diameter through the
    // shape's centre (the circle's diameter, the lesser of an oval's or a horse shoe's
    // width and height, 4.0 m for the irregular circle).
    double nominalDiameter() const;
    // m²; 0 for a degenerate shape.
    double area() const;
    // Closed outline (first point not repeated), centred like the overlay: on the
    // centre of the circle, of the horse shoe's arch, of the irregular circle.
    std::vector<PlanePoint> outline(double cx, double cy, int pointsPerHalfTurn = 90) const;
};

// A nominal outline as its radius per bearing about the outline's centre; every
// shape above is star-shaped about it. Bearings are radians clockwise from +y (the
// crown), the clock face of the report.
class PolarShape {
public:
    explicit PolarShape(const NominalShape& shape);

    double radius(double bearing) const; // m
    double slope(double bearing) const;  // dR/d(bearing), m per radian
    // Depth of the lowest outline point below the centre, m (positive).
    double invertDepth() const { return m_invertDepth; }

private:
    static constexpr int kSteps = 3600;
    std::vector<double> m_table; // m, at bearings k x 0.1 degree
    double m_invertDepth = 0;
};
