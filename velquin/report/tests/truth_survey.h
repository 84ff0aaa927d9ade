#pragma once

// Surveys with known truth for the pipe report's accuracy tests. The 512-byte records
// are built here byte by byte from the file format, not by the program's or the
// simulator's record code, so a mistake shared by those cannot hide here.

#include <QString>

#include <vector>

namespace truth {

// The pipe as built, about its own centre; bearings clockwise from the crown.
struct Pipe {
    enum class Shape { Circle, Ellipse, HorseShoe };
    struct Dent {
        double depth;  // m, inward; negative: an outward bulge
        double clock;  // decimal hours of its deepest point
        double arcDeg; // width, a raised cosine over it
    };
    Shape shape = Shape::Circle;
    double width = 1.0;  // m, the circle's diameter
    double height = 1.0; // m
    double rollDeg = 0;  // the horse shoe turned clockwise by this (a head rolled the other way)
    double fill = 0;     // m of level sediment above the invert at the first record...
    double fillEnd = -1; // ...and at the last (a ramp); negative: the same as fill
    // The sediment surface's tilt across the pipe, degrees (+: rising to the right, as a
    // head rolled anticlockwise sees level sediment); fill is then measured square to it.
    double fillTiltDeg = 0;
    // An arc of wall that returns no echo (profile range 0), clockwise in decimal hours;
    // 12 hours or more: no echo at all.
    double blindFrom = 0, blindTo = 0;
    std::vector<Dent> dents;
    double dentsFrom = -1e9, dentsTo = 1e9; // m of chainage the dents lie within
    double debrisShare = 0;                 // of the echoes towards the lower quarter (4:30 to 7:30)
    double headX = 0.05;                    // m, head right of the pipe centre
    double headY = -0.03;                   // m, head above the pipe centre
    double noise = 0.002;                   // m, standard deviation of each range
    unsigned seed = 7;

    // Radius of the wall at a bearing (radians), dents included, m.
    double radius(double bearing) const;
    // Lowest point of the wall below the centre, m (negative).
    double invertY() const;
};

struct Plan {
    int turns = 6;               // whole turns, or sweeps when sectorDeg < 360
    double stepDeg = 0.6;        // head step, a multiple of 0.3
    double sectorDeg = 360;      // a sector centred on 6 o'clock when less
    double startDeg = 0;         // head angle of the first record, whole turns
    double chainageStart = 10;   // m, external distance of the first record
    double chainageStep = 0.001; // m per record
    // When given, the chainage runs from each of these to the next (m), evenly over the
    // records, backwards too, instead of chainageStart and chainageStep.
    std::vector<double> waypoints;
    int rangeCode = 20; // 2 m
};

// Writes the survey; false with the reason in error when the file cannot be written.
bool writeSurvey(const QString& path, const Pipe& pipe, const Plan& plan, QString* error);
// Fill (m) at a chainage of the survey.
double fillAt(const Pipe& pipe, const Plan& plan, double chainage);
// The chainage of a record (0-based), m.
double chainageOf(const Plan& plan, int record);
// Records the survey holds.
int recordCount(const Plan& plan);

// The figures of the as-built pipe at a fill, measured as the report defines them.
struct Figures {
    double mean = 0, min = 0, max = 0; // m, diameters through the centre
    double ovality = 0;                // %
    double deflection = 0;             // %
    double openArea = 0;               // m²
    double sedimentArea = 0;           // m²
    double capacityLoss = 0;           // %
};
Figures figuresOf(const Pipe& pipe, double fill, double nominalDiameter, double nominalArea);

} // namespace truth
