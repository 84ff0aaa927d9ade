#pragma once

#include "document/circle_fit.h"
#include "document/nominal_shape.h"

#include <optional>
#include <vector>

// The condition figures of one cross-section. A figure the points cannot support
// (too few points, no opposite wall, no points near the invert) has no value.
struct SectionFigures {
    int wallPoints = 0;                 // points with a profile range
    int inliers = 0;                    // wall points the fit and the diameters use
    Circle circle;                      // robust best-fit circle
    std::optional<double> fitDiameter;  // m
    std::optional<double> meanDiameter; // m, through the fitted centre
    std::optional<double> minDiameter;  // m
    std::optional<double> maxDiameter;  // m
    std::optional<double> ovality;      // %, 100 (mean - min) / mean
    std::optional<double> deflection;   // %, 100 (nominal - min) / nominal
    std::optional<double> area;         // m², profile polygon
    std::optional<double> areaPercent;  // % of the nominal shape's area
    std::optional<double> fillDepth;    // m above the invert
};

// Figures of one section from its wall points (x, y of the XYZ conversion, profile
// range not 0), against the nominal shape. `wall` (when given) receives, per point,
// whether it counted as pipe wall.
SectionFigures computeSectionFigures(const std::vector<PlanePoint>& points, const NominalShape& nominal,
                                     std::vector<bool>* wall = nullptr);

// Area of the polygon through the points taken in the order of their bearing about
// the centre (m²); empty when a gap of more than maxGapDegrees leaves it open.
std::optional<double> profileArea(const std::vector<PlanePoint>& points, double cx, double cy,
                                  double maxGapDegrees = 30);
