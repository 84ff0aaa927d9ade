#pragma once

#include "display/measured_sections.h"
#include "document/nominal_shape.h"
#include "document/pipe_observations.h"

#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// One measured section as the run map keeps it: where it lies, its figures and the wall's
// departures; the point cloud is left behind.
struct RunColumn {
    int number = 0; // 1-based in the order the map received it
    long long firstRecord = 0;
    qint64 seekOffset = -1; // byte offset of its first record in the played file; -1 live
    std::optional<double> chainage;
    double position = 0; // chainage, else the first record
    SectionFigures figures;
    std::array<float, SectionAnalysis::kClockPositions> deviationMm = {};
    QString flags;
};

// The pipe run as it is surveyed, for the Pipe Run panel: measured sections in the order they
// complete, the observations joined along them, and two pictures kept up to date one column
// per section (the unrolled departure map, clock position down from the crown, and the strip
// of figures along the run). Adding a section paints only its own column. Widget-free.
class PipeRunMap {
public:
    static constexpr int kRows = SectionAnalysis::kClockPositions; // 0.1 h each, row 0 at the crown
    static constexpr int kLaneHeight = 40;                         // strip pixels per figure
    enum Lane { MinDiameter = 0, Ovality = 1, Fill = 2, kLanes = 3 };

    // capacity: columns kept; when full the older half goes.
    explicit PipeRunMap(int capacity = 4096);

    // A new run against this shape: no columns, no observations.
    void reset(const NominalShape& nominal, const PipeLimits& limits = PipeLimits());
    // Adds a finished section. In playback a section at or before the last one on the map
    // (the file wrapped, the operator sought back) is already there: false, nothing changes.
    bool add(MeasuredSection section, qint64 seekOffset = -1);

    int size() const { return int(m_columns.size()); }
    const RunColumn& column(int index) const { return m_columns[std::size_t(index)]; }
    // Index of the column with this section number; -1 when it is not kept.
    int indexOfNumber(int number) const;
    // Index of the column holding the record at this byte offset of the played file; -1 if none.
    int indexAtOffset(qint64 offset) const;

    // Column i of the kept ones is pixel column i; rows per kRows or the lanes.
    const QImage& map() const { return m_map; }
    const QImage& strip() const { return m_strip; }

    // Finished and still open, in the order they began. Valid until the next add or reset.
    const std::vector<Observation>& observations() const;

    const NominalShape& nominal() const { return m_nominal; }
    const PipeLimits& limits() const { return m_limits; }
    double fullScaleMm() const { return m_fullScaleMm; }
    // The lanes' scales: value at the lane's top and bottom, and where its limit lies.
    struct LaneScale {
        double top = 1, bottom = 0;
        std::optional<double> limit;
        std::optional<double> reference; // the nominal diameter
    };
    LaneScale laneScale(Lane lane) const;

private:
    void paintColumn(int x, const RunColumn& column);
    void dropOlderHalf();

    int m_capacity;
    NominalShape m_nominal;
    PipeLimits m_limits;
    double m_fullScaleMm = 50;
    double m_ovalityLimitLine = 5; // %, the nominal shape's own ovality plus the limit
    std::vector<RunColumn> m_columns;
    ObservationLog m_log;
    // Closing a copy of the log is worth doing once per section, not once per paint.
    mutable std::optional<std::vector<Observation>> m_observations;
    int m_added = 0;
    qint64 m_lastOffset = -1;
    QImage m_map;
    QImage m_strip;
};

// "14.2 m, 2:00, dent 58 mm over 35°"; without chainage the first record stands in.
QString observationLine(const Observation& observation, const PipeRunMap& map);
// "2:00": decimal hours as a clock face, to the nearest 5 minutes, 12 for the crown.
QString clockText(double hours);
