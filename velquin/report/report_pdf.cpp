/*
 * Draws the pipe report's pages and pictures and writes report.pdf, deviation-map.png, profile.png
 * and worst.png into the folder of sections.csv. The pages are the run charts, an unrolled
 * deviation map, cross-sections drawn to scale, and the cover, method and observation tables.
 * DrawnSections is fed the sections in turn through add: it keeps spaced sections, and for each
 * observation type the worst section of each stretch. finish closes the stretches still open, and
 * writeReportPdf uses worstOf and the observations to pick the sections it draws. Each page is a
 * painter function in PDF units at 300 dpi, with u as units per point, so one function paints both
 * a PDF page and a PNG.
 */
#include "report/report_pdf.h"

#include "document/live_pipe_figures.h"

#include "report/pipe_report.h"

#include "display/deviation_colours.h"
#include "document/nominal_shape.h"
#include "document/output_files.h"
#include "document/pipe_figures.h"
#include "document/vqk_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPdfDpi = 300;
// At 300 dpi a point is 300/72 ≈ 4.17 units and a millimetre 300/25.4 ≈ 11.81 units; page geometry
// is these times points or millimetres.
constexpr double kPoint = kPdfDpi / 72.0; // PDF units per typographic point
constexpr double kMm = kPdfDpi / 25.4;    // PDF units per millimetre
constexpr int kSectionColumns = 3;
// Six drawings per page: two rows of kSectionColumns.
constexpr int kSectionsPerPage = 2 * kSectionColumns;
// Seven rows of 20 mm take 140 mm, which fits the 175 mm body together with the heading and the
// column titles.
constexpr int kObservationsPerPage = 7;
// Each column covers a 1200th of the run; on a 100 m run that is about 8.3 cm.
constexpr int kMapColumns = 1200;        // the map's pixels along the run
// Counted in bands: stretches() keeps merging until no more than this many remain.
constexpr int kMaxShadedStretches = 200; // flagged stretches closer than this merge

// Colours of the point classes, in the order of PointClass, and of the drawing.
const QColor kClassColour[] = {QColor(0, 90, 200), QColor(215, 25, 28), QColor(140, 109, 31),
                               QColor(245, 140, 0)};
// The dashed nominal outline in the section drawings and in their legend.
const QColor kNominalColour(0, 150, 0);
const QColor kChordColour(120, 0, 160);
// An alpha of 45 out of 255 keeps the lines under a flagged band visible.
const QColor kShade(255, 120, 0, 45);

// Indexed by int(Observation::Type); summarise's counts are read in the same order as dents,
// bulges, sediment and coverage gaps.
const char* const kTypeTitle[] = {"Dent (inward)", "Bulge (outward)", "Sediment", "Coverage gap"};
const char* const kTypeShort[] = {"dent", "bulge", "sediment", "coverage gap"};

// 1, 2 or 5 times a power of ten, at least x.
double niceStep(double x)
{
    // Zero, negative and NaN all give 1, so an empty or flat range still gets a usable step.
    if (!(x > 0))
        return 1;
    // For x = 0.37 the power is 0.1: 0.1 and 0.2 fall short but 0.5 does not, so the step is 0.5.
    // The 1e-9 slack lets x = 0.2 stay 0.2 despite rounding.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= x * (1 - 1e-9))
            return m * power;
    // Reached only above five times the power: x = 0.7 gives 1.
    return 10 * power;
}

int decimalsFor(double step)
{
    // The decimals needed to show the step: 0.1 gives 1 and 0.05 gives 2, and steps of 1 or more
    // get none. The 1e-9 keeps an exact power of ten from getting one decimal too many.
    return step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
}

QString fixed(double v, int decimals)
{
    // No "-0.00": a figure that rounds to zero is zero.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0;
    // With 2 decimals the cut-off is 0.005, so −0.004 prints as 0.00.
    return QString::number(v, 'f', decimals);
}

QString fixed(const std::optional<double>& v, int decimals)
{
    // A missing or non-finite value prints as a dash, so NaN and infinity never reach a table.
    return v && std::isfinite(*v) ? fixed(*v, decimals) : QStringLiteral("–");
}

// A section's sediment volume, as in sections.csv: its area over its length along the run.
std::optional<double> sedimentVolume(const MeasuredSection& s)
{
    // Without both chainage ends the volume is empty, and callers sum it as 0.
    if (!s.figures.sedimentArea || !s.chainage || !s.chainageEnd)
        return std::nullopt;
    // fabs keeps a section taken while the chainage ran back positive: 0.02 m² from 12.30 m back
    // to 12.10 m gives 0.004 m³.
    return *s.figures.sedimentArea * std::fabs(*s.chainageEnd - *s.chainage);
}

double sectionStart(const PipeReport& report, const MeasuredSection& s)
{
    // Positions along the run are chainages in metres when the report has any, else record
    // numbers. A section without its own chainage falls back to its first record even in a
    // chainage report.
    return report.haveChainage && s.chainage ? *s.chainage : double(s.firstRecord);
}

double sectionEnd(const PipeReport& report, const MeasuredSection& s)
{
    // A start chainage without an end chainage makes the section end where it starts, with zero
    // length.
    if (report.haveChainage && s.chainage)
        return s.chainageEnd ? *s.chainageEnd : *s.chainage;
    return double(s.lastRecord);
}

QString positionText(const PipeReport& report, const MeasuredSection& s)
{
    return report.haveChainage && s.chainage ? QStringLiteral("%1 m").arg(*s.chainage, 0, 'f', 2)
                                             : QStringLiteral("record %1").arg(s.firstRecord);
}

QString xTitle(const PipeReport& report)
{
    return report.haveChainage ? QStringLiteral("chainage (m)") : QStringLiteral("record");
}

struct Range {
    double from = 0, to = 1;
};

Range runRange(const PipeReport& report)
{
    // An empty report keeps the default range of 0 to 1.
    Range r;
    bool first = true;
    for (const MeasuredSection& s : report.sections) {
        const double a = sectionStart(report, s), b = sectionEnd(report, s);
        // Both ends are tested as lower and upper bounds, since a section runs backwards where the
        // chainage turns.
        r.from = first ? std::min(a, b) : std::min({r.from, a, b});
        r.to = first ? std::max(a, b) : std::max({r.to, a, b});
        first = false;
    }
    // A single point, such as one section at 5 m with no length, becomes 5 to 6 m, so every later
    // division by to − from stays finite.
    if (!(r.to > r.from))
        r.to = r.from + 1;
    return r;
}

QFont font(double size, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Sizes are pixels of the painter's units, rounded and at least 1: at u = kPoint, 8 × u comes
    // out as 8 points on the PDF.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setBold(bold);
    return f;
}

// ---- Along the run --------------------------------------------------------------

QLineSeries* line(const QString& name, const QColor& colour, Qt::PenStyle style, double width = 2)
{
    // The series starts detached; attach() adds it to a chart.
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    series->setPen(pen);
    return series;
}

// Stretches along the run where pred holds, merged when there are too many to draw.
std::vector<std::pair<double, double>> stretches(const PipeReport& report,
                                                 const std::function<bool(const MeasuredSection&)>& pred)
{
    std::vector<std::pair<double, double>> out;
    for (const MeasuredSection& s : report.sections) {
        if (!pred(s))
            continue;
        double a = sectionStart(report, s), b = sectionEnd(report, s);
        // A backwards section is turned round, so each stretch runs from low to high.
        if (a > b)
            std::swap(a, b);
        // Consecutive sections touch within half a section's length (a record apart).
        if (!out.empty() && a <= out.back().second + 0.5 * (b - a) + 1e-9 && b >= out.back().first)
            out.back() = {std::min(a, out.back().first), std::max(b, out.back().second)};
        else
            out.push_back({a, b});
    }
    // Sections arrive in measured order, not position order, so the stretches are sorted before
    // the gap merge compares neighbours.
    std::sort(out.begin(), out.end());
    const Range r = runRange(report);
    // The merging gap starts at a thousandth of the run and doubles on each pass. On a 500 m run
    // with 300 stretches, gaps under 0.5 m close first, then gaps under 1 m, until no more than
    // 200 are left.
    double gap = (r.to - r.from) / 1000;
    while (int(out.size()) > kMaxShadedStretches) {
        std::vector<std::pair<double, double>> merged;
        for (const auto& s : out) {
            // The list is sorted by start, so comparing with the end of the last merged stretch is
            // enough.
            if (!merged.empty() && s.first - merged.back().second < gap)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        out.swap(merged);
        gap *= 2;
    }
    return out;
}

void roundAxis(QValueAxis* axis, double lo, double hi, int ticks = 5)
{
    // An empty span gets a width of 1, so niceStep has a positive span to work on.
    if (!(hi > lo))
        hi = lo + 1;
    // With lo = 0.58, hi = 0.72 and 4 ticks, the step is niceStep(0.035) = 0.05. The range is then
    // 0.55 to 0.75, with 5 tick marks and 2 decimals.
    const double step = niceStep((hi - lo) / ticks);
    const double from = std::floor(lo / step + 1e-9) * step;
    const double to = std::ceil(hi / step - 1e-9) * step;
    axis->setRange(from, to);
    axis->setTickCount(int(std::lround((to - from) / step)) + 1);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsFor(step)));
}

struct Panel {
    QChart* chart = nullptr;
    QValueAxis* x = nullptr;
    QValueAxis* y = nullptr;
};

Panel panel(const PipeReport& report, const QString& title, const QString& yTitle)
{
    Panel p;
    p.chart = new QChart;
    p.chart->setTitle(title);
    QFont titleFont = p.chart->titleFont();
    titleFont.setBold(true);
    p.chart->setTitleFont(titleFont);
    // Margins are kept small because renderChart sets the plot area itself.
    p.chart->setMargins(QMargins(4, 2, 4, 2));
    p.chart->setBackgroundRoundness(0);
    p.x = new QValueAxis;
    p.x->setTitleText(xTitle(report));
    const Range r = runRange(report);
    // Ticks at round values from the run's first position to its last.
    const double step = niceStep((r.to - r.from) / 10);
    p.x->setRange(r.from, r.to);
    p.x->setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0, so ticks fall on multiples of the step (0, 10, 20 m) rather than on the run's
    // first position.
    p.x->setTickAnchor(0);
    p.x->setTickInterval(step);
    p.x->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsFor(step)));
    p.y = new QValueAxis;
    p.y->setTitleText(yTitle);
    p.chart->addAxis(p.x, Qt::AlignBottom);
    p.chart->addAxis(p.y, Qt::AlignLeft);
    // Qt's legend elides its names; the page draws its own beside the chart.
    p.chart->legend()->hide();
    return p;
}

void attach(const Panel& p, QAbstractSeries* series, QValueAxis* y = nullptr)
{
    // The series is added before its axes are attached, as attaching an axis needs a series
    // already in the chart; y selects the right-hand axis of the fill panel.
    p.chart->addSeries(series);
    series->attachAxis(p.x);
    series->attachAxis(y ? y : p.y);
}

// Shaded bands over the flagged stretches, one legend entry for them all.
void shade(const Panel& p, const std::vector<std::pair<double, double>>& bands, const QString& name)
{
    // Only the first band keeps a marker in Qt's legend; the page's own legend also lists each
    // name once.
    bool first = true;
    for (const auto& [a, b] : bands) {
        auto* area = new QAreaSeries;
        // The edge lines are parented to the area series, so they go wherever it goes.
        auto* upper = new QLineSeries(area);
        auto* lower = new QLineSeries(area);
        // Each band is at least 1/800 of the x axis wide, so a one-section stretch of zero length
        // still shows; on a 0 to 400 m axis that is 0.5 m.
        const double w = std::max(b - a, (p.x->max() - p.x->min()) / 800);
        // Bands span the y axis as it stands now, so each panel fixes its y range before calling
        // shade.
        upper->append(a, p.y->max());
        upper->append(a + w, p.y->max());
        lower->append(a, p.y->min());
        lower->append(a + w, p.y->min());
        area->setUpperSeries(upper);
        area->setLowerSeries(lower);
        area->setName(name);
        area->setBrush(kShade);
        area->setPen(Qt::NoPen);
        attach(p, area);
        if (!first)
            for (QLegendMarker* m : p.chart->legend()->markers(area))
                m->setVisible(false);
        first = false;
    }
}

void limitLine(const Panel& p, const QString& name, double value, const QColor& colour,
               QValueAxis* y = nullptr)
{
    // The line spans the x axis that panel() fixed, from the run's first position to its last.
    auto* l = line(name, colour, Qt::DashLine, 1.5);
    l->append(p.x->min(), value);
    l->append(p.x->max(), value);
    attach(p, l, y);
}

// Where the chainage went back: a grey upright at each turn, and the lines drawn in
// chainage order, so the passes over one stretch lie on each other instead of zigzagging.
void markReversals(const Panel& p, const PipeReport& report, const std::vector<QLineSeries*>& series)
{
    // Nothing is changed without a chainage or without a turn back.
    if (report.chainageReversals.empty() || !report.haveChainage)
        return;
    for (QLineSeries* s : series) {
        QList<QPointF> points = s->points();
        // stable_sort keeps points at one chainage in their measured order.
        std::stable_sort(points.begin(), points.end(),
                         [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        s->replace(points);
    }
    // Only the first upright keeps its marker in Qt's legend.
    bool named = false;
    for (double x : report.chainageReversals) {
        auto* l = line(QStringLiteral("chainage reverses"), QColor(110, 110, 110), Qt::DashDotDotLine, 1);
        l->append(x, p.y->min());
        l->append(x, p.y->max());
        attach(p, l);
        if (named)
            for (QLegendMarker* marker : p.chart->legend()->markers(l))
                marker->setVisible(false);
        named = true;
    }
}

void renderChart(QPainter& painter, QChart* chart, const QRectF& target, double u)
{
    // Laid out at two scene pixels per point, with fonts in those pixels, so the text
    // comes out at its point size whatever the screen the chart thinks it is on.
    constexpr double kScene = 2;
    // 150 points of the target's width are kept at the right for the legend this function draws.
    const double legendWidth = 150 * u;
    const QRectF plot(target.left(), target.top(), target.width() - legendWidth, target.height());
    // Chart fonts are in scene pixels, two per point: a 7.5 pt label is 15 scene pixels and comes
    // back to 7.5 pt when the scene is scaled into the plot.
    chart->setTitleFont(font(9.5 * kScene, true));
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(font(7.5 * kScene));
        axis->setTitleFont(font(8 * kScene));
    }
    // The legend: each name once, its line or its shade.
    painter.save();
    painter.setFont(font(8 * u));
    QStringList named;
    double y = target.top() + 22 * u;
    // Each name is listed once, because the bands and the reversal uprights repeat one name over
    // many series.
    for (QAbstractSeries* series : chart->series()) {
        if (series->name().isEmpty() || named.contains(series->name()))
            continue;
        named << series->name();
        const QRectF swatch(plot.right() + 10 * u, y, 22 * u, 10 * u);
        // An area series shows its fill; a line series shows its stroke, with its width scaled by
        // u / 1.5, so a width-2 pen becomes about 1.33 points.
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            painter.fillRect(swatch, area->brush());
        } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            QPen pen = xy->pen();
            pen.setWidthF(pen.widthF() * u / 1.5);
            painter.setPen(pen);
            painter.drawLine(QPointF(swatch.left(), swatch.center().y()),
                             QPointF(swatch.right(), swatch.center().y()));
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(swatch.right() + 5 * u, y - 2 * u, legendWidth - 40 * u, 14 * u),
                         Qt::AlignLeft | Qt::AlignVCenter, series->name());
        // Rows are 13 points apart and start 22 points down, below the 20-point title band.
        y += 13 * u;
    }
    painter.restore();
    // The scene is local and owns the chart from here on, so the chart is deleted when this
    // function returns and can be rendered only once.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns the chart from here
    // A plot 600 units wide at u ≈ 4.17 becomes a scene about 288 pixels wide: 144 points times 2.
    const QSizeF size(plot.width() / u * kScene, plot.height() / u * kScene);
    // One plot area for every panel, whatever its labels, so a chainage sits at one x on the page.
    // Set before the geometry: the geometry lays the chart out at once, while a plot area set
    // afterwards moves the axes and waits for an event loop to move the series.
    constexpr double kLeft = 62, kRight = 46, kTop = 20, kBottom = 34; // points
    chart->setPlotArea(QRectF(kLeft * kScene, kTop * kScene, size.width() - (kLeft + kRight) * kScene,
                              size.height() - (kTop + kBottom) * kScene));
    // The chart puts no title over a plot area it was given: the title is drawn here instead.
    const QString title = chart->title();
    chart->setTitle(QString());
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // The scene's point-based size is mapped onto the plot in the painter's units, which brings
    // fonts and pens back to their point sizes.
    scene.render(&painter, plot, QRectF(QPointF(0, 0), size));
    painter.save();
    painter.setFont(font(9.5 * u, true));
    painter.setPen(QColor(60, 60, 60));
    // Centred over the plot area only, between the kLeft and kRight insets, in the kTop band
    // reserved above it.
    painter.drawText(
        QRectF(plot.left() + kLeft * u, plot.top(), plot.width() - (kLeft + kRight) * u, kTop * u),
        Qt::AlignHCenter | Qt::AlignVCenter, title);
    painter.restore();
}

} // namespace

// Four charts stacked in equal quarters of area: diameters, ovality and deflection, fill and
// capacity loss, and cumulative sediment. Each panel sets its y range before its bands and limit
// lines, which take the axis as it stands, and is rendered at once.
void paintAlongRun(QPainter& painter, const QRectF& area, const PipeReport& report, double u)
{
    const PipeLimits& limits = report.limits;
    const double nominal = report.nominal.nominalDiameter();
    const double h = area.height() / 4;

    // (a) diameters
    {
        Panel p = panel(report, QStringLiteral("Diameters"), QStringLiteral("m"));
        auto* mean = line(QStringLiteral("mean"), QColor(0, 70, 180), Qt::SolidLine, 2);
        auto* minimum = line(QStringLiteral("min"), QColor(215, 25, 28), Qt::SolidLine, 1.5);
        auto* maximum = line(QStringLiteral("max"), QColor(0, 150, 60), Qt::DashDotLine, 1.5);
        // The y range starts at the nominal, so the nominal line is always inside the axis.
        double lo = nominal, hi = nominal;
        for (const MeasuredSection& s : report.sections) {
            const SectionFigures& f = s.figures;
            // A section missing any of the three diameters is left out of all three lines, so the
            // lines share their points.
            if (!f.meanDiameter || !f.minDiameter || !f.maxDiameter)
                continue;
            const double x = sectionStart(report, s);
            mean->append(x, *f.meanDiameter);
            minimum->append(x, *f.minDiameter);
            maximum->append(x, *f.maxDiameter);
            lo = std::min(lo, *f.minDiameter);
            hi = std::max(hi, *f.maxDiameter);
        }
        // The pad is the larger of 1% of the nominal and a tenth of the spread. For a 0.6 m pipe
        // read between 0.58 and 0.63 m the pad is 0.006, and the axis is rounded out from 0.574 to
        // 0.636.
        const double pad = std::max(0.01 * nominal, (hi - lo) * 0.1);
        roundAxis(p.y, lo - pad, hi + pad, 4);
        shade(p, stretches(report, [](const MeasuredSection& s) { return s.deformationFlag; }),
              QStringLiteral("deformation over limit"));
        auto* nom =
            line(QStringLiteral("nominal %1 m").arg(nominal, 0, 'f', 3), QColor(90, 90, 90), Qt::DotLine, 2);
        nom->append(p.x->min(), nominal);
        nom->append(p.x->max(), nominal);
        attach(p, nom);
        for (QLineSeries* s : {maximum, mean, minimum})
            attach(p, s);
        markReversals(p, report, {maximum, mean, minimum});
        renderChart(painter, p.chart, QRectF(area.left(), area.top(), area.width(), h), u);
    }
    // (b) ovality and deflection
    {
        Panel p = panel(report, QStringLiteral("Ovality and deflection"), QStringLiteral("%"));
        auto* ovality = line(QStringLiteral("ovality"), QColor(120, 0, 160), Qt::SolidLine, 2);
        auto* deflection = line(QStringLiteral("deflection"), QColor(0, 140, 140), Qt::DashDotLine, 1.5);
        // The axis always includes 0 and the ovality limit, and reaches down to the lowest
        // deflection, so the limit line is always in view.
        double lo = 0, hi = limits.ovalityLimit;
        for (const MeasuredSection& s : report.sections) {
            const double x = sectionStart(report, s);
            if (s.figures.ovality) {
                ovality->append(x, *s.figures.ovality);
                hi = std::max(hi, *s.figures.ovality);
            }
            if (s.figures.deflection) {
                deflection->append(x, *s.figures.deflection);
                lo = std::min(lo, *s.figures.deflection);
                hi = std::max(hi, *s.figures.deflection);
            }
        }
        // 10% of headroom above the highest value; roundAxis then rounds both ends outward.
        roundAxis(p.y, lo, hi * 1.1, 4);
        shade(p, stretches(report, [](const MeasuredSection& s) { return s.ovalityFlag; }),
              QStringLiteral("ovality over limit"));
        limitLine(p, QStringLiteral("ovality limit %1 %").arg(limits.ovalityLimit), limits.ovalityLimit,
                  QColor(200, 0, 0));
        attach(p, deflection);
        attach(p, ovality);
        markReversals(p, report, {deflection, ovality});
        renderChart(painter, p.chart, QRectF(area.left(), area.top() + h, area.width(), h), u);
    }
    // (c) fill depth (m, left) and capacity loss (%, right) on gridlines both axes share
    {
        Panel p = panel(report, QStringLiteral("Fill depth and capacity loss"), QStringLiteral("m"));
        auto* percent = new QValueAxis;
        percent->setTitleText(QStringLiteral("%"));
        p.chart->addAxis(percent, Qt::AlignRight);
        auto* fill = line(QStringLiteral("fill depth (m)"), QColor(140, 90, 20), Qt::SolidLine, 2);
        auto* loss = line(QStringLiteral("capacity loss (%)"), QColor(0, 70, 180), Qt::DashDotLine, 1.5);
        // fillTop starts at the fill limit so the limit line shows; lossTop starts at 1% so an
        // empty loss axis still has a range.
        double fillTop = limits.fillLimit, lossTop = 1;
        for (const MeasuredSection& s : report.sections) {
            const double x = sectionStart(report, s);
            if (s.figures.fillDepth) {
                fill->append(x, *s.figures.fillDepth);
                fillTop = std::max(fillTop, *s.figures.fillDepth);
            }
            if (s.figures.capacityLoss) {
                loss->append(x, *s.figures.capacityLoss);
                lossTop = std::max(lossTop, *s.figures.capacityLoss);
            }
        }
        constexpr int kTicks = 4;
        // Both axes get four intervals, so the percent ticks sit on the left axis's gridlines. A
        // fillTop of 0.12 m gives a step of niceStep(0.033) = 0.05 and an axis of 0 to 0.2 m. A
        // lossTop of 8% gives a step of 5 and 0 to 20 %.
        const double fillStep = niceStep(fillTop * 1.1 / kTicks), lossStep = niceStep(lossTop * 1.1 / kTicks);
        p.y->setRange(0, kTicks * fillStep);
        p.y->setTickCount(kTicks + 1);
        p.y->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsFor(fillStep)));
        percent->setRange(0, kTicks * lossStep);
        percent->setTickCount(kTicks + 1);
        percent->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsFor(lossStep)));
        // Only the left axis draws gridlines, and the right axis's ticks fall on them.
        percent->setGridLineVisible(false);
        shade(p, stretches(report, [](const MeasuredSection& s) { return s.fillFlag; }),
              QStringLiteral("fill over limit"));
        limitLine(p, QStringLiteral("fill limit %1 m").arg(limits.fillLimit), limits.fillLimit,
                  QColor(200, 0, 0));
        attach(p, fill);
        attach(p, loss, percent);
        markReversals(p, report, {fill, loss});
        renderChart(painter, p.chart, QRectF(area.left(), area.top() + 2 * h, area.width(), h), u);
    }
    // (d) cumulative sediment volume
    {
        // Without a chainage every section's volume is empty, so the line stays at 0 and the title
        // says why.
        Panel p = panel(report,
                        report.haveChainage ? QStringLiteral("Sediment volume, cumulative")
                                            : QStringLiteral("Sediment volume: needs a chainage"),
                        QStringLiteral("m³"));
        auto* volume = line(QStringLiteral("sediment (m³)"), QColor(140, 90, 20), Qt::SolidLine, 2);
        // Summed in chainage order, so a pass over a stretch again adds on along it.
        std::vector<const MeasuredSection*> along;
        for (const MeasuredSection& s : report.sections)
            along.push_back(&s);
        // Sorted by end position, with each point plotted at its section's end, so the total at x
        // is what was found up to x.
        std::stable_sort(along.begin(), along.end(),
                         [&report](const MeasuredSection* a, const MeasuredSection* b) {
                             return sectionEnd(report, *a) < sectionEnd(report, *b);
                         });
        double total = 0;
        for (const MeasuredSection* s : along) {
            total += sedimentVolume(*s).value_or(0);
            volume->append(sectionEnd(report, *s), total);
        }
        // At least 0.01 m³, so an all-zero total still gets an axis.
        roundAxis(p.y, 0, std::max(total * 1.05, 0.01), 4);
        shade(p, stretches(report, [](const MeasuredSection& s) { return s.fillFlag; }),
              QStringLiteral("fill over limit"));
        attach(p, volume);
        // An empty series list: the cumulative line is already in chainage order, so only the
        // uprights are drawn.
        markReversals(p, report, {});
        renderChart(painter, p.chart, QRectF(area.left(), area.top() + 3 * h, area.width(), h), u);
    }
}

// ---- Deviation map -------------------------------------------------------------

namespace {

// Whether clock (decimal hours) lies on the clockwise arc from..to.
bool onArc(double clock, double from, double to)
{
    // Hours wrap into 0..12. From 10 to 2 spans 4 h: clock 11 is 1 h past 10 and lies on the arc,
    // while 5 is 7 h past and does not. When from equals to, only that clock lies on it.
    const auto norm = [](double c) { return std::fmod(std::fmod(c, 12.0) + 12.0, 12.0); };
    const double span = norm(to - from);
    return norm(clock - from) <= span;
}

QImage mapImage(const PipeReport& report, const Range& r)
{
    // One row per clock position and a fixed 1200 columns; the image is stretched over the plot
    // when it is drawn.
    QImage image(kMapColumns, SectionAnalysis::kClockPositions, QImage::Format_ARGB32);
    // Columns that no section reaches keep the no-wall colour.
    image.fill(deviation_colours::kNoWall);
    std::vector<const MeasuredSection*> order;
    for (const MeasuredSection& s : report.sections)
        order.push_back(&s);
    // Sorted by start, so each section can be stretched to the next one's start.
    std::sort(order.begin(), order.end(), [&report](const MeasuredSection* a, const MeasuredSection* b) {
        return sectionStart(report, *a) < sectionStart(report, *b);
    });
    const double perColumn = (r.to - r.from) / kMapColumns;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const MeasuredSection& s = *order[i];
        double a = sectionStart(report, s), b = sectionEnd(report, s);
        if (a > b)
            std::swap(a, b);
        // A section reaches the next one, so the map has no gaps between whole turns.
        if (i + 1 < order.size())
            b = std::max(b, sectionStart(report, *order[i + 1]));
        // On a run of 0 to 120 m each column is 0.1 m, so a section from 12.04 to 12.31 m fills
        // columns 120 to 123; c1 is clamped to at least c0, so every section fills at least one
        // column.
        const int c0 = std::clamp(int(std::floor((a - r.from) / perColumn)), 0, kMapColumns - 1);
        const int c1 = std::clamp(int(std::ceil((b - r.from) / perColumn)) - 1, c0, kMapColumns - 1);
        const SectionFigures& f = s.figures;
        // Sediment replaces the deviation colour only where the fill depth is above 0 and the arc
        // is not empty.
        const bool sediment = f.fillDepth && *f.fillDepth > 0 && f.sedimentArcDegrees > 0;
        for (int k = 0; k < SectionAnalysis::kClockPositions; ++k) {
            // Row k is clock k × 0.1 h, with 12 o'clock (0) at the top.
            const double clock = k * 0.1;
            QRgb colour = deviation_colours::colourOf(double(s.deviationMm[std::size_t(k)]));
            if (sediment && onArc(clock, f.sedimentClockFrom, f.sedimentClockTo))
                colour = deviation_colours::kSediment;
            for (int c = c0; c <= c1; ++c)
                image.setPixel(c, k, colour);
        }
    }
    return image;
}

void xTicks(QPainter& painter, const QRectF& plot, const Range& r, double u, const QString& title)
{
    const double step = niceStep((r.to - r.from) / 10);
    painter.setFont(font(8 * u));
    painter.setPen(QPen(Qt::black, 0.5 * u));
    // Starts at the first multiple of the step at or after from; the slack on to lets the last
    // round value, such as 120 on a 0 to 120 run, get its tick.
    for (double x = std::ceil(r.from / step - 1e-9) * step; x <= r.to + 1e-9 * step; x += step) {
        const double px = plot.left() + (x - r.from) / (r.to - r.from) * plot.width();
        painter.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + 3 * u));
        painter.drawText(QRectF(px - 40 * u, plot.bottom() + 4 * u, 80 * u, 12 * u),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(x, 'f', decimalsFor(step)));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 16 * u, plot.width(), 12 * u),
                     Qt::AlignHCenter | Qt::AlignTop, title);
}

} // namespace

void paintDeviationMap(QPainter& painter, const QRectF& area, const PipeReport& report, double u)
{
    const Range r = runRange(report);
    const double full = deviation_colours::kDefaultFullScaleMm;
    // 30 points at the left hold the clock labels and 150 at the right the colour bar and its key,
    // with 22 above for the title and 56 below for the ticks. The same layout serves u = 2.6 for
    // the PNG and u = kPoint in the PDF.
    const QRectF plot(area.left() + 30 * u, area.top() + 22 * u, area.width() - 150 * u,
                      area.height() - 56 * u);
    painter.save();
    painter.setFont(font(11 * u, true));
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(area.left(), area.top(), area.width(), 18 * u), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Wall departure from the nominal shape, unrolled (seen from inside, looking "
                       "along the run)"));
    painter.drawImage(plot, mapImage(report, r));
    painter.setPen(QPen(Qt::black, 0.6 * u));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    // Clock positions down the side: 12 at the crown, 3 at the right, 6 at the invert.
    painter.setFont(font(8 * u));
    const char* const clocks[] = {"12", "3", "6", "9", "12"};
    // Five labels at quarter heights, 12, 3, 6, 9 and 12 again, match row k as clock k × 0.1; only
    // the three inner ones get dotted lines across.
    for (int i = 0; i < 5; ++i) {
        const double y = plot.top() + i * plot.height() / 4;
        painter.setPen(QPen(Qt::black, 0.5 * u));
        painter.drawLine(QPointF(plot.left() - 3 * u, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(area.left(), y - 6 * u, 25 * u, 12 * u), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromLatin1(clocks[i]));
        if (i > 0 && i < 4) {
            painter.setPen(QPen(QColor(0, 0, 0, 60), 0.4 * u, Qt::DotLine));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    xTicks(painter, plot, r, u, xTitle(report));

    // Colour bar: outward at the top, inward at the bottom.
    const QRectF bar(plot.right() + 22 * u, plot.top() + 20 * u, 12 * u, plot.height() * 0.6);
    // The bar's 200 rows run from +full at the top to −full at the bottom, each sampled at its
    // middle, so row 0 shows full × 199/200.
    QImage scale(1, 200, QImage::Format_ARGB32);
    for (int i = 0; i < 200; ++i)
        scale.setPixel(0, i, deviation_colours::colourOf(full - (i + 0.5) * 2 * full / 200, full));
    painter.drawImage(bar, scale);
    painter.setPen(QPen(Qt::black, 0.5 * u));
    painter.drawRect(bar);
    painter.setFont(font(7.5 * u));
    const double step = full / 2; // the ends, halfway and the nominal itself
    // Five labels: −full, −full/2, 0, +full/2 and +full; the slack keeps the top label when the
    // steps do not add up exactly.
    for (double v = -full; v <= full + 1e-9; v += step) {
        const double y = bar.top() + (full - v) / (2 * full) * bar.height();
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 3 * u, y));
        painter.drawText(QRectF(bar.right() + 5 * u, y - 6 * u, 40 * u, 12 * u),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 0));
    }
    painter.drawText(QRectF(bar.left() - 10 * u, bar.top() - 30 * u, 110 * u, 24 * u),
                     Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("departure (mm)\n+ outward"));
    painter.drawText(QRectF(bar.left() - 10 * u, bar.bottom() + 8 * u, 110 * u, 12 * u),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("− inward (dent)"));
    double y = bar.bottom() + 28 * u;
    for (auto [colour, text] :
         {std::pair<QRgb, QString>{deviation_colours::kSediment, QStringLiteral("sediment")},
          {deviation_colours::kNoWall, QStringLiteral("no wall seen")}}) {
        painter.fillRect(QRectF(bar.left(), y, 12 * u, 9 * u), QColor::fromRgb(colour));
        painter.drawRect(QRectF(bar.left(), y, 12 * u, 9 * u));
        painter.drawText(QRectF(bar.right() + 5 * u, y - 2 * u, 80 * u, 13 * u),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        y += 14 * u;
    }
    painter.restore();
}

// ---- Cross-sections ------------------------------------------------------------

QString sectionFigureText(const MeasuredSection& s, const PipeReport& report)
{
    // The first line (number, position, date and time) must stay first: sectionsPage splits it off
    // to go under the drawing and puts the rest beside it.
    const SectionFigures& f = s.figures;
    QStringList lines;
    lines << QStringLiteral("Section %1 at %2, %3 %4")
                 .arg(s.number)
                 .arg(positionText(report, s), s.date, s.time);
    // A failed section still lists every figure, and the missing ones print as dashes.
    if (f.failure != SectionFailure::None)
        lines << QStringLiteral("no figures: ") + sectionFailureText(f.failure, report.nominal);
    lines << QStringLiteral("diameter mean %1 m, min %2 m, max %3 m")
                 .arg(fixed(f.meanDiameter, 3), fixed(f.minDiameter, 3), fixed(f.maxDiameter, 3));
    lines << QStringLiteral("ovality %1 %, deflection %2 %").arg(fixed(f.ovality, 2), fixed(f.deflection, 2));
    // Fill is named only when it is deeper than 0; capacity loss is shown either way.
    QString fill = f.fillDepth && *f.fillDepth > 0
                       ? QStringLiteral("fill %1 m, capacity loss %2 %")
                             .arg(fixed(f.fillDepth, 3), fixed(f.capacityLoss, 1))
                       : QStringLiteral("no fill, capacity loss %1 %").arg(fixed(f.capacityLoss, 1));
    lines << fill;
    lines
        << QStringLiteral("open area %1 m² (%2 % of nominal)").arg(fixed(f.area, 3), fixed(f.areaPercent, 1));
    // A maxDeformationMm above 0 reads as inward and below 0 as outward, as in add(); 0 counts as
    // no deformation.
    if (f.deformationClock && f.maxDeformationMm && *f.maxDeformationMm != 0)
        lines << QStringLiteral("deformation %1 mm %2 at %3 o'clock")
                     .arg(std::fabs(*f.maxDeformationMm), 0, 'f', 0)
                     .arg(*f.maxDeformationMm > 0 ? QStringLiteral("inward") : QStringLiteral("outward"))
                     .arg(*f.deformationClock, 0, 'f', 1);
    else
        lines << QStringLiteral("no deformation");
    lines << QStringLiteral("coverage %1°, wall seen %2°%3")
                 .arg(s.coverage, 0, 'f', 0)
                 .arg(f.wallSeenDegrees, 0, 'f', 0)
                 .arg(s.flags().isEmpty() ? QString() : QStringLiteral(", flagged: ") + s.flags());
    return lines.join(QLatin1Char('\n'));
}

void paintSection(QPainter& painter, const QRectF& square, const MeasuredSection& section,
                  const PipeReport& report, double u)
{
    const SectionFigures& f = section.figures;
    // A u of 0 or less draws a bare thumbnail with no frame, clock face, scale bar or chord label;
    // observationsPage passes 0.
    const bool labels = u > 0;
    double cx = 0, cy = 0;
    // Drawn about the fitted centre when the shape fit is valid, otherwise about the origin.
    if (f.shape.valid) {
        cx = f.shape.cx;
        cy = f.shape.cy;
    }
    const std::vector<PlanePoint> outline = report.nominal.outline(cx, cy);
    // At least 5 cm, so a tiny or empty outline still gives a finite scale.
    double reach = 0.05;
    double invert = cy;
    for (const PlanePoint& p : outline) {
        reach = std::max(reach, std::hypot(p.x - cx, p.y - cy));
        invert = std::min(invert, p.y);
    }
    // One scale for both axes: a round pipe is drawn round.
    const double scale = square.width() / 2 / (reach * (labels ? 1.3 : 1.08));
    const QPointF mid = square.center();
    const auto at = [&](double x, double y) {
        return QPointF(mid.x() + (x - cx) * scale, mid.y() - (y - cy) * scale);
    };
    // The unit for dots and lines: u with labels, otherwise 1/150 of the thumbnail's width.
    const double pt = labels ? u : square.width() / 150;

    painter.save();
    painter.setClipRect(square);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (labels) {
        // The whole frame line inside the clip: one centred on the edge loses its outer half, and
        // at a fractional edge the toolkit may round the rest away.
        const double frame = 0.5 * u;
        painter.setPen(QPen(QColor(160, 160, 160), frame));
        painter.drawRect(square.adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2));
    }

    // Sediment: the nominal shape below the deposit's surface.
    if (f.fillDepth && *f.fillDepth > 0 && f.sedimentLevel) {
        const std::vector<PlanePoint> below =
            polygonBelowLine(outline, f.shape.cx, *f.sedimentLevel, f.sedimentSlope);
        QPolygonF poly;
        for (const PlanePoint& p : below)
            poly << at(p.x, p.y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(140, 109, 31, 90));
        painter.drawPolygon(poly);
    }

    // Points, debris first so the wall stays on top of it.
    for (int kind : {3, 2, 0, 1}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kClassColour[kind]);
        // Debris crosses are a third larger than the dots.
        const double r = (kind == 3 ? 1.6 : 1.2) * pt;
        for (const ClassifiedPoint& p : section.cloud) {
            if (int(p.kind) != kind)
                continue;
            const QPointF q = at(double(p.x), double(p.y));
            // A debris cross needs a pen; each kind sets no pen again at the start of its pass, so
            // the dots stay unstroked.
            if (kind == 3) {
                painter.setPen(QPen(kClassColour[3], 0.6 * pt));
                painter.drawLine(q + QPointF(-r, -r), q + QPointF(r, r));
                painter.drawLine(q + QPointF(-r, r), q + QPointF(r, -r));
            } else {
                painter.drawEllipse(q, r, r);
            }
        }
    }

    // The nominal shape over the points.
    QPolygonF nominal;
    for (const PlanePoint& p : outline)
        nominal << at(p.x, p.y);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kNominalColour, 0.7 * pt, Qt::DashLine));
    painter.drawPolygon(nominal);

    // The minimum chord through the centre, from the wall's departures every 0.1 h.
    const PolarShape polar(report.nominal);
    // Opposite clock positions are half the positions apart, so each chord joins k and k + half.
    const int half = SectionAnalysis::kClockPositions / 2;
    int best = -1;
    double bestChord = 0, bestA = 0, bestB = 0;
    // Where no wall was seen (under sediment) the wall's own shape stands in, as for the figures.
    const auto radius = [&](int k) {
        // The bearing runs clockwise from 12 o'clock: k = 0 points up, sin gives x and cos gives
        // y.
        const double bearing = k * 2 * kPi / SectionAnalysis::kClockPositions;
        const float d = section.deviationMm[std::size_t(k % SectionAnalysis::kClockPositions)];
        // A finite departure in mm is added to the nominal radius at that bearing: 12 mm outward
        // on a 0.3 m radius gives 0.312 m.
        if (std::isfinite(d))
            return polar.radius(bearing) + double(d) / 1000;
        // The polar radius of the fitted ellipse at this bearing, with its axes turned by angle.
        if (f.shape.ellipse && f.shape.a > 0 && f.shape.b > 0) {
            const double x = std::sin(bearing), y = std::cos(bearing);
            const double along = x * std::cos(f.shape.angle) + y * std::sin(f.shape.angle);
            const double across = -x * std::sin(f.shape.angle) + y * std::cos(f.shape.angle);
            return 1 / std::sqrt(along * along / (f.shape.a * f.shape.a) +
                                 across * across / (f.shape.b * f.shape.b));
        }
        return polar.radius(bearing);
    };
    // The smallest sum of opposite radii wins; the chord is then drawn from the centre out along
    // k's bearing and the opposite one.
    for (int k = 0; k < half; ++k) {
        const double ra = radius(k), rb = radius(k + half);
        if (best < 0 || ra + rb < bestChord) {
            best = k;
            bestChord = ra + rb;
            bestA = ra;
            bestB = rb;
        }
    }
    if (best >= 0) {
        const double bearing = best * 2 * kPi / SectionAnalysis::kClockPositions;
        const double sx = std::sin(bearing), sy = std::cos(bearing);
        painter.setPen(QPen(kChordColour, 1.1 * pt));
        painter.drawLine(at(cx + sx * bestA, cy + sy * bestA), at(cx - sx * bestB, cy - sy * bestB));
    }
    // A thumbnail ends here, without clock face, centre mark or scale bar.
    if (!labels) {
        painter.restore();
        return;
    }

    // Clock face just outside the nominal shape.
    painter.setFont(font(8 * u, true));
    // Ticks at every hour, from 1.03 to 1.09 × reach; numbers only at 3, 6, 9 and 12, placed at
    // 1.19 × reach.
    for (int hour = 1; hour <= 12; ++hour) {
        const double b = hour * 2 * kPi / 12;
        const double sx = std::sin(b), sy = std::cos(b);
        painter.setPen(QPen(QColor(110, 110, 110), 0.6 * u));
        painter.drawLine(at(cx + sx * reach * 1.03, cy + sy * reach * 1.03),
                         at(cx + sx * reach * 1.09, cy + sy * reach * 1.09));
        if (hour % 3 == 0) {
            const QPointF q = at(cx + sx * reach * 1.19, cy + sy * reach * 1.19);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(q.x() - 10 * u, q.y() - 6 * u, 20 * u, 12 * u), Qt::AlignCenter,
                             QString::number(hour));
        }
    }
    // Centre and scale bar.
    painter.setPen(QPen(Qt::black, 0.5 * u));
    const QPointF c = at(cx, cy);
    painter.drawLine(c + QPointF(-3 * u, 0), c + QPointF(3 * u, 0));
    painter.drawLine(c + QPointF(0, -3 * u), c + QPointF(0, 3 * u));
    // A round bar near 0.6 × reach, halved when it would pass 0.8 × reach. A reach of 0.35 m gives
    // niceStep(0.21) = 0.5, which is over 0.28, so the bar is 0.25 m.
    const double bar = niceStep(reach * 0.6) / (niceStep(reach * 0.6) > reach * 0.8 ? 2 : 1);
    const QPointF b0(square.left() + 6 * u, square.bottom() - 8 * u);
    painter.setPen(QPen(Qt::black, 1.2 * u));
    painter.drawLine(b0, b0 + QPointF(bar * scale, 0));
    painter.drawLine(b0 + QPointF(0, -2 * u), b0 + QPointF(0, 2 * u));
    painter.drawLine(b0 + QPointF(bar * scale, -2 * u), b0 + QPointF(bar * scale, 2 * u));
    painter.setFont(font(7.5 * u));
    painter.drawText(QRectF(b0.x(), b0.y() - 13 * u, bar * scale, 11 * u), Qt::AlignCenter,
                     QStringLiteral("%1 m").arg(bar));
    // The label gives the section's own minimum diameter figure, not the length of the chord drawn
    // above.
    if (f.minDiameter) {
        painter.setPen(kChordColour);
        painter.drawText(QRectF(square.right() - 96 * u, square.bottom() - 14 * u, 92 * u, 12 * u),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("min chord %1 m").arg(*f.minDiameter, 0, 'f', 3));
    }
    painter.restore();
}

// ---- Kept sections -------------------------------------------------------------

DrawnSections::DrawnSections(const PipeLimits& limits, double sectionEvery, int maxSpaced)
    : m_limits(limits), m_every(sectionEvery), m_maxSpaced(maxSpaced)
{
}

void DrawnSections::thinSpaced()
{
    // Every other spaced section goes and the spacing doubles: still even along the run,
    // and memory stays bounded however long the run.
    m_every *= 2;
    m_stride *= 2;
    // Only spaced entries (type < 0) are counted, and the 2nd, 4th and so on are dropped, so six
    // spaced sections become three. Kept worst sections are not touched.
    int seen = 0;
    std::vector<Kept> kept;
    kept.reserve(m_kept.size());
    for (Kept& k : m_kept) {
        if (k.type < 0 && seen++ % 2 == 1)
            continue;
        // m_lastSpaced moves to the last spaced section still kept, so the next add measures its
        // spacing from a section that remains.
        if (k.type < 0 && k.section.chainage)
            m_lastSpaced = k.section.chainage;
        kept.push_back(std::move(k));
    }
    m_kept = std::move(kept);
    // Rounds up: 7 spaced become 4, the 1st, 3rd, 5th and 7th.
    m_spaced = (m_spaced + 1) / 2;
}

void DrawnSections::add(const MeasuredSection& section)
{
    // How badly the section shows each kind of observation; 0 where it does not. The
    // stretches follow a defect down to half its limit, as the observations do.
    double severity[kTypes] = {};
    const SectionFigures& f = section.figures;
    for (const Deformation& d : f.deformations) {
        // A departure under half the limit does not count: with a 20 mm limit, 9 mm is skipped and
        // 11 mm counts.
        if (std::fabs(d.depthMm) < 0.5 * m_limits.deformationLimitMm)
            continue;
        // A positive depth is inward, a dent; a negative one is outward, a bulge.
        double& s = severity[int(d.depthMm > 0 ? Observation::Type::DeformationIn
                                               : Observation::Type::DeformationOut)];
        s = std::max(s, std::fabs(d.depthMm));
    }
    if (f.fillDepth && *f.fillDepth >= 0.5 * m_limits.sedimentLimit && f.sedimentArcDegrees > 0)
        severity[int(Observation::Type::Sediment)] = 1000 * *f.fillDepth;
    if (section.modelledFlag)
        severity[int(Observation::Type::CoverageGap)] = std::max(1.0, f.gapArcDegrees);
    // For each type, a stretch stays open while consecutive sections show that type. The worst
    // section seen is held in m_best and moved to m_kept when the first section without it closes
    // the stretch.
    for (int t = 0; t < kTypes; ++t) {
        if (severity[t] > 0) {
            // A strictly greater severity is needed to replace the held section, so of two equal
            // sections the earlier one stays.
            if (!m_open[t] || severity[t] > m_best[t].severity)
                m_best[t] = {section, t, severity[t]};
            m_open[t] = true;
        } else if (m_open[t]) {
            m_kept.push_back(std::move(m_best[t]));
            m_best[t] = {};
            m_open[t] = false;
        }
    }
    bool spaced = false;
    // With a chainage, a section is spaced when it is the first, when it crosses into a new
    // m_every bin, or when it sits at the last spaced chainage. With m_every at 5 m and the last
    // spaced at 12 m, 14.9 m is not spaced and 15.1 m is.
    if (section.chainage) {
        spaced =
            !m_lastSpaced || std::fabs(*section.chainage - *m_lastSpaced) < 1e-9 ||
            (m_every > 0 && std::floor(*section.chainage / m_every) != std::floor(*m_lastSpaced / m_every));
        if (spaced)
            m_lastSpaced = *section.chainage;
    } else {
        // Without a chainage, every m_stride-th section is spaced; a negative m_sinceSpaced makes
        // the next section spaced.
        spaced = m_sinceSpaced < 0 || m_sinceSpaced >= m_stride - 1;
        m_sinceSpaced = spaced ? 0 : m_sinceSpaced + 1;
    }
    if (spaced) {
        m_kept.push_back({section, -1, 0});
        // An m_maxSpaced of 0 or less puts no bound on the count.
        if (++m_spaced > m_maxSpaced && m_maxSpaced > 0)
            thinSpaced();
    }
}

// Called after the last add: without it, stretches still open at the run's end have no kept
// section, and worstOf finds nothing for them.
void DrawnSections::finish()
{
    for (int t = 0; t < kTypes; ++t)
        if (m_open[t]) {
            m_kept.push_back(std::move(m_best[t]));
            m_best[t] = {};
            m_open[t] = false;
        }
}

// Of the kept worst sections of the observation's type inside its section range, the one with the
// highest severity; on a tie the first found stays. Null when none matches.
const MeasuredSection* DrawnSections::worstOf(const Observation& o) const
{
    const Kept* best = nullptr;
    for (const Kept& k : m_kept)
        if (k.type == int(o.type) && k.section.number >= o.firstSection &&
            k.section.number <= o.lastSection && (!best || k.severity > best->severity))
            best = &k;
    return best ? &best->section : nullptr;
}

// ---- The document --------------------------------------------------------------

namespace {

// Pages are laid out in the 297 x 210 mm landscape page in its units.
const QRectF kBody(12 * kMm, 20 * kMm, 273 * kMm, 175 * kMm);

struct Summary {
    std::optional<double> maxOvality, meanOvality, maxDeflection, meanDeflection, maxFill, maxLoss;
    double volume = 0;
    double overOvality = 0, overFill = 0, overDeformation = 0, underCoverage = 0; // m, or sections
    // Indexed by observation type, in kTypeTitle's order.
    int counts[4] = {};
};

Summary summarise(const PipeReport& report)
{
    Summary s;
    double sumOv = 0, sumDef = 0;
    int nOv = 0, nDef = 0;
    const auto maxOf = [](std::optional<double>& m, const std::optional<double>& v) {
        if (v && (!m || *v > *m))
            m = v;
    };
    for (const MeasuredSection& m : report.sections) {
        const SectionFigures& f = m.figures;
        maxOf(s.maxOvality, f.ovality);
        maxOf(s.maxDeflection, f.deflection);
        maxOf(s.maxFill, f.fillDepth);
        maxOf(s.maxLoss, f.capacityLoss);
        if (f.ovality) {
            sumOv += *f.ovality;
            ++nOv;
        }
        if (f.deflection) {
            sumDef += *f.deflection;
            ++nDef;
        }
        s.volume += sedimentVolume(m).value_or(0);
        // Without a chainage each flagged section counts as 1, so the over-limit rows read in
        // sections.
        const double length =
            report.haveChainage ? std::fabs(sectionEnd(report, m) - sectionStart(report, m)) : 1;
        s.overOvality += m.ovalityFlag ? length : 0;
        s.overFill += m.fillFlag ? length : 0;
        s.overDeformation += m.deformationFlag ? length : 0;
        s.underCoverage += m.coverageFlag ? length : 0;
    }
    // A mean stays empty when no section had the figure, and then prints as a dash.
    if (nOv)
        s.meanOvality = sumOv / nOv;
    if (nDef)
        s.meanDeflection = sumDef / nDef;
    for (const Observation& o : report.observations)
        ++s.counts[int(o.type)];
    return s;
}

QString shapeText(const NominalShape& n)
{
    switch (n.kind) {
    case NominalShape::Kind::Circle: return QStringLiteral("circle, %1 m").arg(n.diameter, 0, 'f', 3);
    case NominalShape::Kind::HorseShoe:
        return QStringLiteral("horse shoe, %1 m wide, %2 m high")
            .arg(n.width, 0, 'f', 3)
            .arg(n.height, 0, 'f', 3);
    case NominalShape::Kind::Oval:
        return QStringLiteral("oval, %1 m wide, %2 m high").arg(n.width, 0, 'f', 3).arg(n.height, 0, 'f', 3);
    case NominalShape::Kind::Irregular: break;
    }
    // Reached by the irregular kind only, after the switch.
    return QStringLiteral("irregular circle, %1 m over %2 m")
        .arg(NominalShape::kIrregularUpper, 0, 'f', 1)
        .arg(NominalShape::kIrregularLower, 0, 'f', 1);
}

// Date and time of the survey's first and last whole records: a few records read at its two ends.
std::pair<QString, QString> recordTimes(const QString& path)
{
    std::pair<QString, QString> times{QStringLiteral("–"), QStringLiteral("–")};
    QFile file(path);
    // With no path, or a file that cannot be opened, both times stay as dashes.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return times;
    VqkReader reader(&file);
    for (QString* text : {&times.first, &times.second}) {
        // The first time comes from the start of the file; the last is looked for in the final
        // four maximum-size records' worth of bytes.
        reader.seek(text == &times.first ? 0 : reader.length() - 4 * VqkReader::kMaxRecordSize);
        // Up to 16 reads from each starting point. Damaged or partial records are skipped, and at
        // the end each whole record overwrites the text, so the last one read stays.
        for (int i = 0; i < 16; ++i) {
            const VqkReader::Result r = reader.next();
            if (r.status == VqkReader::Status::End)
                break;
            if (r.status != VqkReader::Status::Record)
                continue;
            *text =
                r.record.date + QLatin1Char(' ') + r.record.time + QLatin1Char('.') + r.record.milliseconds;
            if (text == &times.first)
                break;
        }
    }
    return times;
}

QString orNone(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(not given)") : text;
}

// Two-column rows: a label and its value.
double table(QPainter& painter, double x, double y, double w,
             const std::vector<std::pair<QString, QString>>& rows, double u, const QString& title,
             double split = 0.55, bool draw = true)
{
    painter.setFont(font(11 * u, true));
    painter.setPen(Qt::black);
    if (draw)
        painter.drawText(QRectF(x, y, w, 16 * u), Qt::AlignLeft | Qt::AlignVCenter, title);
    // y moves past the title even when it is empty or not drawn, so a measuring pass gives the
    // same height as a drawn one.
    y += 18 * u;
    painter.setFont(font(9 * u));
    // Long values wrap (at any character when a word is longer than the cell), so they are
    // shown whole; the row grows to hold them.
    const QFontMetricsF metrics(painter.font());
    const auto flags = [&metrics](const QString& text, double width) {
        const QStringList words = text.split(QLatin1Char(' '));
        const bool longWord = std::any_of(words.begin(), words.end(), [&](const QString& word) {
            return metrics.horizontalAdvance(word) > width;
        });
        return int(Qt::AlignLeft | Qt::AlignVCenter) | (longWord ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
    };
    // The label column takes split of the width: at 0.32, about a third.
    const double labelW = w * split - 6 * u, valueW = w * (1 - split) - 4 * u;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int labelFlags = flags(rows[i].first, labelW), valueFlags = flags(rows[i].second, valueW);
        const double need =
            std::max(painter.boundingRect(QRectF(0, 0, labelW, 1e6), labelFlags, rows[i].first).height(),
                     painter.boundingRect(QRectF(0, 0, valueW, 1e6), valueFlags, rows[i].second).height());
        // A row is at least 14.5 points high, or the taller of its wrapped label and value plus 3
        // points.
        const double row = std::max(14.5 * u, need + 3 * u);
        // With draw false nothing is painted but y still advances, so the call returns the height
        // the table would take.
        if (!draw) {
            y += row;
            continue;
        }
        if (i % 2 == 0)
            painter.fillRect(QRectF(x, y, w, row), QColor(238, 242, 247));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 4 * u, y, labelW, row), labelFlags, rows[i].first);
        painter.drawText(QRectF(x + w * split, y, valueW, row), valueFlags, rows[i].second);
        y += row;
    }
    painter.setPen(QPen(QColor(150, 150, 150), 0.5 * u));
    if (draw)
        painter.drawLine(QPointF(x, y), QPointF(x + w, y));
    // The y under the last row, where the next table can start.
    return y;
}

QString headText(const HeadSettings& h)
{
    return QStringLiteral("range %1 m, gain %2 dB, pulse %3 µs, speed of sound %4 m/s")
        .arg(h.rangeM, 0, 'g', 4)
        .arg(h.gainDb)
        .arg(h.pulseUs)
        .arg(h.speedOfSound, 0, 'f', 0);
}

std::vector<std::pair<QString, QString>> equipmentRows(const PipeReport& report)
{
    std::vector<std::pair<QString, QString>> rows;
    // The head works at one frequency; the records do not store it.
    rows.emplace_back(QStringLiteral("Sonar frequency"), QStringLiteral("2.25 MHz (the head's own)"));
    if (report.headSettings.empty())
        return rows;
    const HeadSettings& first = report.headSettings.front();
    rows.emplace_back(QStringLiteral("Range"), QStringLiteral("%1 m").arg(first.rangeM, 0, 'g', 4));
    rows.emplace_back(QStringLiteral("Gain"), QStringLiteral("%1 dB").arg(first.gainDb));
    rows.emplace_back(QStringLiteral("Pulse length"), QStringLiteral("%1 µs").arg(first.pulseUs));
    rows.emplace_back(QStringLiteral("Speed of sound"),
                      QStringLiteral("%1 m/s").arg(first.speedOfSound, 0, 'f', 0));
    // headSettings holds the first record's settings first, so the changes start at index 1.
    if (report.headSettingChanges == 0) {
        rows.emplace_back(QStringLiteral("Changes during the run"), QStringLiteral("none"));
        return rows;
    }
    constexpr std::size_t kListed = 4; // on the cover, beside the summary
    // At most four changes are listed; with 7 changes, entries 1 to 4 are shown and a last row
    // says 7 in all.
    for (std::size_t i = 1; i < std::min(report.headSettings.size(), kListed + 1); ++i) {
        const HeadSettings& h = report.headSettings[i];
        rows.emplace_back(h.chainage ? QStringLiteral("Changed at %1 m").arg(*h.chainage, 0, 'f', 2)
                                     : QStringLiteral("Changed at record %1").arg(h.record),
                          headText(h));
    }
    if (report.headSettingChanges > (long long)kListed)
        rows.emplace_back(
            QStringLiteral("Changes during the run"),
            QStringLiteral("%1 in all (the first %2 above)").arg(report.headSettingChanges).arg(kListed));
    return rows;
}

void coverPage(QPainter& painter, const PipeReport& report, const ReportPdfInfo& info,
               const QString& surveyFile)
{
    // Title and asset line at the top; the survey header on the left; summary and equipment on the
    // right, with the survey table under the header or beside it; warnings at the bottom.
    const double u = kPoint;
    painter.setFont(font(20 * u, true));
    painter.setPen(QColor(0, 50, 110));
    painter.drawText(QRectF(kBody.left(), kBody.top(), kBody.width(), 28 * u),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pipe condition survey"));
    painter.setFont(font(12 * u));
    painter.setPen(Qt::black);
    // Shortened here; the survey header below holds every text whole.
    painter.drawText(QRectF(kBody.left(), kBody.top() + 28 * u, kBody.width(), 18 * u),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(
                         QStringLiteral("Asset %1 — run %2").arg(orNone(info.asset), orNone(info.run)),
                         Qt::ElideRight, int(kBody.width())));

    // first and last are read only when there are sections.
    const MeasuredSection* first = report.sections.empty() ? nullptr : &report.sections.front();
    const MeasuredSection* last = report.sections.empty() ? nullptr : &report.sections.back();
    QString covered = QStringLiteral("–");
    if (first) {
        const Range r = runRange(report);
        covered = report.haveChainage ? QStringLiteral("%1 m to %2 m (%3 m)")
                                            .arg(r.from, 0, 'f', 2)
                                            .arg(r.to, 0, 'f', 2)
                                            .arg(r.to - r.from, 0, 'f', 2)
                                      : QStringLiteral("records %1 to %2 (no chainage)")
                                            .arg(first->firstRecord)
                                            .arg(last->lastRecord);
    }
    const auto times = recordTimes(info.surveyPath);
    QString nodes = orNone(info.startNode) + QStringLiteral(" to ") + orNone(info.finishNode);
    const std::vector<std::pair<QString, QString>> header = {
        {QStringLiteral("Client"), orNone(info.client)},
        {QStringLiteral("Contractor"), orNone(info.contractor)},
        {QStringLiteral("Operator"), orNone(info.operatorName)},
        {QStringLiteral("Asset"), orNone(info.asset)},
        {QStringLiteral("Run"), orNone(info.run)},
        {QStringLiteral("Nodes, start to finish"), nodes},
        {QStringLiteral("Direction of travel"), orNone(info.direction)},
        {QStringLiteral("Location"), orNone(info.location)},
        {QStringLiteral("Pipe material"), orNone(info.material)},
        {QStringLiteral("Year built"), orNone(info.yearBuilt)},
        {QStringLiteral("Chainage reference"), orNone(info.chainageReference)},
        {QStringLiteral("Clock positions"),
         QStringLiteral("looking along the direction of travel: 12 at the crown, 3 on the right")},
        {QStringLiteral("Note"), orNone(info.note)},
    };
    const std::vector<std::pair<QString, QString>> survey = {
        {QStringLiteral("Survey file"), surveyFile},
        {QStringLiteral("First record"), times.first},
        {QStringLiteral("Last record"), times.second},
        {QStringLiteral("Chainage covered"), covered},
        {QStringLiteral("Nominal shape"), shapeText(report.nominal)},
        {QStringLiteral("Records"), QString::number(report.records)},
        {QStringLiteral("Cross-sections"), QString::number(report.sections.size())},
        {QStringLiteral("Damaged records skipped"), QString::number(report.skipped.size())},
    };
    const double colW = kBody.width() / 2 - 8 * kMm;
    // The header table starts 50 points down, under the title and the asset line.
    const double left = table(painter, kBody.left(), kBody.top() + 50 * u, colW, header, u,
                              QStringLiteral("Survey header"), 0.32);

    const Summary s = summarise(report);
    const QString unit = report.haveChainage ? QStringLiteral(" m") : QStringLiteral(" sections");
    const int lengthDecimals = report.haveChainage ? 2 : 0;
    const PipeLimits& l = report.limits;
    const std::vector<std::pair<QString, QString>> summary = {
        {QStringLiteral("Ovality, max / mean"),
         QStringLiteral("%1 % / %2 %").arg(fixed(s.maxOvality, 2), fixed(s.meanOvality, 2))},
        {QStringLiteral("Deflection, max / mean"),
         QStringLiteral("%1 % / %2 %").arg(fixed(s.maxDeflection, 2), fixed(s.meanDeflection, 2))},
        {QStringLiteral("Fill depth, max"), QStringLiteral("%1 m").arg(fixed(s.maxFill, 3))},
        {QStringLiteral("Capacity loss, max"), QStringLiteral("%1 %").arg(fixed(s.maxLoss, 2))},
        {QStringLiteral("Sediment volume, total"), report.haveChainage
                                                       ? QStringLiteral("%1 m³").arg(s.volume, 0, 'f', 3)
                                                       : QStringLiteral("– (no chainage)")},
        {QStringLiteral("Over the ovality limit (%1 %)").arg(l.ovalityLimit),
         fixed(s.overOvality, lengthDecimals) + unit},
        {QStringLiteral("Over the fill limit (%1 m)").arg(l.fillLimit),
         fixed(s.overFill, lengthDecimals) + unit},
        {QStringLiteral("Over the deformation limit (%1 mm)").arg(l.deformationLimitMm),
         fixed(s.overDeformation, lengthDecimals) + unit},
        {QStringLiteral("Under %1° coverage").arg(l.minCoverage),
         fixed(s.underCoverage, lengthDecimals) + unit},
        {QStringLiteral("Observations: dents"), QString::number(s.counts[0])},
        {QStringLiteral("Observations: bulges"), QString::number(s.counts[1])},
        {QStringLiteral("Observations: sediment"), QString::number(s.counts[2])},
        {QStringLiteral("Observations: coverage gaps"), QString::number(s.counts[3])},
    };
    const double right = table(painter, kBody.left() + kBody.width() / 2, kBody.top() + 50 * u,
                               colW + 8 * kMm, summary, u, QStringLiteral("Summary"));
    const double equipment =
        table(painter, kBody.left() + kBody.width() / 2, right + 6 * u, colW + 8 * kMm, equipmentRows(report),
              u, QStringLiteral("Equipment and settings (from the records)"));
    // The survey's own rows under the header while they fit above the warnings, else beside it.
    const double warnings = kBody.bottom() - 18 * u * double(report.warnings.size());
    // A measuring pass at the origin that draws nothing and gives the survey table's height.
    const double height = table(painter, 0, 0, colW, survey, u, QString(), 0.32, false);
    if (left + 6 * u + height <= warnings)
        table(painter, kBody.left(), left + 6 * u, colW, survey, u, QStringLiteral("Survey"), 0.32);
    else
        table(painter, kBody.left() + kBody.width() / 2, equipment + 6 * u, colW + 8 * kMm, survey, u,
              QStringLiteral("Survey"));

    // Warnings last on the page, where the eye ends, in red.
    painter.setFont(font(11 * u, true));
    painter.setPen(QColor(170, 20, 20));
    double y = kBody.bottom() - 18 * u * double(report.warnings.size());
    for (const QString& warning : report.warnings) {
        painter.drawText(QRectF(kBody.left(), y, kBody.width(), 18 * u), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Warning: ") + warning);
        y += 18 * u;
    }
}

void methodPage(QPainter& painter, const PipeReport& report)
{
    const double u = kPoint;
    painter.setFont(font(14 * u, true));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kBody.left(), kBody.top(), kBody.width(), 20 * u),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Method and accuracy"));
    // %2 is empty for a circle; for other shapes it adds the clause saying the nominal shape's own
    // ovality is taken off.
    const QString text =
        QStringLiteral(
            "The profiling sonar turns its head through the pipe; the echoes of one full turn (or of one sweep "
            "between two reversals) make a cross-section, placed along the run by the recorded distance "
            "(chainage). Each section is registered to the pipe: an ellipse is fitted to the wall when it fits "
            "clearly better than a circle, otherwise the nominal %1 is moved (and turned by up to 15°, as a rolled head turns it) onto the wall, so the figures are "
            "measured about the pipe's own centre and not about the head. Every echo is then classed as wall, "
            "deformation (a run of wall leaving the wall's own shape, inward or outward, with wall on both "
            "sides), sediment (a straight surface across the invert, level or tilted up to 10°, fitted by consensus to the echoes inside the wall, meeting the wall on both sides, with no wall seen under it; a curved run that follows the wall is a dent, not sediment) or debris (echoes in "
            "the water, not joined to the wall). Diameters are taken through the registered centre over wall "
            "and deformation echoes; ovality is 100 × (mean − min) / mean%2 and deflection 100 × (nominal − min) "
            "/ nominal; the open area lies inside the wall and above the sediment, and the capacity loss is the "
            "share of the nominal area it lacks. A section's sediment volume is its sediment area times its "
            "length along the run. A defect followed through consecutive sections at overlapping clock "
            "positions, down to half its limit, is one observation. Clock positions are seen looking along the "
            "direction of travel: 12 at the crown, 3 on the right. The tolerances below hold on surveys of "
            "known shape, with the head off the pipe's centre and 2 mm range noise; sediment thinner than about 5 mm is not told from a bare invert and reads 0.")
            .arg(shapeText(report.nominal),
                 report.nominal.kind == NominalShape::Kind::Circle
                     ? QString()
                     : QStringLiteral(
                           ", less the nominal shape's own (%1 %), so that the shape as built reads 0,")
                           .arg(report.nominalOvality, 0, 'f', 2));
    painter.setFont(font(10 * u));
    // The paragraph gets a fixed box 175 points high, and the accuracy table starts 10 points
    // under the box, wherever the text itself ends.
    const QRectF para(kBody.left(), kBody.top() + 26 * u, kBody.width() * 0.92, 175 * u);
    painter.drawText(para, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    // Ovality and deflection hold 0.3 points, or in a small pipe what 2 mm of its diameter is.
    const double size = report.nominal.nominalDiameter();
    // A 0.5 m pipe gives 100 × 0.002 / 0.5 = 0.4 points, shown with 2 decimals. A 1 m pipe gives
    // 0.2, which is raised to 0.3 and shown with 1. A size of 0 gives 0.3.
    const double points = size > 0 ? std::max(0.3, 100 * 0.002 / size) : 0.3;
    const std::vector<std::pair<QString, QString>> accuracy = {
        {QStringLiteral("Mean, min and max diameter"), QStringLiteral("± 3 mm")},
        {QStringLiteral("Ovality, deflection (%1 m pipe)").arg(size, 0, 'g', 3),
         QStringLiteral("± %1 percentage points").arg(points, 0, 'f', points > 0.3 + 1e-9 ? 2 : 1)},
        {QStringLiteral("Fill depth"), QStringLiteral("± 5 mm")},
        {QStringLiteral("Capacity loss"), QStringLiteral("± 0.5 percentage points")},
        {QStringLiteral("Dent or bulge depth"), QStringLiteral("± 5 mm")},
        {QStringLiteral("Dent or bulge position"), QStringLiteral("± 0.5 h of clock")},
    };
    table(painter, kBody.left(), para.bottom() + 10 * u, kBody.width() / 2, accuracy, u,
          QStringLiteral("Accuracy (per section)"));
}

void observationsPage(QPainter& painter, const PipeReport& report, const DrawnSections& drawn,
                      std::size_t from)
{
    const double u = kPoint;
    painter.setFont(font(14 * u, true));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kBody.left(), kBody.top(), kBody.width(), 20 * u),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Observations"));
    // The left edges of the ten columns in mm; each cell runs to the next edge, and the last
    // column holds the thumbnail.
    const double cols[] = {0, 12, 42, 70, 110, 136, 168, 188, 210, 238}; // mm from the body's left
    const char* const heads[] = {"No.",   "Type",  "Code", "Chainage", "Sections",
                                 "Clock", "Depth", "Arc",  "Area",     "Worst section"};
    constexpr int kColumns = 10;
    double y = kBody.top() + 24 * u;
    painter.setFont(font(9 * u, true));
    for (int i = 0; i < kColumns; ++i)
        painter.drawText(QRectF(kBody.left() + cols[i] * kMm, y, 40 * kMm, 14 * u),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(heads[i]));
    y += 15 * u;
    painter.setPen(QPen(Qt::black, 0.6 * u));
    painter.drawLine(QPointF(kBody.left(), y), QPointF(kBody.right(), y));
    // With no observations there is still one page, which shows only this line.
    if (report.observations.empty()) {
        painter.setFont(font(10 * u));
        painter.drawText(
            QRectF(kBody.left(), y + 6 * u, kBody.width(), 20 * u), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("No observations: no dent, bulge, sediment or coverage gap reached its limit."));
        return;
    }
    const double rowH = 20 * kMm;
    painter.setFont(font(9 * u));
    // This page shows observations from through from + 6.
    for (std::size_t i = from; i < std::min(report.observations.size(), from + kObservationsPerPage); ++i) {
        const Observation& o = report.observations[i];
        if ((i - from) % 2 == 0)
            painter.fillRect(QRectF(kBody.left(), y, kBody.width(), rowH), QColor(244, 246, 250));
        QString chainage = QStringLiteral("–");
        // A missing end chainage repeats the start.
        if (o.chainageStart)
            chainage = QStringLiteral("%1 – %2 m")
                           .arg(*o.chainageStart, 0, 'f', 2)
                           .arg(o.chainageEnd.value_or(*o.chainageStart), 0, 'f', 2);
        const QString depth =
            o.maxDepthMm ? QStringLiteral("%1 mm").arg(*o.maxDepthMm, 0, 'f', 0) : QStringLiteral("–");
        const ObservationCode code = observationCode(o, report.nominal);
        const QString cells[] = {
            QString::number(o.number),
            QString::fromLatin1(kTypeTitle[int(o.type)]),
            code.code.isEmpty()   ? QStringLiteral("–")
            : code.quantification ? QStringLiteral("%1 %2 %3")
                                        .arg(code.code)
                                        .arg(*code.quantification, 0, 'f', 1)
                                        .arg(code.unit)
                                  : code.code,
            chainage,
            QStringLiteral("%1 – %2").arg(o.firstSection).arg(o.lastSection),
            QStringLiteral("%1 to %2 h").arg(o.clockFrom, 0, 'f', 1).arg(o.clockTo, 0, 'f', 1),
            depth,
            QStringLiteral("%1°").arg(o.arcDegrees, 0, 'f', 0),
            o.area ? QStringLiteral("%1 m²").arg(*o.area, 0, 'f', 4) : QStringLiteral("–")};
        painter.setPen(Qt::black);
        // Nine text cells; the tenth column holds the drawing.
        for (int c = 0; c < kColumns - 1; ++c)
            painter.drawText(QRectF(kBody.left() + cols[c] * kMm, y, (cols[c + 1] - cols[c]) * kMm, rowH),
                             Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
        // A thumbnail only when the observation's worst section was kept; the number beside it is
        // that section's.
        if (const MeasuredSection* worst = drawn.worstOf(o)) {
            const QRectF thumb(kBody.left() + cols[kColumns - 1] * kMm, y + 1 * kMm, rowH - 2 * kMm,
                               rowH - 2 * kMm);
            // u = 0 draws the bare thumbnail.
            paintSection(painter, thumb, *worst, report, 0);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(thumb.right() + 1 * kMm, y, 12 * kMm, rowH),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::number(worst->number));
        }
        y += rowH;
    }
}

void legendRow(QPainter& painter, double y, double u)
{
    double x = kBody.left();
    painter.setFont(font(8.5 * u));
    const auto item = [&](const std::function<void(const QRectF&)>& swatch, const QString& text) {
        const QRectF box(x, y, 14 * u, 10 * u);
        swatch(box);
        painter.setPen(Qt::black);
        const double w = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(QRectF(x + 17 * u, y - 2 * u, w + 4 * u, 14 * u), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
        // Each item advances by its swatch, its text width and a 16-point gap, so the items run
        // left to right on one line without overlapping.
        x += 17 * u + w + 16 * u;
    };
    const char* const names[] = {"wall", "deformation", "sediment echoes", "debris"};
    // The same four point classes, in kClassColour order, as the dots in paintSection.
    for (int k = 0; k < 4; ++k)
        item(
            [&](const QRectF& b) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(kClassColour[k]);
                painter.drawEllipse(b.center(), 2.5 * u, 2.5 * u);
            },
            QString::fromLatin1(names[k]));
    item([&](const QRectF& b) { painter.fillRect(b, QColor(140, 109, 31, 90)); },
         QStringLiteral("sediment (fill)"));
    item(
        [&](const QRectF& b) {
            painter.setPen(QPen(kNominalColour, 1.2 * u, Qt::DashLine));
            painter.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
        },
        QStringLiteral("nominal shape"));
    item(
        [&](const QRectF& b) {
            painter.setPen(QPen(kChordColour, 1.5 * u));
            painter.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
        },
        QStringLiteral("min chord"));
}

void sectionsPage(QPainter& painter, const PipeReport& report,
                  const std::vector<const DrawnSections::Kept*>& kept, const std::map<int, QString>& why,
                  std::size_t from)
{
    const double u = kPoint;
    painter.setFont(font(14 * u, true));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kBody.left(), kBody.top(), kBody.width(), 20 * u),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Cross-sections (to scale, looking along the direction of travel)"));
    legendRow(painter, kBody.top() + 24 * u, u);
    // Two rows of three: the square to scale on the left of its cell, its figures beside it.
    const double w = kBody.width() / kSectionColumns;
    const double top = kBody.top() + 40 * u;
    const double h = (kBody.bottom() - top) / 2;
    // The square is the smaller of the row height less 32 points, which holds the title and first
    // line under it, and 56% of the cell width; the rest of the width holds the figures.
    const double side = std::min(h - 32 * u, w * 0.56);
    for (std::size_t i = from; i < std::min(kept.size(), from + kSectionsPerPage); ++i) {
        const DrawnSections::Kept& k = *kept[i];
        const int cell = int(i - from);
        const double x = kBody.left() + (cell % kSectionColumns) * w;
        const double y = top + (cell / kSectionColumns) * h;
        const QRectF square(x, y, side, side);
        // Drawn at 0.8 u, so its clock numbers and labels are smaller than the page text.
        paintSection(painter, square, k.section, report, u * 0.8);
        painter.setPen(Qt::black);
        painter.setFont(font(8.5 * u, true));
        const auto reason = why.find(k.section.number);
        // why holds the observations a section shows at their worst; any other section is a spaced
        // one.
        const QString title = reason != why.end() ? reason->second : QStringLiteral("Section along the run");
        const double textW = w - 5 * kMm;
        painter.drawText(QRectF(x, square.bottom() + 2 * u, textW, 11 * u), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, int(textW)));
        painter.setFont(font(7 * u));
        const QStringList lines = sectionFigureText(k.section, report).split(QLatin1Char('\n'));
        // The first line (which section, where, when) under the title; the rest beside the square.
        painter.drawText(QRectF(x, square.bottom() + 13 * u, textW, 10 * u), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(lines.value(0), Qt::ElideRight, int(textW)));
        // The remaining figures go beside the square, 14 points below its top, and wrap within the
        // rest of the cell.
        painter.drawText(QRectF(square.right() + 2 * kMm, y + 14 * u, textW - side - 2 * kMm, side),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         lines.mid(1).join(QLatin1Char('\n')));
    }
}

void frame(QPainter& painter, const ReportPdfInfo& info, const QString& surveyFile, int page, int pages)
{
    const double u = kPoint;
    painter.setPen(QPen(QColor(120, 120, 120), 0.5 * u));
    // Rules at 15 mm and 200 mm frame the body from 20 to 195 mm, with the header text above and
    // the footer text below.
    painter.drawLine(QPointF(kBody.left(), 15 * kMm), QPointF(kBody.right(), 15 * kMm));
    painter.drawLine(QPointF(kBody.left(), 200 * kMm), QPointF(kBody.right(), 200 * kMm));
    painter.setPen(Qt::black);
    painter.setFont(font(8.5 * u));
    // Long names are shortened each on its own, so the direction and the title stay on the line.
    const QFontMetricsF metrics(painter.font());
    const QString title = QStringLiteral("Pipe condition survey");
    // The room left of the right-aligned title, less 10 mm.
    const double room = kBody.width() - metrics.horizontalAdvance(title) - 10 * kMm;
    const QString tail = info.direction.isEmpty() ? QString() : QStringLiteral("  ·  %1").arg(info.direction);
    // Asset and run each get half of what remains after the direction and the fixed words, and
    // each is shortened on its own.
    const double each = (room - metrics.horizontalAdvance(tail)) / 2 -
                        metrics.horizontalAdvance(QStringLiteral("Asset   ·  "));
    const QString head = QStringLiteral("Asset %1  ·  Run %2")
                             .arg(metrics.elidedText(orNone(info.asset), Qt::ElideRight, each),
                                  metrics.elidedText(orNone(info.run), Qt::ElideRight, each)) +
                         tail;
    painter.drawText(QRectF(kBody.left(), 8 * kMm, room, 6 * kMm), Qt::AlignLeft | Qt::AlignVCenter, head);
    painter.drawText(QRectF(kBody.left(), 8 * kMm, kBody.width(), 6 * kMm), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Pipe condition survey"));
    // The program and survey file name are shortened in the middle, so both ends stay.
    painter.drawText(QRectF(kBody.left(), 201 * kMm, kBody.width() * 0.8, 6 * kMm),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(info.program + QStringLiteral("  ·  ") + surveyFile, Qt::ElideMiddle,
                                        kBody.width() * 0.8));
    painter.drawText(QRectF(kBody.left(), 201 * kMm, kBody.width(), 6 * kMm),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("page %1 of %2").arg(page).arg(pages));
}

QString failedAt(const QString& path, const QString& reason)
{
    return path + QStringLiteral(": ") + reason;
}

} // namespace

bool writeReportPdf(const PipeReport& report, const DrawnSections& drawn, const ReportPdfInfo& info,
                    QString* pdfPath, QString* error)
{
    // The output goes next to sections.csv, so report.csvPath must be set.
    const QDir outDir(QFileInfo(report.csvPath).path());
    const QString pdf = outDir.filePath(QStringLiteral("report.pdf"));
    const QString map = outDir.filePath(QStringLiteral("deviation-map.png"));
    // The PDF path is given back even when writing fails.
    if (pdfPath)
        *pdfPath = pdf;
    const QString surveyFile = QFileInfo(info.surveyPath).fileName();

    {
        // 2400 × 900 pixels, drawn with u = 2.6 inside a 20-pixel margin.
        QImage image(2400, 900, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintDeviationMap(painter, QRectF(20, 20, 2360, 860), report, 2.6);
        painter.end();
        QString reason;
        // A failure returns at once with "path: reason", and nothing after it is written.
        if (!saveImageFile(image, map, "PNG", &reason)) {
            *error = failedAt(map, reason);
            return false;
        }
    }

    // Each section once, in the order along the run.
    std::vector<const DrawnSections::Kept*> kept;
    std::map<int, std::size_t> seen;
    // A defect's section is drawn when it shows an observation at its worst; a stretch
    // that never reached its limit is no observation.
    std::vector<const MeasuredSection*> worst;
    std::map<int, QString> why; // section number: the observations it shows at their worst
    // worst is built in the same order as the observations; an entry is null when no kept section
    // matched.
    for (const Observation& o : report.observations) {
        worst.push_back(drawn.worstOf(o));
        if (!worst.back())
            continue;
        QString& text = why[worst.back()->number];
        // A section that is the worst of several observations lists them all in its title, as in
        // "Worst of observation 2 (dent), 5 (sediment)".
        text += (text.isEmpty() ? QStringLiteral("Worst of observation ") : QStringLiteral(", ")) +
                QStringLiteral("%1 (%2)").arg(o.number).arg(QString::fromLatin1(kTypeShort[int(o.type)]));
    }
    // Kept worst sections that no observation picked are dropped; every spaced section stays.
    for (const DrawnSections::Kept& k : drawn.kept()) {
        if (k.type >= 0 && std::find(worst.begin(), worst.end(), &k.section) == worst.end())
            continue;
        // A section kept twice, as spaced and as a worst, is drawn once, and the worst entry
        // replaces the spaced one so its type and severity say why it is drawn.
        const auto it = seen.find(k.section.number);
        if (it == seen.end()) {
            seen[k.section.number] = kept.size();
            kept.push_back(&k);
        } else if (k.type >= 0 && kept[it->second]->type < 0) {
            kept[it->second] = &k; // say why it is drawn
        }
    }
    // Sorted by section number, so the pages follow the order of measurement.
    std::sort(kept.begin(), kept.end(), [](const DrawnSections::Kept* a, const DrawnSections::Kept* b) {
        return a->section.number < b->section.number;
    });

    // The pages capture this function's locals by reference, so they are called only before it
    // returns.
    std::vector<std::function<void(QPainter&)>> pages;
    pages.push_back([&](QPainter& p) { coverPage(p, report, info, surveyFile); });
    pages.push_back([&](QPainter& p) { methodPage(p, report); });
    pages.push_back([&](QPainter& p) {
        p.setFont(font(14 * kPoint, true));
        p.drawText(QRectF(kBody.left(), kBody.top(), kBody.width(), 20 * kPoint),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Along the run"));
        paintAlongRun(p, kBody.adjusted(0, 22 * kPoint, 0, 0), report, kPoint);
    });
    pages.push_back(
        [&](QPainter& p) { paintDeviationMap(p, kBody.adjusted(0, 0, 0, -70 * kPoint), report, kPoint); });
    // At least one observations page even when there are none; 15 observations give three pages.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, report.observations.size());
         i += kObservationsPerPage)
        pages.push_back([&, i](QPainter& p) { observationsPage(p, report, drawn, i); });
    for (std::size_t i = 0; i < kept.size(); i += kSectionsPerPage)
        pages.push_back([&, i](QPainter& p) { sectionsPage(p, report, kept, why, i); });

    // profile.png and worst.png are the pages of the run's charts and of the worst sections.
    std::vector<const DrawnSections::Kept*> worstKept;
    for (const DrawnSections::Kept* k : kept)
        if (why.count(k->section.number))
            worstKept.push_back(k);
    // Ranked by severity, highest first, with ties in section order; then cut to one page and put
    // back in section order.
    std::stable_sort(
        worstKept.begin(), worstKept.end(),
        [](const DrawnSections::Kept* a, const DrawnSections::Kept* b) { return a->severity > b->severity; });
    if (worstKept.size() > std::size_t(kSectionsPerPage))
        worstKept.resize(kSectionsPerPage);
    std::sort(worstKept.begin(), worstKept.end(),
              [](const DrawnSections::Kept* a, const DrawnSections::Kept* b) {
                  return a->section.number < b->section.number;
              });
    if (worstKept.empty() && !kept.empty())
        worstKept.push_back(kept.front()); // no observation: the first section says how the pipe is
    // profile.png reuses the "Along the run" page painter, pages[2].
    const std::pair<QString, std::function<void(QPainter&)>> pictures[] = {
        {outDir.filePath(QStringLiteral("profile.png")), pages[2]},
        {outDir.filePath(QStringLiteral("worst.png")),
         [&](QPainter& p) { sectionsPage(p, report, worstKept, why, 0); }},
    };
    for (const auto& [path, paint] : pictures) {
        constexpr double kPngDpi = 150;
        // The PNGs have no frame; their area is the body plus 5 mm on the left, top and right.
        const QRectF area = kBody.adjusted(-5 * kMm, -5 * kMm, 5 * kMm, 0);
        // At 150 dpi the image is half the PDF resolution: the 283 mm wide area becomes about 1671
        // pixels.
        QImage image(int(area.width() / kPdfDpi * kPngDpi), int(area.height() / kPdfDpi * kPngDpi),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaled and shifted so the page painter draws in PDF units and the area's top-left corner
        // lands at the image's origin.
        painter.scale(kPngDpi / kPdfDpi, kPngDpi / kPdfDpi);
        painter.translate(-area.topLeft());
        paint(painter);
        painter.end();
        QString reason;
        if (!saveImageFile(image, path, "PNG", &reason)) {
            *error = failedAt(path, reason);
            return false;
        }
    }

    // Written through a StagedFile: cancelled when the painter cannot start, committed at the end,
    // and a failed commit is reported as an error.
    StagedFile file(pdf);
    if (!file.open()) {
        *error = failedAt(pdf, file.errorString());
        return false;
    }
    {
        // The writer lives in this block, so it is gone before the file is committed.
        QPdfWriter writer(&file.device());
        writer.setResolution(kPdfDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // trimmed drops the space left over when the asset or run is empty.
        writer.setTitle(QStringLiteral("Pipe condition survey %1 %2").arg(info.asset, info.run).trimmed());
        writer.setCreator(info.program);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancel();
            *error = failedAt(pdf, QStringLiteral("cannot start the PDF"));
            return false;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        // newPage before every page but the first. Each page gets its frame as page i + 1 of n,
        // then its painter runs inside save and restore so its state does not carry over.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            frame(painter, info, surveyFile, int(i) + 1, int(pages.size()));
            painter.save();
            pages[i](painter);
            painter.restore();
        }
        painter.end();
    }
    if (!file.commit()) {
        *error = failedAt(pdf, file.errorString());
        return false;
    }
    return true;
}
