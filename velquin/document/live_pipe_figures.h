#pragma once

#include "document/nominal_shape.h"
#include "document/pipe_figures.h"
#include "document/pipe_run.h"
#include "document/pipe_sections.h"
#include "document/profile_point.h"

#include <QString>

#include <memory>
#include <optional>

struct XyzPoint;

// The figures of the last complete cross-section while the sonar runs or plays back,
// for the view's read-out. Fed with every painted shot's profile point on the
// user-interface thread; the figures of a section are computed once, when it closes,
// by the same measurement as the pipe report.
class LivePipeFigures {
public:
    LivePipeFigures();
    LivePipeFigures(const LivePipeFigures&) = delete;
    LivePipeFigures& operator=(const LivePipeFigures&) = delete;

    void add(const ProfilePoint& point, const XyzPoint& xyz, const NominalShape& nominal);
    // Forgets the open section and the last figures (a new file, the read-out switched on).
    void reset();

    const std::optional<SectionFigures>& last() const { return m_last; }

private:
    void closed(PipeSection&& section);

    SectionSplitter m_splitter;
    NominalShape m_nominal;
    std::unique_ptr<SectionAnalyser> m_analyser; // for m_nominal, rebuilt when it changes
    double m_nominalOvality = 0;
    std::optional<SectionFigures> m_last;
};

// Why a section has no figures, in the operator's words (the read-out, the report's
// note column and its PDF): "no wall near the set pipe size (1.0 m): check the nominal
// diameter"; empty for SectionFailure::None.
QString sectionFailureText(SectionFailure failure, const NominalShape& nominal);

// The read-out line: mean and min diameter, ovality, fill depth and capacity loss,
// lengths in the display unit (Units: 0 metres, 1 feet, 2 inches).
QString pipeFiguresReadout(const std::optional<SectionFigures>& figures, int units,
                           const NominalShape& nominal = NominalShape());

// The "[Pipe Figures]" section of the settings file: whether the read-out is shown.
bool loadShowPipeFigures(const QString& iniPath);
bool saveShowPipeFigures(const QString& iniPath, bool show);
