#pragma once

#include "document/pipe_observations.h"
#include "document/pipe_run.h"

#include <QString>

#include <vector>

class QImage;
class QPainter;
class QRectF;
struct PipeReport;

// What the client's report says about the survey besides its figures.
struct ReportPdfInfo {
    QString asset;      // pipe or manhole-to-manhole reference; may be empty
    QString run;        // survey run name; may be empty
    QString direction;  // "upstream", "downstream" or empty
    QString program;    // name and version for the page footers
    QString surveyPath; // the survey file
    // Who, where and what, for the cover's survey header; each may be empty.
    QString client, contractor, operatorName, startNode, finishNode, location, material, yearBuilt, note;
    QString chainageReference =
        QStringLiteral("external distance of the orientation sensor, 0 at the start node");
    double sectionEvery = 10; // m between the drawn sections (every 10th section without chainage)
};

// Keeps, while the run goes, the few sections the report draws with their points: the
// worst of each stretch where a defect is followed (one per observation and usually
// fewer) and one every ReportPdfInfo::sectionEvery metres. Everything else of a section
// is dropped by the run, so memory grows with the defects, not with the survey.
class DrawnSections {
public:
    // At most maxSpaced spaced sections (0: no limit): past it, the spacing doubles, so a long
    // run's report keeps to a few pages of them.
    static constexpr int kDefaultMaxSpaced = 96;
    DrawnSections(const PipeLimits& limits, double sectionEvery, int maxSpaced = kDefaultMaxSpaced);

    void add(const MeasuredSection& section);
    void finish();

    struct Kept {
        MeasuredSection section;
        int type = -1;       // Observation::Type of its stretch; -1 for a spaced section
        double severity = 0; // mm of dent, bulge or fill; degrees of gap
    };
    // In the order they were kept; a section kept twice appears twice.
    const std::vector<Kept>& kept() const { return m_kept; }
    // The kept section showing an observation at its worst; nullptr when none is.
    const MeasuredSection* worstOf(const Observation& observation) const;

private:
    void thinSpaced();

    static constexpr int kTypes = 4;
    PipeLimits m_limits;
    double m_every;
    int m_maxSpaced;
    int m_spaced = 0;                   // spaced sections kept
    int m_stride = 10;                  // sections between spaced ones, without chainage
    std::optional<double> m_lastSpaced; // m, chainage of the last spaced section
    int m_sinceSpaced = -1;             // sections since the last spaced one, without chainage
    bool m_open[kTypes] = {};
    Kept m_best[kTypes];
    std::vector<Kept> m_kept;
};

// Writes report.pdf, deviation-map.png and, as pictures of its pages, profile.png (the run's
// charts) and worst.png (the worst sections of the observations, else the first drawn one)
// into the report's output folder through save files. Needs a QApplication (Qt Charts) and runs on its
// thread. False with "path: reason" in *error when a file cannot be written.
bool writeReportPdf(const PipeReport& report, const DrawnSections& drawn, const ReportPdfInfo& info,
                    QString* pdfPath, QString* error);

// The pages' pieces, also drawn into the PNG pictures. Lengths are in the painter's
// units; u is one typographic point in them.
void paintAlongRun(QPainter& painter, const QRectF& area, const PipeReport& report, double u);
void paintDeviationMap(QPainter& painter, const QRectF& area, const PipeReport& report, double u);
// A section to scale (one length per metre on both axes) in the square's centre, with its
// clock face, nominal shape, classes, sediment and minimum chord; labels when u > 0.
void paintSection(QPainter& painter, const QRectF& square, const MeasuredSection& section,
                  const PipeReport& report, double u);
// The figures of a section, a line each.
QString sectionFigureText(const MeasuredSection& section, const PipeReport& report);
