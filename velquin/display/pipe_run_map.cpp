/*
 * Keeps the surveyed run for the Pipe Run panel: each added section becomes a RunColumn, paints
 * its own pixel column of the departure map and the figure strip, and is fed to an ObservationLog.
 * When capacity is reached the older half of columns and pixels goes and the rest shifts left,
 * while section numbers stay consecutive so indexOfNumber works by subtraction. Observations come
 * from a closed copy of the log, cached until the next add or reset. clockText and observationLine
 * turn observations into one-line text.
 */
#include "display/pipe_run_map.h"

#include "display/deviation_colours.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kBackground = 0xff202020;
constexpr QRgb kWithinLimit = 0xff5a8f5a; // green-grey bar
constexpr QRgb kOverLimit = 0xffd03030;

// Clockwise from `from` to `to` (decimal hours) holds h.
bool clockWithin(double h, double from, double to)
{
    // Both sides are measured from `from` modulo 12: from 11 to 1 gives span 2; h = 12 gives 1,
    // inside, and h = 3 gives 4, outside.
    const double span = std::fmod(to - from + 24.0, 12.0);
    const double at = std::fmod(h - from + 24.0, 12.0);
    return at <= span;
}

int laneRow(const PipeRunMap::LaneScale& s, double value)
{
    // The top value maps to row 0 and the bottom to kLaneHeight - 1, clamped: in the Fill lane a
    // value at the limit gives t = 0.5 and row 20 (19.5 rounded).
    const double t = (s.top - value) / (s.top - s.bottom);
    return std::clamp(int(std::lround(t * (PipeRunMap::kLaneHeight - 1))), 0, PipeRunMap::kLaneHeight - 1);
}

} // namespace

// At least 16 columns are kept whatever capacity is asked for.
PipeRunMap::PipeRunMap(int capacity) : m_capacity(std::max(capacity, 16)), m_log(PipeLimits())
{
    reset(NominalShape());
}

void PipeRunMap::reset(const NominalShape& nominal, const PipeLimits& limits)
{
    m_nominal = nominal;
    m_limits = limits;
    // Twice and a half the deformation limit: a dent at the limit reads clearly, a deep one saturates.
    m_fullScaleMm = std::max(2.5 * limits.deformationLimitMm, 10.0);
    m_ovalityLimitLine = nominalOvality(nominal) + limits.ovalityLimit;
    m_columns.clear();
    m_log = ObservationLog(limits);
    m_observations.reset();
    m_added = 0;
    // -1 lets the first playback section in at any offset from 0 up.
    m_lastOffset = -1;
    // Made once and cleared after: a restart then touches no fresh memory.
    if (m_map.isNull()) {
        m_map = QImage(m_capacity, kRows, QImage::Format_RGB32);
        m_strip = QImage(m_capacity, kLanes * kLaneHeight, QImage::Format_RGB32);
    }
    m_map.fill(kBackground);
    m_strip.fill(kBackground);
}

bool PipeRunMap::add(MeasuredSection section, qint64 seekOffset)
{
    // A negative offset, as live sections pass, skips the ordering check entirely.
    if (seekOffset >= 0) {
        if (seekOffset <= m_lastOffset)
            return false;
        m_lastOffset = seekOffset;
    }
    // Halving happens before the new column is appended, so after the shift its pixel column is
    // still size() - 1.
    if (size() == m_capacity)
        dropOlderHalf();
    // Numbered by the map, so sections the map skipped do not break the observations' runs.
    section.number = ++m_added;
    m_log.add(section);
    m_observations.reset();

    RunColumn c;
    c.number = section.number;
    c.firstRecord = section.firstRecord;
    c.seekOffset = seekOffset;
    c.chainage = section.chainage;
    c.position = section.position();
    c.figures = std::move(section.figures);
    c.deviationMm = section.deviationMm;
    c.flags = section.flags();
    m_columns.push_back(std::move(c));
    paintColumn(size() - 1, m_columns.back());
    return true;
}

void PipeRunMap::paintColumn(int x, const RunColumn& c)
{
    const SectionFigures& f = c.figures;
    const bool sediment = f.sedimentArcDegrees > 0 && f.fillDepth && *f.fillDepth > 0;
    for (int row = 0; row < kRows; ++row) {
        // Row 0 is the crown, 12 o'clock; any other row r is r * 12 / kRows hours.
        const double hours = row == 0 ? 12.0 : row * 12.0 / kRows;
        QRgb colour;
        if (sediment && clockWithin(hours, f.sedimentClockFrom, f.sedimentClockTo))
            colour = deviation_colours::kSediment;
        else
            colour = deviation_colours::colourOf(double(c.deviationMm[std::size_t(row)]), m_fullScaleMm);
        reinterpret_cast<QRgb*>(m_map.scanLine(row))[x] = colour;
    }

    // The column is cleared across all lanes first, so a lane whose figure is missing shows
    // background.
    for (int y = 0; y < m_strip.height(); ++y)
        reinterpret_cast<QRgb*>(m_strip.scanLine(y))[x] = kBackground;
    const auto bar = [this, x](Lane lane, double from, double to, QRgb colour) {
        const LaneScale s = laneScale(lane);
        int a = laneRow(s, from), b = laneRow(s, to);
        // Swapped so a bar fills the same rows whether the value lies above or below its starting
        // point.
        if (a > b)
            std::swap(a, b);
        for (int y = a; y <= b; ++y)
            reinterpret_cast<QRgb*>(m_strip.scanLine(lane * kLaneHeight + y))[x] = colour;
    };
    const double nominalDiameter = m_nominal.nominalDiameter();
    // The bar runs from nominal to measured and is coloured as a radial departure: nominal 1.0 and
    // minimum 0.96 give 1000 * -0.04 / 2 = -20, an inward colour.
    if (f.minDiameter)
        bar(MinDiameter, nominalDiameter, *f.minDiameter,
            deviation_colours::colourOf(1000 * (*f.minDiameter - nominalDiameter) / 2, m_fullScaleMm));
    if (f.ovality)
        bar(Ovality, 0, *f.ovality, *f.ovality > m_ovalityLimitLine ? kOverLimit : kWithinLimit);
    if (f.fillDepth)
        bar(Fill, 0, *f.fillDepth,
            *f.fillDepth > m_limits.fillLimit ? kOverLimit : deviation_colours::kSediment);
}

void PipeRunMap::dropOlderHalf()
{
    // Keeps the newer half: with 4096 columns the first 2048 go, column 2048 becomes pixel 0, and
    // the freed right side is background.
    const int keep = size() / 2;
    const int from = size() - keep;
    m_columns.erase(m_columns.begin(), m_columns.begin() + from);
    const auto shifted = [this, from](QImage& image) {
        QImage moved(m_capacity, image.height(), image.format());
        moved.fill(kBackground);
        for (int y = 0; y < image.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)) + from, m_capacity - from,
                        reinterpret_cast<QRgb*>(moved.scanLine(y)));
        image = std::move(moved);
    };
    shifted(m_map);
    shifted(m_strip);
}

PipeRunMap::LaneScale PipeRunMap::laneScale(Lane lane) const
{
    LaneScale s;
    switch (lane) {
    case MinDiameter: {
        const double d = m_nominal.nominalDiameter();
        s.top = 1.05 * d;
        s.bottom = 0.85 * d;
        s.reference = d;
        break;
    }
    case Ovality:
        // The ovality lane's top is twice the limit line, and never below 1.
        s.top = 2 * std::max(m_ovalityLimitLine, 0.5);
        s.bottom = 0;
        s.limit = m_ovalityLimitLine;
        break;
    case Fill:
    // kLanes is no real lane and takes the fill scale.
    case kLanes:
        s.top = 2 * m_limits.fillLimit;
        s.bottom = 0;
        s.limit = m_limits.fillLimit;
        break;
    }
    return s;
}

int PipeRunMap::indexOfNumber(int number) const
{
    if (m_columns.empty())
        return -1;
    // Relies on consecutive numbers: with the front column numbered 2049, number 2050 is index 1.
    const int index = number - m_columns.front().number;
    return index >= 0 && index < size() ? index : -1;
}

int PipeRunMap::indexAtOffset(qint64 offset) const
{
    // Finds the first column past the offset and steps back one: offsets 100, 250, 400 and offset
    // 300 give index 1.
    const auto after = std::upper_bound(m_columns.begin(), m_columns.end(), offset,
                                        [](qint64 o, const RunColumn& c) { return o < c.seekOffset; });
    if (after == m_columns.begin())
        return -1;
    return int(after - m_columns.begin()) - 1;
}

const std::vector<Observation>& PipeRunMap::observations() const
{
    if (!m_observations) {
        // The log keeps the defects still open to itself; a copy closed now shows them too.
        ObservationLog copy = m_log;
        copy.finish();
        m_observations = copy.observations();
    }
    return *m_observations;
}

QString clockText(double hours)
{
    // Hours become a count of 5-minute steps: 0.5 h gives 6 steps, 30 minutes, raised to 12:30;
    // 11.99 h rounds to 144 steps, 720 minutes, wrapped to 0 and shown as 12:00.
    int minutes = int(std::lround(std::fmod(hours, 12.0) * 12)) * 5;
    minutes %= 12 * 60;
    if (minutes < 60)
        minutes += 12 * 60;
    return QString::asprintf("%d:%02d", minutes / 60, minutes % 60);
}

QString observationLine(const Observation& o, const PipeRunMap& map)
{
    QString where;
    if (o.chainageStart) {
        where = QString::asprintf("%.1f m", *o.chainageStart);
    } else {
        // Without chainage, the first record of the observation's first section is shown while
        // that column is kept, else the section number.
        const int index = map.indexOfNumber(o.firstSection);
        where = index >= 0 ? QStringLiteral("record %1").arg(map.column(index).firstRecord)
                           : QStringLiteral("section %1").arg(o.firstSection);
    }
    // The clock shown is the middle of the arc: from 11 to 1 gives span 2 and 12:00.
    const double span = std::fmod(o.clockTo - o.clockFrom + 24.0, 12.0);
    const QString clock = clockText(o.clockFrom + span / 2);
    const QString over = QString::asprintf(" over %.0f\u00b0", o.arcDegrees);
    // A missing depth prints as 0 mm.
    const auto depth = [&o] { return QString::asprintf(" %.0f mm", o.maxDepthMm.value_or(0.0)); };
    QString what;
    switch (o.type) {
    case Observation::Type::DeformationIn: what = QStringLiteral("dent") + depth() + over; break;
    case Observation::Type::DeformationOut: what = QStringLiteral("bulge") + depth() + over; break;
    case Observation::Type::Sediment: what = QStringLiteral("sediment") + depth() + over; break;
    case Observation::Type::CoverageGap: what = QStringLiteral("no wall seen") + over; break;
    }
    return where + QStringLiteral(", ") + clock + QStringLiteral(", ") + what;
}
