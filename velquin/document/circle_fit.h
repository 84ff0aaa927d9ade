#pragma once

#include <vector>

// A point across the pipe section, metres, in the frame of the XYZ conversion
// (x to the right of the head, y up).
struct PlanePoint {
    double x = 0; // m
    double y = 0; // m
};

struct Circle {
    double cx = 0; // m
    double cy = 0; // m
    double r = 0;  // m
    bool valid = false;
};

// Algebraic circle fit of Taubin (1991), in Chernov's Newton formulation: nearly
// unbiased on arcs, with no iteration over the data. Uses the points whose mask entry
// is true (all points when mask is empty). Invalid with fewer than three points or
// collinear points.
Circle fitCircleTaubin(const std::vector<PlanePoint>& points, const std::vector<bool>& mask = {});

// The circle through three points; invalid when they are (nearly) collinear.
Circle circleThrough(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c);

// Robust circle fit for a pipe wall seen among debris echoes and sediment, which all
// lie inside the wall and pull a plain least-squares fit inwards:
//  1. seed: the best of a plain Taubin fit and of deterministic three-point samples
//     (RANSAC), scored by the number of points within 3 % of the radius;
//  2. trim: Taubin fit over the points within three robust standard deviations
//     (1.4826 x the median absolute residual, at least 1 % of the radius) of the
//     current circle, repeated until the set of points no longer changes.
// inliers (when given) receives the final set.
Circle fitCircleRobust(const std::vector<PlanePoint>& points, std::vector<bool>* inliers = nullptr);

// 1.4826 x the median of |values|: the standard deviation of normal residuals, not
// moved by a minority of outliers. 0 for no values.
double robustSigma(std::vector<double> values);
