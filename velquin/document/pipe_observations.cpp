/*
 * Turns each measured section's figures into observations that run along the pipe. Deformation
 * runs, sediment and coverage gaps become clockwise arc pieces. add() joins each piece to an open
 * observation of the same type, continued from the previous section, when the arcs overlap within
 * the slack, and closes open observations that get no piece. finish() must come once after the
 * last add(): it closes the rest, orders them by number and merges rows that the run passed twice.
 * observationCsvRow() writes one row in the header's column order.
 */
#include "document/pipe_observations.h"

#include <QList>

#include <algorithm>
#include <cmath>

// The column order here must match the field order built in observationCsvRow().
const char* const kObservationsCsvHeader = "observation,type,first_section,last_section,chainage_start_m,"
                                           "chainage_end_m,clock_from,clock_to,max_depth_mm,arc_deg,area_m2,"
                                           "deepest_chainage_m,deepest_clock";

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHour = kPi / 6; // radians
// Defects of consecutive sections are one when their extents come this close.
constexpr double kJoinSlack = 0.5 * kHour;

// Maps decimal hours to a bearing with 12 at the crown as 0: 3.0 gives pi/2, 12.0 gives 0.
double bearingOfClock(double hours)
{
    return std::fmod(hours, 12.0) * kHour;
}

// Brings any angle into [0, 2 pi): -0.5 becomes 2 pi - 0.5.
double wrapped(double a)
{
    return a - std::floor(a / (2 * kPi)) * 2 * kPi;
}

// One section's defect as an arc, before it is joined to an observation.
struct Piece {
    Observation::Type type;
    double from, span; // radians clockwise
    // mm, always positive, the sign being carried by the type; none for coverage gaps.
    std::optional<double> depthMm;
    std::optional<double> area;
    bool weak;                          // under the limit: carries on an observation, never starts one
    std::optional<double> deepestClock; // decimal hours
};

// A defect that has passed its limit is followed down to this share of it, so a dent
// near the limit does not break into pieces with the noise of its depth.
constexpr double kFollowShare = 0.5;

// True when b starts within a's arc widened by the slack on both ends, or a within b's. With a
// from 0 h spanning 1 h: b at 1.3 h gives ab = 1.8 h, within 2 h, so true; b at 1.6 h gives 2.1 h,
// so false unless b's own arc reaches a.
bool overlaps(double aFrom, double aSpan, double bFrom, double bSpan)
{
    // Either start lies within the other arc, widened by the slack.
    const double ab = wrapped(bFrom - aFrom + kJoinSlack);
    const double ba = wrapped(aFrom - bFrom + kJoinSlack);
    return ab <= aSpan + 2 * kJoinSlack || ba <= bSpan + 2 * kJoinSlack;
}

// The smallest clockwise arc holding both.
void unite(double& from, double& span, double otherFrom, double otherSpan)
{
    // Tries the arc starting at from and the arc starting at otherFrom and keeps the shorter,
    // capped at a full turn. Example: a at 11 h spanning 2 h and b at 0.5 h spanning 1 h give 2.5
    // h from 11 h against 12.5 h from 0.5 h, so from stays 11 h with a 2.5 h span.
    const double endA = from + span;
    const double startB = from + wrapped(otherFrom - from);
    const double endB = startB + otherSpan;
    const double viaA = std::max(endA, endB) - from; // starting at from
    const double startA2 = otherFrom + wrapped(from - otherFrom);
    const double viaB = std::max(otherFrom + otherSpan, startA2 + span) - otherFrom;
    if (viaB < viaA) {
        from = otherFrom;
        span = std::min(viaB, 2 * kPi);
    } else {
        span = std::min(viaA, 2 * kPi);
    }
}

// An absent or non-finite value becomes an empty CSV field.
QByteArray number(const std::optional<double>& value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return {};
    return QByteArray::number(*value, 'f', decimals);
}

} // namespace

// The clock range spans the union over every section of the observation, not just the last
// section's arc, so clockTo can pass 12.
Observation ObservationLog::Open::finished() const
{
    Observation o = row;
    o.clockFrom = unionFrom / kHour;
    o.clockTo = (unionFrom + unionSpan) / kHour;
    return o;
}

// CoverageGap falls through to the final return, which any unlisted value reaches too.
const char* observationTypeName(Observation::Type type)
{
    switch (type) {
    case Observation::Type::DeformationIn: return "deformation_in";
    case Observation::Type::DeformationOut: return "deformation_out";
    case Observation::Type::Sediment: return "sediment";
    case Observation::Type::CoverageGap: break;
    }
    return "coverage_gap";
}

void ObservationLog::add(const MeasuredSection& section)
{
    const SectionFigures& f = section.figures;
    std::vector<Piece> pieces;
    for (const Deformation& d : f.deformations) {
        // Runs under half the limit are dropped, and those between half and the limit are weak.
        // With a 10 mm limit, 4 mm is dropped, 7 mm only continues an observation and 12 mm may
        // start one.
        if (std::fabs(d.depthMm) < kFollowShare * m_limits.deformationLimitMm)
            continue;
        const double from = bearingOfClock(d.clockFrom);
        pieces.push_back(
            {d.depthMm > 0 ? Observation::Type::DeformationIn : Observation::Type::DeformationOut, from,
             d.arcDegrees * kPi / 180, std::fabs(d.depthMm), d.area,
             std::fabs(d.depthMm) < m_limits.deformationLimitMm, d.clock});
    }
    // fillDepth and the limit are in metres; the piece's depth is stored in mm.
    if (f.fillDepth && *f.fillDepth >= kFollowShare * m_limits.sedimentLimit && f.sedimentArcDegrees > 0)
        pieces.push_back({Observation::Type::Sediment, bearingOfClock(f.sedimentClockFrom),
                          f.sedimentArcDegrees * kPi / 180, 1000 * *f.fillDepth, f.sedimentArea,
                          *f.fillDepth < m_limits.sedimentLimit, f.sedimentDeepestClock});
    // Relies on gapClockFrom holding a value whenever the section is flagged as modelled.
    if (section.modelledFlag)
        pieces.push_back({Observation::Type::CoverageGap, bearingOfClock(*f.gapClockFrom),
                          f.gapArcDegrees * kPi / 180, std::nullopt, std::nullopt, false, std::nullopt});

    // Open observations that receive no piece from this section are closed below.
    std::vector<bool> continued(m_open.size(), false);
    std::vector<Open> started;
    for (const Piece& p : pieces) {
        Open* into = nullptr;
        // lastSection of at least number - 1 admits observations seen in the previous section or
        // already extended in this one; the first match wins.
        for (std::size_t k = 0; k < m_open.size() && !into; ++k)
            if (m_open[k].row.type == p.type && m_open[k].row.lastSection >= section.number - 1 &&
                overlaps(m_open[k].from, m_open[k].span, p.from, p.span)) {
                into = &m_open[k];
                continued[k] = true;
            }
        // Pieces of one section that overlap each other join the same new observation.
        for (std::size_t k = 0; k < started.size() && !into; ++k)
            if (started[k].row.type == p.type && overlaps(started[k].from, started[k].span, p.from, p.span))
                into = &started[k];
        if (!into && p.weak)
            continue;
        if (!into) {
            Open o;
            o.row.type = p.type;
            o.row.firstSection = section.number;
            o.row.chainageStart = section.chainage;
            o.from = o.unionFrom = p.from;
            o.span = o.unionSpan = p.span;
            started.push_back(o);
            into = &started.back();
        } else if (into->row.lastSection == section.number) {
            unite(into->from, into->span, p.from, p.span);
        } else {
            into->from = p.from;
            into->span = p.span;
        }
        Observation& row = into->row;
        row.lastSection = section.number;
        row.chainageEnd = section.chainageEnd ? section.chainageEnd : section.chainage;
        // arcDegrees is the widest single-section arc; the union over all sections gives the clock
        // range.
        row.arcDegrees = std::max(row.arcDegrees, into->span * 180 / kPi);
        if (p.depthMm && (!row.maxDepthMm || *p.depthMm > *row.maxDepthMm)) {
            row.maxDepthMm = *p.depthMm;
            row.deepestChainage = section.chainage;
            row.deepestClock = p.deepestClock;
        }
        if (p.area)
            row.area = std::max(row.area.value_or(0.0), *p.area);
        unite(into->unionFrom, into->unionSpan, p.from, p.span);
    }
    // Unlisted open observations are closed. New ones are numbered in the order they started,
    // after those still open.
    std::vector<Open> still;
    for (std::size_t k = 0; k < m_open.size(); ++k) {
        if (continued[k])
            still.push_back(m_open[k]);
        else
            m_done.push_back(m_open[k].finished());
    }
    for (Open& o : started) {
        o.row.number = ++m_next;
        still.push_back(o);
    }
    m_open = std::move(still);
}

// Observations close in a different order from the one they started in, so they are sorted by
// number before merging.
void ObservationLog::finish()
{
    for (const Open& o : m_open)
        m_done.push_back(o.finished());
    m_open.clear();
    std::sort(m_done.begin(), m_done.end(),
              [](const Observation& a, const Observation& b) { return a.number < b.number; });
    mergeAlongChainage();
}

void ObservationLog::mergeAlongChainage()
{
    // Where the cable was pulled back the run passes a defect again: its observations
    // overlap in chainage and are one defect.
    for (Observation& o : m_done)
        if (o.chainageStart && o.chainageEnd && *o.chainageEnd < *o.chainageStart)
            std::swap(*o.chainageStart, *o.chainageEnd);
    const auto arc = [](const Observation& o, double& from, double& span) {
        from = wrapped(bearingOfClock(o.clockFrom));
        span = wrapped(bearingOfClock(o.clockTo) - from);
    };
    bool merged = false;
    for (std::size_t i = 0; i < m_done.size(); ++i) {
        for (std::size_t j = i + 1; j < m_done.size();) {
            Observation& a = m_done[i];
            const Observation& b = m_done[j];
            double aFrom = 0, aSpan = 0, bFrom = 0, bSpan = 0;
            arc(a, aFrom, aSpan);
            arc(b, bFrom, bSpan);
            // Closed chainage intervals must intersect, and rows without both chainages never
            // merge.
            const bool along = a.chainageStart && a.chainageEnd && b.chainageStart && b.chainageEnd &&
                               *b.chainageStart <= *a.chainageEnd && *a.chainageStart <= *b.chainageEnd;
            if (a.type != b.type || !along || !overlaps(aFrom, aSpan, bFrom, bSpan)) {
                ++j;
                continue;
            }
            a.firstSection = std::min(a.firstSection, b.firstSection);
            a.lastSection = std::max(a.lastSection, b.lastSection);
            a.chainageStart = std::min(*a.chainageStart, *b.chainageStart);
            a.chainageEnd = std::max(*a.chainageEnd, *b.chainageEnd);
            unite(aFrom, aSpan, bFrom, bSpan);
            a.clockFrom = aFrom / kHour;
            a.clockTo = (aFrom + aSpan) / kHour;
            // As in add(), this keeps the widest single arc rather than the united one.
            a.arcDegrees = std::max(a.arcDegrees, b.arcDegrees);
            if (b.area)
                a.area = std::max(a.area.value_or(0.0), *b.area);
            if (b.maxDepthMm && (!a.maxDepthMm || *b.maxDepthMm > *a.maxDepthMm)) {
                a.maxDepthMm = b.maxDepthMm;
                a.deepestChainage = b.deepestChainage;
                a.deepestClock = b.deepestClock;
            }
            m_done.erase(m_done.begin() + std::ptrdiff_t(j));
            merged = true;
            // After a merge, j restarts, so the loop ends only when no later row joins row i.
            j = i + 1; // the wider row may now reach one passed over
        }
    }
    // Rows are renumbered 1, 2, ... so numbers stay consecutive after rows were erased.
    if (merged)
        for (std::size_t k = 0; k < m_done.size(); ++k)
            m_done[k].number = int(k) + 1;
}

QByteArray observationCsvRow(const Observation& o)
{
    // Positions are in (0, 12], so 0 and values just above it print as 12.00: 12.0 and 24.0 both
    // give 12.00.
    const auto clock = [](double hours) {
        double h = std::fmod(hours, 12.0);
        if (h < 0.005)
            h = 12.0;
        return QByteArray::number(h, 'f', 2);
    };
    QList<QByteArray> fields;
    fields << QByteArray::number(o.number) << observationTypeName(o.type)
           << QByteArray::number(o.firstSection) << QByteArray::number(o.lastSection)
           << number(o.chainageStart, 3) << number(o.chainageEnd, 3) << clock(o.clockFrom) << clock(o.clockTo)
           << number(o.maxDepthMm, 1) << QByteArray::number(o.arcDegrees, 'f', 1) << number(o.area, 4)
           << number(o.deepestChainage, 3) << (o.deepestClock ? clock(*o.deepestClock) : QByteArray());
    return fields.join(',');
}
