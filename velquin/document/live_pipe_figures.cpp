/*
 * Turns the live stream of profile points into pipe figures for the read-out line. add converts
 * each point to a SectionPoint and feeds the splitter. The splitter's callback, closed, measures
 * each complete section with the current analyser and keeps the result in m_last.
 * pipeFiguresReadout formats such figures, and the show flag is kept in the INI file under 'Pipe
 * Figures'.
 */
#include "document/live_pipe_figures.h"

#include "document/ini_file.h"
#include "document/xyz_conversion.h"

#include <cmath>

namespace {
const QString kSection = QStringLiteral("Pipe Figures");
const QString kShowKey = QStringLiteral("Show Pipe Figures");
constexpr double kMetresPerFoot = 0.3048;
} // namespace

LivePipeFigures::LivePipeFigures() : m_splitter([this](PipeSection&& s) { closed(std::move(s)); }) {}

namespace {
bool sameShape(const NominalShape& a, const NominalShape& b)
{
    return a.kind == b.kind && a.diameter == b.diameter && a.width == b.width && a.height == b.height;
}
} // namespace

void LivePipeFigures::add(const ProfilePoint& point, const XyzPoint& xyz, const NominalShape& nominal)
{
    // The analyser and its nominal ovality are rebuilt only on the first point or when the kind or
    // any dimension of the shape changes.
    if (!m_analyser || !sameShape(nominal, m_nominal)) {
        m_nominal = nominal;
        m_analyser = std::make_unique<SectionAnalyser>(nominal);
        m_nominalOvality = nominalOvality(nominal);
    }
    SectionPoint p;
    p.x = xyz.x;
    p.y = xyz.y;
    p.hasRange = point.hasRange;
    p.angle = point.angle;
    m_splitter.add(p);
}

void LivePipeFigures::reset()
{
    // Starts a fresh splitter with the same callback and forgets the last figures; the analyser
    // and nominal shape are kept.
    m_splitter = SectionSplitter([this](PipeSection&& s) { closed(std::move(s)); });
    m_last.reset();
}

void LivePipeFigures::closed(PipeSection&& section)
{
    // An incomplete section leaves the previous figures in place.
    if (!section.complete || !m_analyser)
        return;
    m_last = measureSection(*m_analyser, PipeLimits(), m_nominalOvality, section).figures;
}

QString sectionFailureText(SectionFailure failure, const NominalShape& nominal)
{
    switch (failure) {
    case SectionFailure::None: break;
    case SectionFailure::TooFewPoints: return QStringLiteral("too few echoes to measure the section");
    case SectionFailure::NoWallNearNominal: {
        const double d = nominal.nominalDiameter();
        // Uses one decimal when the diameter is a whole number of tenths: 0.6 prints as 0.6, 0.375
        // as 0.375.
        const bool tenths = std::fabs(d * 10 - std::round(d * 10)) < 1e-9;
        return QStringLiteral("no wall near the set pipe size (%1 m): check the nominal diameter")
            .arg(d, 0, 'f', tenths ? 1 : 3);
    }
    case SectionFailure::TooLittleWall: return QStringLiteral("under 90° of wall seen: no figures");
    }
    return {};
}

QString pipeFiguresReadout(const std::optional<SectionFigures>& figures, int units,
                           const NominalShape& nominal)
{
    // A failure takes precedence over any figures; with no figures, or no mean diameter, the
    // waiting text is shown.
    if (figures && figures->failure != SectionFailure::None)
        return QStringLiteral("Pipe: ") + sectionFailureText(figures->failure, nominal);
    if (!figures || !figures->meanDiameter)
        return QStringLiteral("Pipe: waiting for a whole section");
    const auto length = [units](double metres) {
        // Units 1 is feet, 2 is inches, anything else metres: 0.3048 m reads 1.00 ' or 12.0 ''.
        if (units == 1)
            return QString::asprintf("%.2f '", metres / kMetresPerFoot);
        if (units == 2)
            return QString::asprintf("%.1f ''", metres * 12 / kMetresPerFoot);
        return QString::asprintf("%.3f m", metres);
    };
    QString text = QStringLiteral("Mean: ") + length(*figures->meanDiameter);
    text += QStringLiteral(", Min: ") +
            (figures->minDiameter ? length(*figures->minDiameter) : QStringLiteral("n/a"));
    // A percentage that rounds to nothing reads 0.0, not -0.0.
    const auto percent = [](double value) { return std::fabs(value) < 0.05 ? 0.0 : value; };
    // A missing ovality prints as 0.0 %.
    text += QString::asprintf(", Ovality: %.1f %%", percent(figures->ovality.value_or(0.0)));
    text += QStringLiteral(", Fill: ") +
            (figures->fillDepth ? length(*figures->fillDepth) : QStringLiteral("n/a"));
    text += figures->capacityLoss
                ? QString::asprintf(", Capacity loss: %.1f %%", percent(*figures->capacityLoss))
                : QStringLiteral(", Capacity loss: n/a");
    return text;
}

bool loadShowPipeFigures(const QString& iniPath)
{
    return IniFile::loadFlag(iniPath, kSection, kShowKey);
}

bool saveShowPipeFigures(const QString& iniPath, bool show)
{
    return IniFile::saveFlag(iniPath, kSection, kShowKey, show);
}
