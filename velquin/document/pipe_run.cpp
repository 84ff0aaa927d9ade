/*
 * Turns a survey's profile points into measured sections, one at a time. The splitter groups
 * points into sections and calls closed(). Until the first whole section is seen, partial sections
 * are held back. After that, each partial is judged against that whole section's coverage. Kept
 * sections are numbered and measured in deliver() before going to the sink, and dropped ones are
 * reported through drop(). Call add() for every point and then finish() once; finish() sets
 * m_finishing so that sections closed during it are named as trailing.
 */
#include "document/pipe_run.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// A section at either end of the run counts when it sweeps this share of a whole one:
// the last turn of a survey lacks the two points still in the profile history.
constexpr double kWholeShare = 0.9;
// Partial sections held while no whole one has been seen; more are handed on as they are.
constexpr std::size_t kMaxLeading = 4;
} // namespace

QString MeasuredSection::flags() const
{
    QStringList list;
    if (ovalityFlag)
        list << QStringLiteral("ovality");
    if (fillFlag)
        list << QStringLiteral("fill");
    if (coverageFlag)
        list << QStringLiteral("coverage");
    if (deformationFlag)
        list << QStringLiteral("deformation");
    if (modelledFlag)
        list << QStringLiteral("modelled");
    if (deflectionFlag)
        list << QStringLiteral("deflection");
    if (nominalMismatchFlag)
        list << QStringLiteral("nominal_mismatch");
    return list.join(QLatin1Char(' '));
}

// Each term adds two opposite radii, divided by 180, at 1-degree steps over half a turn. The sum
// is therefore the mean diameter through the centre, and every direction is counted once.
double nominalMeanDiameter(const NominalShape& nominal)
{
    if (nominal.kind == NominalShape::Kind::Circle)
        return nominal.diameter;
    const PolarShape polar(nominal);
    double mean = 0;
    constexpr int kPairs = 180;
    for (int k = 0; k < kPairs; ++k) {
        const double b = k * kPi / kPairs;
        mean += (polar.radius(b) + polar.radius(b + kPi)) / kPairs;
    }
    return mean;
}

// Works the same way as nominalMeanDiameter but also keeps the smallest diameter. For example, a
// mean of 1.00 m and a minimum of 0.95 m give 5 %. The mean > 0 test keeps a degenerate shape from
// dividing by zero.
double nominalOvality(const NominalShape& nominal)
{
    if (nominal.kind == NominalShape::Kind::Circle)
        return 0;
    const PolarShape polar(nominal);
    double mean = 0, min = 1e300;
    constexpr int kPairs = 180;
    for (int k = 0; k < kPairs; ++k) {
        const double b = k * kPi / kPairs;
        const double d = polar.radius(b) + polar.radius(b + kPi);
        mean += d / kPairs;
        min = std::min(min, d);
    }
    return mean > 0 ? 100 * (mean - min) / mean : 0;
}

MeasuredSection measureSection(const SectionAnalyser& analyser, const PipeLimits& limits,
                               double nominalOvality, const PipeSection& section)
{
    MeasuredSection m;
    m.number = section.number;
    // A chainage is set only from a point whose zValid holds, so a section can have a start
    // without an end, or neither.
    if (!section.points.empty()) {
        const SectionPoint& first = section.points.front();
        const SectionPoint& last = section.points.back();
        m.firstRecord = first.record;
        m.lastRecord = last.record;
        m.date = first.date;
        m.time = first.time;
        if (first.zValid)
            m.chainage = double(first.z);
        if (last.zValid)
            m.chainageEnd = double(last.z);
    }
    m.points = int(section.points.size());
    m.coverage = section.coverage;

    std::vector<PlanePoint> plane;
    plane.reserve(section.points.size());
    m.cloud.reserve(section.points.size());
    // Points with no range are left out of both plane and cloud, in the same order. Index i of
    // analysis.classes therefore belongs to cloud[i]. m.points still counts them.
    for (const SectionPoint& p : section.points) {
        if (!p.hasRange)
            continue;
        plane.push_back({double(p.x), double(p.y)});
        m.cloud.push_back({p.x, p.y, p.z, p.zValid, p.record, PointClass::Wall});
    }
    SectionAnalysis analysis = analyser.analyse(plane);
    for (std::size_t i = 0; i < m.cloud.size(); ++i)
        m.cloud[i].kind = analysis.classes[i];
    m.figures = std::move(analysis.figures);
    m.deviationMm = analysis.deviationMm;

    const SectionFigures& f = m.figures;
    // The shape's own ovality is taken off first. With a nominal 2 %, a measured 8 % and a limit
    // of 5, the excess of 6 is flagged.
    m.ovalityFlag = f.ovality && *f.ovality - nominalOvality > limits.ovalityLimit;
    m.fillFlag = f.fillDepth && *f.fillDepth > limits.fillLimit;
    m.coverageFlag = m.coverage < limits.minCoverage;
    m.modelledFlag = f.gapClockFrom && f.gapArcDegrees > limits.gapLimitDeg;
    const NominalShape& nominal = analyser.nominal();
    // This test uses >= where the other limits use >, so a departure exactly at the limit is
    // flagged.
    m.deformationFlag = f.maxDeformationMm &&
                        std::fabs(*f.maxDeformationMm) >= limits.deformationMm(nominal.nominalDiameter());
    m.deflectionFlag = f.deflection && *f.deflection > limits.deflectionLimit;
    const double expected = nominalMeanDiameter(nominal);
    // With an expected 1.00 m and 10 %, a fitted mean of 0.90 m is not flagged, but 0.88 m is.
    m.nominalMismatchFlag =
        f.meanDiameter && expected > 0 &&
        std::fabs(*f.meanDiameter - expected) > limits.nominalMismatchPct / 100 * expected;
    return m;
}

// The splitter's sink captures this, which is why the run cannot be copied.
PipeRun::PipeRun(const NominalShape& nominal, const PipeLimits& limits, Sink sink, NoteSink notes)
    : m_analyser(nominal), m_limits(limits), m_nominalOvality(nominalOvality(nominal)),
      m_sink(std::move(sink)), m_notes(std::move(notes)),
      m_splitter([this](PipeSection&& s) { closed(std::move(s)); })
{
}

void PipeRun::add(const SectionPoint& point)
{
    m_splitter.add(point);
}

void PipeRun::finish()
{
    m_finishing = true;
    // Sections closed by the splitter's finish see m_finishing and are named trailing, or leading
    // while no whole section exists.
    m_splitter.finish();
    // A run with no whole section has no section: figures of a part of a turn would
    // rest on the model, not the pipe.
    for (const PipeSection& s : m_leading)
        drop(s, "leading");
    m_leading.clear();
    m_finishing = false;
}

void PipeRun::closed(PipeSection&& section)
{
    // Once a whole section has been seen, a partial needs 90 % of its coverage. Against a whole
    // section of 360 degrees, a partial of 320 is dropped and one of 330 is delivered.
    if (section.points.empty())
        return;
    if (m_wholeCoverage > 0) {
        // A stub between skipped positions is no section either, as at the ends.
        if (!section.complete && section.coverage < kWholeShare * m_wholeCoverage)
            drop(section, m_finishing ? "trailing" : "short");
        else
            deliver(std::move(section));
        return;
    }
    if (!section.complete) {
        // While finishing with nothing held, the section is dropped at once. If sections are held,
        // it joins them, and finish() then drops them all.
        if (m_finishing && m_leading.empty()) {
            drop(section, "leading");
            return;
        }
        m_leading.push_back(std::move(section));
        // When a fifth partial arrives, the oldest held one is dropped, so at most four wait.
        if (m_leading.size() > kMaxLeading) {
            drop(m_leading.front(), "leading");
            m_leading.erase(m_leading.begin());
        }
        return;
    }
    m_wholeCoverage = section.coverage;
    // Held sections are judged and delivered before the first whole one, so numbers follow the
    // run's order.
    for (PipeSection& s : m_leading) {
        if (s.coverage >= kWholeShare * m_wholeCoverage)
            deliver(std::move(s));
        else
            drop(s, "leading");
    }
    m_leading.clear();
    deliver(std::move(section));
}

void PipeRun::deliver(PipeSection&& section)
{
    // Only delivered sections are numbered, so dropped partials leave no gap.
    section.number = ++m_emitted;
    m_sink(measureSection(m_analyser, m_limits, m_nominalOvality, section));
}

void PipeRun::drop(const PipeSection& section, const char* which)
{
    // Nothing is reported without a note sink. The degrees are given with no decimals.
    if (!m_notes || section.points.empty())
        return;
    m_notes(QStringLiteral("%1 partial section dropped: records %2-%3, %4 degrees")
                .arg(QLatin1String(which))
                .arg(section.points.front().record)
                .arg(section.points.back().record)
                .arg(section.coverage, 0, 'f', 0));
}
