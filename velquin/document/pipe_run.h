#pragma once

#include "document/nominal_shape.h"
#include "document/pipe_figures.h"
#include "document/pipe_sections.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Limits a section is flagged against; observations start where these are passed.
struct PipeLimits {
    double ovalityLimit = 5;        // %, above the nominal shape's own ovality
    double fillLimit = 0.1;         // m of fill depth
    double deformationLimitMm = 20; // mm of departure, inward or outward
    double sedimentLimit = 0.02;    // m of fill depth that is an observation
    double minCoverage = 300;       // degrees scanned; less is flagged
    double gapLimitDeg = 30;        // degrees of unseen wall that is a coverage gap
    double deflectionLimit = 5;     // % of deflection flagged above
    // The deformation limit as a share of the nominal diameter (%), instead of millimetres.
    std::optional<double> deformationLimitPct;
    // A fitted size this far (%) from the nominal is flagged: a wrong pipe size set.
    double nominalMismatchPct = 10;

    // mm, the deformation limit for a pipe of this nominal diameter (m).
    double deformationMm(double nominalDiameter) const
    {
        return deformationLimitPct ? *deformationLimitPct / 100 * nominalDiameter * 1000 : deformationLimitMm;
    }
};

// One echo of a measured section, as the point cloud and the pictures take it.
struct ClassifiedPoint {
    float x = 0;          // m, as in the XYZ conversion
    float y = 0;          // m
    float z = 0;          // m, external distance
    bool zValid = false;  // the record carried an external distance
    long long record = 0; // 1-based record that produced the point
    PointClass kind = PointClass::Wall;
};

// A finished cross-section, handed on by value: whoever takes it (the report, a
// live panel) owns it and needs nothing else of the run.
struct MeasuredSection {
    int number = 0; // 1-based along the run, partial end sections not counted
    long long firstRecord = 0;
    long long lastRecord = 0;
    QString date;                      // time stamp texts of the first record
    QString time;                      // "hh:mm:ss.mmm"
    std::optional<double> chainage;    // m, external distance of the first record
    std::optional<double> chainageEnd; // m, of the last record
    int points = 0;                    // records in the section
    double coverage = 0;               // degrees of head angle swept
    SectionFigures figures;
    // Wall departure from the nominal shape (mm, + outward), every 0.1 h from the
    // crown; NaN where no wall was seen.
    std::array<float, SectionAnalysis::kClockPositions> deviationMm = {};
    std::vector<ClassifiedPoint> cloud; // echoes with a profile range, classified
    bool ovalityFlag = false;
    bool fillFlag = false;
    bool coverageFlag = false;
    bool deformationFlag = false;
    bool modelledFlag = false; // figures rest on the wall's shape across a coverage gap
    bool deflectionFlag = false;
    bool nominalMismatchFlag = false; // mean diameter over 10 % from the nominal shape's

    // "ovality fill coverage deformation modelled deflection nominal_mismatch", those set.
    QString flags() const;
    // Where the section lies along the run: its chainage, else its first record.
    double position() const { return chainage ? *chainage : double(firstRecord); }
};

// A survey's profile points in, measured sections out, one at a time: the run holds
// only the section being filled (memory does not grow with the survey). A partial
// turn or sweep (shorter than 90 % of a whole one) at either end of the run or between
// skipped positions is no section, nor is any part of a run without a whole one: it is
// dropped and said so through the note sink.
class PipeRun {
public:
    using Sink = std::function<void(MeasuredSection&&)>;
    using NoteSink = std::function<void(const QString&)>;

    PipeRun(const NominalShape& nominal, const PipeLimits& limits, Sink sink, NoteSink notes = {});
    PipeRun(const PipeRun&) = delete;
    PipeRun& operator=(const PipeRun&) = delete;

    void add(const SectionPoint& point);
    // Ends the run: the section still open is judged as the trailing one.
    void finish();

    const NominalShape& nominal() const { return m_analyser.nominal(); }
    const PipeLimits& limits() const { return m_limits; }

private:
    void closed(PipeSection&& section);
    void deliver(PipeSection&& section);
    void drop(const PipeSection& section, const char* which);

    SectionAnalyser m_analyser;
    PipeLimits m_limits;
    double m_nominalOvality = 0; // %, of the nominal shape itself
    Sink m_sink;
    NoteSink m_notes;
    SectionSplitter m_splitter;
    std::vector<PipeSection> m_leading; // partial sections before the first whole one
    double m_wholeCoverage = 0;         // degrees of the first whole section; 0 = none yet
    bool m_finishing = false;
    int m_emitted = 0;
};

// Measures one section's points (used by the run and by the live read-out).
MeasuredSection measureSection(const SectionAnalyser& analyser, const PipeLimits& limits,
                               double nominalOvality, const PipeSection& section);
// Mean diameter (m) of a nominal shape through its own centre.
double nominalMeanDiameter(const NominalShape& nominal);
// Ovality (%) of a nominal shape through its own centre: 0 for a circle.
double nominalOvality(const NominalShape& nominal);
