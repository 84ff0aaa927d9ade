#pragma once

#include <QString>

#include <functional>
#include <vector>

// One profile point of a survey: exactly the coordinates of the XYZ conversion.
struct SectionPoint {
    float x = 0;          // m, right of the head
    float y = 0;          // m, up
    float z = 0;          // m, external distance (chainage)
    bool zValid = false;  // the record carried a valid external distance
    bool hasRange = true; // false: the head reported no wall (profile range 0)
    double angle = 0;     // degrees, as handed over (may lie past 360)
    long long record = 0; // 1-based record (or shot) that produced the point
    QString date;         // time stamp texts of that record (empty live)
    QString time;         // "hh:mm:ss.mmm"
};

// The points of one cross-section.
struct PipeSection {
    int number = 0; // 1-based, in the order of the run
    std::vector<SectionPoint> points;
    double coverage = 0;   // degrees of head angle swept, at most 360
    bool complete = false; // a whole turn, or a whole sweep between two reversals
};

// Groups a stream of profile points into cross-sections by the head angle the points
// carry: a section ends after one full turn (continuous scanning) or where the head
// reverses (sector scanning, or the operator's Reverse). The step direction bit the
// head reports is the sign of these same angle steps; taking it from the points keeps
// the two-shot lag between a record and its profile point out of the grouping.
// A jump of more than 45 degrees between two points (a seek, a gap in the file) ends
// the section as well. Pure; sections are handed out as soon as they close.
class SectionSplitter {
public:
    using Sink = std::function<void(PipeSection&&)>;

    explicit SectionSplitter(Sink sink) : m_sink(std::move(sink)) {}

    void add(const SectionPoint& point);
    // Hands out the section still open (partial unless it happens to be whole).
    void finish();

private:
    void close(bool complete, bool nextStartsAtBoundary);

    Sink m_sink;
    PipeSection m_open;
    bool m_startedAtBoundary = false; // a section opened by a reversal or a turn
    double m_lastAngle = 0;           // degrees, 0..360
    double m_travel = 0;              // degrees, signed, since the section's first point
    double m_lastStep = 0;            // degrees, the last non-zero step
    int m_direction = 0;              // +1, -1, 0 = not known yet
    int m_sections = 0;
};

// Angle in 0..360.
double normalisedDegrees(double degrees);
