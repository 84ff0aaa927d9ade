#pragma once

#include "document/nominal_shape.h"
#include "document/pipe_figures.h"
#include "document/pipe_observations.h"
#include "document/pipe_run.h"
#include "document/pipe_sections.h"
#include "document/sonar_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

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
    PipeLimits limits;
    // Sees every measured section with its points before the run drops them.
    std::function<void(const MeasuredSection&)> sectionTap;
};

// The head's settings as a record stores them: the first record's, then each change.
struct HeadSettings {
    long long record = 0;           // from 1
    std::optional<double> chainage; // m, the external distance of that record
    double rangeM = 0;
    int gainDb = 0;
    int pulseUs = 0;
    double speedOfSound = 0; // m/s
    bool sameAs(const HeadSettings& other) const
    {
        return rangeM == other.rangeM && gainDb == other.gainDb && pulseUs == other.pulseUs &&
               speedOfSound == other.speedOfSound;
    }
};

// One cross-section's row of the report (its point cloud is not kept).
using SectionResult = MeasuredSection;

struct PipeReport {
    bool ok = false;
    QString error; // "path: message" when not ok
    NominalShape nominal;
    PipeLimits limits;
    // %, the nominal shape's own ovality; the sections' ovality is their change from it.
    double nominalOvality = 0;
    bool haveChainage = false; // some section has a chainage
    long long records = 0;
    std::vector<SectionResult> sections;
    std::vector<Observation> observations;
    QList<qint64> skipped; // offsets of damaged or truncated records
    QStringList notes;     // partial end sections dropped, skipped records
    // What the client must read before the figures (a pipe size that does not match the
    // nominal): on standard error and on the PDF's first page.
    QStringList warnings;
    std::vector<double> chainageReversals;  // m, where the chainage turned back
    std::vector<HeadSettings> headSettings; // the first record's, then each change (the first few)
    long long headSettingChanges = 0;       // all changes, listed or not
    // Sections kept whole (with their points) for the pictures.
    std::optional<MeasuredSection> worstOvality;
    std::optional<MeasuredSection> deepestFill;
    QString csvPath, observationsPath, plyPath, profilePicture, worstPicture;

    QString summary() const;
};

// Reads the file (the reader rules of the XYZ converter: a damaged record is skipped,
// never read past), measures its cross-sections one at a time as they close (memory
// does not grow with the survey) and writes sections.csv, observations.csv and
// points.ply into the output folder through save files, so an output is either
// complete or not there. No widgets: safe on a worker thread. progress (when set)
// gets 0..1 now and then; cancel (when set) stops the run, which then fails with
// "cancelled".
PipeReport runPipeReport(const PipeReportRequest& request, const std::function<void(double)>& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

// An observation in the style of the visual inspection coding of sewers: a main code and its
// quantification where one applies (deformation: change of the smallest dimension, settled
// deposits: reduction of the cross-section, both in percent of the nominal); empty otherwise.
// The characterisations are not determined: the sonar cannot tell fine from coarse deposits.
struct ObservationCode {
    QString code;
    std::optional<double> quantification;
    QString unit;
};
ObservationCode observationCode(const Observation& observation, const NominalShape& nominal);
// The columns observations.csv appends to each observation's own.
extern const char* const kObservationCodeColumns;
QByteArray observationCodeCsv(const Observation& observation, const NominalShape& nominal);

// The CSV header line, without the line end.
extern const char* const kSectionsCsvHeader;
// The CSV row of a section, without the line end.
QByteArray sectionCsvRow(const SectionResult& section, const NominalShape& nominal);
