#pragma once

#include "document/nominal_shape.h"
#include "document/pipe_figures.h"
#include "document/pipe_sections.h"
#include "document/sonar_settings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// What one pipe report is asked to do.
struct PipeReportRequest {
    QString input;                         // sonar data file
    QString outDir;                        // created when missing
    QString iniPath;                       // settings file: nominal shape and the XYZ settings
    std::optional<SonarSettings> settings; // used instead of the file when set
    // Overrides of the settings' nominal shape.
    std::optional<NominalShape::Kind> shape;
    std::optional<double> nominalDiameter; // m
    std::optional<double> width;           // m
    std::optional<double> height;          // m
    double ovalityLimit = 5;               // %
    double fillLimit = 0.1;                // m
};

// One cross-section's row of the report.
struct SectionResult {
    int number = 0;
    long long firstRecord = 0;
    long long lastRecord = 0;
    QString date;
    QString time;
    std::optional<double> chainage; // m, external distance of the first record
    int points = 0;                 // records in the section
    double coverage = 0;            // degrees
    SectionFigures figures;
    bool ovalityFlag = false;
    bool fillFlag = false;
    bool coverageFlag = false;

    QString flags() const;
    // Where the section lies along the run: its chainage, else its first record.
    double position() const { return chainage ? *chainage : double(firstRecord); }
};

// A section kept whole for the pictures.
struct SectionDetail {
    SectionResult result;
    std::vector<PlanePoint> points; // wall points
    std::vector<bool> wall;         // per point: counted as pipe wall
};

struct PipeReport {
    bool ok = false;
    QString error; // "path: message" when not ok
    NominalShape nominal;
    double ovalityLimit = 5;
    double fillLimit = 0.1;
    bool haveChainage = false; // some section has a chainage
    long long records = 0;
    std::vector<SectionResult> sections;
    std::optional<SectionDetail> worstOvality;
    std::optional<SectionDetail> deepestFill;
    QString csvPath, plyPath, profilePicture, worstPicture;

    QString summary() const;
};

// Reads the file (the reader rules of the XYZ converter: a damaged record is never
// read past), groups the profile points into cross-sections, computes their figures
// and writes sections.csv and points.ply into the output folder through save files,
// so an output is either complete or not there. No widgets: safe on a worker thread.
// progress (when set) gets 0..1 now and then; cancel (when set) stops the run, which
// then fails with "cancelled".
PipeReport runPipeReport(const PipeReportRequest& request, const std::function<void(double)>& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

// The CSV header line, without the line end.
extern const char* const kSectionsCsvHeader;
// The CSV row of a section, without the line end.
QByteArray sectionCsvRow(const SectionResult& section);
