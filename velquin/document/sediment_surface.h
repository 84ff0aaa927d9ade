#pragma once

#include "document/circle_fit.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// A deposit's surface across a cross-section: a straight line, y = level + slope (x - x0).
// A level deposit seen by a head rolled a few degrees is tilted by that roll; sediment
// rising along the run tilts a little within a turn.
struct SedimentLine {
    double x0 = 0;           // m, where level is given (the wall shape's centre)
    double level = 0;        // m, y of the surface at x0
    double slope = 0;        // dy/dx
    double rightBearing = 0; // rad clockwise from the crown, where it meets the wall's shape right...
    double leftBearing = 0;  // ...and left
    std::vector<std::size_t> members; // indices of the echoes on it

    double y(double x) const { return level + slope * (x - x0); }
};

// What the search needs of the section: its echoes, their departures from the wall's
// shape (m, + outward), which lie on the wall band, and the shape's radius by bearing.
struct SedimentSearch {
    const std::vector<PlanePoint>* points = nullptr;
    const std::vector<double>* residual = nullptr;
    const std::vector<bool>* onWall = nullptr;
    double cx = 0, cy = 0;                // m, the wall shape's centre
    double wallBand = 0;                  // m
    std::function<double(double)> radius; // m, of the wall's shape at a bearing
};

// The deposit's surface, when the echoes show one: fitted by consensus (pairs of low
// echoes inside the wall, tilted at most 10 degrees, scored by the echoes within the
// wall band of the line, then refined by least squares), then accepted only when
//  - it meets the wall's shape on both sides of the invert,
//  - its echoes cover at least half the chord between those points and reach to within
//    a few centimetres of both,
//  - it is straight (a parabola through its echoes sags less than the band), and
//  - no more than a few wall echoes are seen under it.
// A dent at the invert fails the last three: it meets the wall tangentially, in a curve.
std::optional<SedimentLine> findSediment(const SedimentSearch& search);
