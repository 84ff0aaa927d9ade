#pragma once

#include "document/pipe_run.h"

#include <QByteArray>

#include <optional>
#include <vector>

// One continuous defect along the run: the same kind in consecutive sections at
// overlapping clock positions.
struct Observation {
    enum class Type { DeformationIn, DeformationOut, Sediment, CoverageGap };

    int number = 0; // 1-based, in the order the defects begin
    Type type = Type::Sediment;
    int firstSection = 0;
    int lastSection = 0;
    std::optional<double> chainageStart; // m
    std::optional<double> chainageEnd;   // m
    double clockFrom = 0;                // decimal hours, clockwise from here...
    double clockTo = 0;                  // ...to here
    std::optional<double> maxDepthMm;    // deepest dent or bulge, deepest fill; none for a gap
    double arcDegrees = 0;               // widest extent round the wall
    std::optional<double> area;          // m², largest cross-section area taken; none for a gap
    // Where it is deepest: the section's chainage (m) and the clock position; none for a gap.
    std::optional<double> deepestChainage;
    std::optional<double> deepestClock;
};

// Follows measured sections along the run and joins their defects into observations.
// Holds only the observations still open besides the finished rows.
class ObservationLog {
public:
    explicit ObservationLog(const PipeLimits& limits) : m_limits(limits) {}

    void add(const MeasuredSection& section);
    // Closes what is still open and joins the rows of one defect passed again where the
    // chainage went back; the rows are then in the order the defects began, each with its
    // chainage running forward.
    void finish();
    const std::vector<Observation>& observations() const { return m_done; }

private:
    void mergeAlongChainage();

    struct Open {
        Observation row;
        double from = 0, span = 0;           // radians, clockwise, of the last section's extent
        double unionFrom = 0, unionSpan = 0; // radians, over all its sections
        Observation finished() const;
    };
    PipeLimits m_limits;
    std::vector<Open> m_open;
    std::vector<Observation> m_done;
    int m_next = 0;
};

const char* observationTypeName(Observation::Type type);
extern const char* const kObservationsCsvHeader;
QByteArray observationCsvRow(const Observation& observation);
