#pragma once

#include "document/circle_fit.h"
#include "document/nominal_shape.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What an echo of a cross-section is.
enum class PointClass : std::uint8_t {
    Wall = 0,        // on the wall's own smooth shape
    Deformation = 1, // a run of wall that leaves that shape, inward or outward, wall on both sides
    Sediment = 2,    // the straight surface at the invert under which no wall is seen
    Debris = 3,      // echoes in the water, not connected to the wall
};

// Why a section has no figures.
enum class SectionFailure : std::uint8_t {
    None = 0,
    TooFewPoints,      // fewer echoes than a shape needs, or none on one curve
    NoWallNearNominal, // the wall found is not within a third to three times the set size
    TooLittleWall,     // under 90 degrees of wall seen: the rest would be the model's
};

// Clock positions: 12 at the crown (+y of the XYZ conversion), 3 at +x, as decimal
// hours in (0, 12]. Bearings are radians clockwise from the crown.
double clockOfBearing(double bearing);

// The wall's own shape, to which the figures are measured: for a round or oval pipe
// an ellipse fitted to the wall (its centre, axes and orientation), for any other
// shape the nominal outline moved and turned onto the wall (its centre and a small turn).
struct WallShape {
    bool valid = false;
    bool ellipse = false;
    double cx = 0, cy = 0; // m, the registered centre
    double a = 0, b = 0;   // m, ellipse half axes
    double angle = 0;      // rad: an ellipse's a axis from +x, counter-clockwise; another
                           // shape's outline turned clockwise (a rolled head), at most 15 degrees
};

// One contiguous run of deformed wall.
struct Deformation {
    double depthMm = 0;    // largest departure from the wall's shape: + inward (dent), - outward
    double clock = 0;      // decimal hours, at that largest departure
    double clockFrom = 0;  // clockwise from here...
    double clockTo = 0;    // ...to here
    double arcDegrees = 0; // the run's extent
    double area = 0;       // m², between the wall's shape and the deformed wall
};

// The condition figures of one cross-section. Wall and deformation points make the
// diameters; sediment and debris never count as wall. Where no wall is seen (under
// sediment, outside a sector) the wall's own shape stands in. A figure the points
// cannot support has no value.
struct SectionFigures {
    SectionFailure failure = SectionFailure::None; // why the figures are empty
    int wallPoints = 0;                            // points with a profile range
    int inliers = 0;                               // wall and deformation points
    WallShape shape;
    std::optional<double> fitDiameter;  // m, the fitted ellipse's a + b; none for other shapes
    std::optional<double> meanDiameter; // m, through the registered centre
    std::optional<double> minDiameter;  // m
    std::optional<double> maxDiameter;  // m
    std::optional<double> ovality;      // %, 100 (mean - min) / mean
    std::optional<double> deflection;   // %, 100 (nominal - min) / nominal
    std::optional<double> area;         // m², open: inside the wall, above the sediment
    std::optional<double> areaPercent;  // % of the nominal shape's area
    std::optional<double> fillDepth;    // m, sediment surface above the wall shape's invert, square to it
    std::optional<double> capacityLoss; // %, 100 (1 - open area / nominal area)
    std::optional<double> sedimentArea; // m²
    // The sediment surface, y = sedimentLevel + sedimentSlope (x - shape.cx), when there is one.
    std::optional<double> sedimentLevel; // m
    double sedimentSlope = 0;
    std::optional<double> sedimentDeepestClock; // decimal hours, the wall's point deepest under it
    double sedimentClockFrom = 0;               // where the sediment surface meets the wall, clockwise
    double sedimentClockTo = 0;
    double sedimentArcDegrees = 0;          // wall under the sediment
    std::vector<Deformation> deformations;  // in clock order
    std::optional<double> maxDeformationMm; // the deepest run's depth (signed as there); 0 without one
    std::optional<double> deformationClock; // decimal hours
    double wallSeenDegrees = 0;             // degrees of wall (about the registered centre) with echoes
    // The widest arc without wall, deformation or sediment echoes, when wider than 10 degrees.
    std::optional<double> gapClockFrom, gapClockTo;
    double gapArcDegrees = 0;
};

// A cross-section's analysis: the figures, each point's class and, every tenth of an
// hour, the wall's departure from the nominal shape placed at the registered centre.
struct SectionAnalysis {
    static constexpr int kClockPositions = 120; // 0.1 h apart, index 0 at the crown
    SectionFigures figures;
    std::vector<PointClass> classes;                     // per input point
    std::array<float, kClockPositions> deviationMm = {}; // + outward; NaN where no wall was seen
};

// Measures sections against one nominal shape. Pure and reentrant: analyse() keeps
// no state between sections.
class SectionAnalyser {
public:
    explicit SectionAnalyser(const NominalShape& nominal);

    // Points are x, y of the XYZ conversion of echoes with a profile range.
    SectionAnalysis analyse(const std::vector<PlanePoint>& points) const;
    const NominalShape& nominal() const { return m_nominal; }

private:
    NominalShape m_nominal;
    PolarShape m_polar;
};

// Shoelace area of a closed polygon, m².
double polygonArea(const std::vector<PlanePoint>& polygon);
// The part of a closed polygon below the level y (a single half-plane clip).
std::vector<PlanePoint> polygonBelow(const std::vector<PlanePoint>& polygon, double y);
// The part below the line y = level + slope (x - x0).
std::vector<PlanePoint> polygonBelowLine(const std::vector<PlanePoint>& polygon, double x0, double level,
                                         double slope);
