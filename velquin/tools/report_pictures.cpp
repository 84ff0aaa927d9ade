/*
 * Draws the two report pictures with Qt Charts onto off-screen images. profile.png plots
 * diameters, fill depth and ovality against chainage or record, with dashed limit lines. worst.png
 * sets the highest-ovality and deepest-fill sections side by side, each as an equal-scale
 * cross-section with its figures printed below. Every chart is built on the heap and handed to
 * render, which puts it into a temporary scene and paints it. The PNGs are written by
 * writeReportPictures to paths already held in the PipeReport.
 */
#include "report_pictures.h"

#include "pipe_report.h"

#include "document/output_files.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

constexpr int kProfileWidth = 1400;
constexpr int kProfileHeight = 800;
constexpr int kPanel = 760;      // pixels, each section panel is square
constexpr int kTextHeight = 190; // pixels under a panel for its figures
constexpr double kPi = 3.14159265358979323846;

// 1, 2 or 5 times a power of ten, at least x.
double niceStep(double x)
{
    // e.g. x = 0.37: power is 0.1, 0.1 and 0.2 fall short, so 0.5 is returned; x must be positive,
    // as log10 of zero or less gives no usable power.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= x)
            return m * power;
    // Reached when x lies above five times the power, e.g. x = 7 gives 10.
    return 10 * power;
}

// Axis from lo to at least lo + span on round ticks.
void setRoundRange(QValueAxis* axis, double lo, double span)
{
    // e.g. lo 0, span 0.33: step is 0.1 and ticks 4, so the axis runs 0 to 0.4 with five ticks
    // labelled to one decimal.
    const double step = niceStep(span / 6);
    const double from = std::floor(lo / step) * step;
    // The 1e-9 keeps a span that is an exact multiple of the step from gaining an extra tick
    // through rounding.
    const int ticks = int(std::ceil((lo + span - from) / step - 1e-9));
    axis->setRange(from, from + ticks * step);
    axis->setTickCount(ticks + 1);
    axis->setLabelFormat(step >= 1     ? QStringLiteral("%.0f")
                         : step >= 0.1 ? QStringLiteral("%.1f")
                                       : QStringLiteral("%.2f"));
}

QImage render(QChart* chart, const QSize& size)
{
    // The scene lives only for this call; destroying it destroys the chart.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns the chart from here
    // Geometry is set before painting so the chart lays itself out at the image size.
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

// error is written only on failure, as "path: reason".
bool save(const QImage& image, const QString& path, QString* error)
{
    QString reason;
    if (saveImageFile(image, path, "PNG", &reason))
        return true;
    *error = path + QStringLiteral(": ") + reason;
    return false;
}

QLineSeries* line(const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine,
                  int width = 2)
{
    // Returned unparented; the chart takes it over in addSeries.
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidth(width);
    pen.setStyle(style);
    series->setPen(pen);
    return series;
}

QImage profileImage(const PipeReport& report)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Pipe condition along the run (%1 sections)").arg(report.sections.size()));
    auto* mean = line(QStringLiteral("mean diameter (m)"), QColor(0, 90, 200));
    auto* minimum = line(QStringLiteral("min diameter (m)"), QColor(0, 160, 220));
    auto* maximum = line(QStringLiteral("max diameter (m)"), QColor(0, 40, 120));
    auto* fill = line(QStringLiteral("fill depth (m)"), QColor(150, 100, 30));
    auto* ovality = line(QStringLiteral("ovality (%)"), QColor(200, 30, 30));
    auto* fillLimit = line(QStringLiteral("fill limit (m)"), QColor(150, 100, 30), Qt::DashLine, 1);
    auto* ovalityLimit = line(QStringLiteral("ovality limit (%)"), QColor(200, 30, 30), Qt::DashLine, 1);

    // Metres start at a 0.1 m floor and percent at 1.5 times the ovality limit, so the limit line
    // always fits; e.g. limit 5 gives 7.5, 8.25 after the 1.1 margin, and a 0 to 10 axis in steps
    // of 2.
    double from = 0, to = 1, metresTop = 0.1, percentTop = report.limits.ovalityLimit * 1.5;
    bool first = true;
    for (const SectionResult& s : report.sections) {
        // Same position rule as the summary: chainage when the report has one and the section too,
        // else the first record.
        const double x = report.haveChainage && s.chainage ? *s.chainage : double(s.firstRecord);
        from = first ? x : std::min(from, x);
        to = first ? x : std::max(to, x);
        first = false;
        const SectionFigures& f = s.figures;
        if (f.meanDiameter) {
            mean->append(x, *f.meanDiameter);
            minimum->append(x, *f.minDiameter);
            maximum->append(x, *f.maxDiameter);
            metresTop = std::max(metresTop, *f.maxDiameter);
        }
        if (f.fillDepth) {
            fill->append(x, *f.fillDepth);
            metresTop = std::max(metresTop, *f.fillDepth);
        }
        if (f.ovality) {
            ovality->append(x, *f.ovality);
            percentTop = std::max(percentTop, *f.ovality);
        }
    }
    // No section, or all of them at one x, would give an empty range; widening by one keeps the
    // axis valid, and the negated test also catches NaN.
    if (!(to > from))
        to = from + 1;
    // Each limit is a two-point horizontal line across the whole x range.
    fillLimit->append(from, report.limits.fillLimit);
    fillLimit->append(to, report.limits.fillLimit);
    ovalityLimit->append(from, report.limits.ovalityLimit);
    ovalityLimit->append(to, report.limits.ovalityLimit);

    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(report.haveChainage ? QStringLiteral("chainage (m)") : QStringLiteral("record"));
    xAxis->setRange(from, to);
    xAxis->setLabelFormat(report.haveChainage ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    auto* metresAxis = new QValueAxis;
    metresAxis->setTitleText(QStringLiteral("diameter, fill depth (m)"));
    setRoundRange(metresAxis, 0, metresTop * 1.1);
    auto* percentAxis = new QValueAxis;
    percentAxis->setTitleText(QStringLiteral("ovality (%)"));
    setRoundRange(percentAxis, 0, percentTop * 1.1);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(metresAxis, Qt::AlignLeft);
    chart->addAxis(percentAxis, Qt::AlignRight);
    // Series are added to the chart before attachAxis, since both the axis and the series must
    // belong to the chart for the attachment to take.
    for (QLineSeries* s : {mean, minimum, maximum, fill, fillLimit}) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(metresAxis);
    }
    // Ovality and its limit use the right-hand percent axis.
    for (QLineSeries* s : {ovality, ovalityLimit}) {
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(percentAxis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return render(chart, QSize(kProfileWidth, kProfileHeight));
}

QString figureText(const QString& what, const SectionResult& s, const PipeReport& report)
{
    const SectionFigures& f = s.figures;
    // Missing figures print as a dash.
    const auto m = [](const std::optional<double>& v, int decimals) {
        return v ? QString::number(*v, 'f', decimals) : QStringLiteral("-");
    };
    const QString where = report.haveChainage && s.chainage
                              ? QStringLiteral("chainage %1 m").arg(*s.chainage, 0, 'f', 2)
                              : QStringLiteral("records %1-%2").arg(s.firstRecord).arg(s.lastRecord);
    QStringList lines;
    lines << QStringLiteral("%1: section %2, %3, %4 %5").arg(what).arg(s.number).arg(where, s.date, s.time);
    lines << QStringLiteral("mean diameter %1 m, min %2 m, max %3 m, ovality %4 %, deflection %5 %")
                 .arg(m(f.meanDiameter, 3), m(f.minDiameter, 3), m(f.maxDiameter, 3), m(f.ovality, 2),
                      m(f.deflection, 2));
    lines << QStringLiteral("fill depth %1 m, open area %2 m² (%3 % of nominal), capacity loss %4 %")
                 .arg(m(f.fillDepth, 3), m(f.area, 3), m(f.areaPercent, 1), m(f.capacityLoss, 1));
    QString deformation = QStringLiteral("no deformation");
    // The deformation size in millimetres is printed only when a clock position exists.
    if (f.deformationClock)
        deformation = QStringLiteral("max deformation %1 mm at %2 o'clock")
                          .arg(*f.maxDeformationMm, 0, 'f', 0)
                          .arg(*f.deformationClock, 0, 'f', 1);
    lines << QStringLiteral("%1, coverage %2°, %3 wall points of %4")
                 .arg(deformation)
                 .arg(s.coverage, 0, 'f', 0)
                 .arg(f.inliers)
                 .arg(f.wallPoints);
    // The flags line appears only when the section has a flag.
    if (!s.flags().isEmpty())
        lines << QStringLiteral("flags: %1").arg(s.flags());
    return lines.join(QLatin1Char('\n'));
}

QScatterSeries* scatter(const QString& name, const QColor& colour)
{
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerSize(5);
    series->setColor(colour);
    series->setBorderColor(colour);
    return series;
}

QImage sectionImage(const MeasuredSection& section, const QString& what, const PipeReport& report)
{
    const SectionFigures& f = section.figures;
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("%1 — section %2").arg(what).arg(section.number));
    // One series per point class, in the order of PointClass.
    QScatterSeries* classes[] = {scatter(QStringLiteral("wall points"), QColor(0, 90, 200)),
                                 scatter(QStringLiteral("deformation"), QColor(200, 0, 160)),
                                 scatter(QStringLiteral("sediment"), QColor(150, 100, 30)),
                                 scatter(QStringLiteral("debris"), QColor(240, 150, 0))};
    // Bounds start at zero, so the head marker at the origin is always inside the view.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const ClassifiedPoint& p : section.cloud) {
        // Kinds above 3 go into the last series.
        classes[std::min(3, int(p.kind))]->append(double(p.x), double(p.y));
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
    }
    auto* nominal = line(QStringLiteral("nominal shape"), QColor(150, 150, 0), Qt::DashLine);
    auto* wallShape = line(QStringLiteral("wall shape"), QColor(200, 30, 30), Qt::SolidLine, 1);
    auto* head = new QScatterSeries;
    head->setName(QStringLiteral("head"));
    head->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    head->setMarkerSize(9);
    head->setColor(Qt::black);
    head->append(0, 0);
    if (f.shape.valid) {
        std::vector<PlanePoint> outline = report.nominal.outline(f.shape.cx, f.shape.cy);
        // Repeating the first point closes the outline.
        if (!outline.empty())
            outline.push_back(outline.front());
        for (const PlanePoint& p : outline) {
            nominal->append(p.x, p.y);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        if (f.shape.ellipse) {
            const double c = std::cos(f.shape.angle), s = std::sin(f.shape.angle);
            // 181 points with t from 0 to 2π, so the last meets the first; each (u, v) on the axes
            // a, b is rotated by the fit angle and moved to the centre.
            for (int i = 0; i <= 180; ++i) {
                const double t = i * 2 * kPi / 180;
                const double u = f.shape.a * std::cos(t), v = f.shape.b * std::sin(t);
                wallShape->append(f.shape.cx + u * c - v * s, f.shape.cy + u * s + v * c);
            }
        }
    }
    // Equal scales on both axes, so a round pipe looks round.
    const double span = std::max(maxX - minX, maxY - minY) * 1.1 + 0.01;
    // The 0.01 added to span keeps the step positive when every point sits at the origin.
    const double midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(QStringLiteral("x (m)"));
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(QStringLiteral("y (m)"));
    // e.g. span 1.1: step 0.2, steps ceil(5.5) + 1 = 7, so each axis covers 1.4 m; the extra step
    // covers the shift from flooring each start down to a tick.
    const double step = niceStep(span / 6);
    const int steps = int(std::ceil(span / step)) + 1; // the same on both axes
    for (auto [axis, mid] : {std::pair<QValueAxis*, double>{xAxis, midX}, {yAxis, midY}}) {
        // Each axis starts at the tick at or below half the span before its midpoint.
        const double from = std::floor((mid - span / 2) / step) * step;
        axis->setRange(from, from + steps * step);
        axis->setTickCount(steps + 1);
        axis->setLabelFormat(step >= 0.1 ? QStringLiteral("%.1f") : QStringLiteral("%.2f"));
    }
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Classes the section has no point of stay out of the legend.
    for (QXYSeries* s : std::initializer_list<QXYSeries*>{nominal, wallShape, classes[3], classes[2],
                                                          classes[1], classes[0], head}) {
        // An empty series was never added to a chart, so it is deleted here rather than leaked.
        if (s->count() == 0) {
            delete s;
            continue;
        }
        chart->addSeries(s);
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    QImage plot = render(chart, QSize(kPanel, kPanel));

    // The plot fills the top square; the figure text goes in the kTextHeight strip below it.
    QImage panel(kPanel, kPanel + kTextHeight, QImage::Format_RGB32);
    panel.fill(Qt::white);
    QPainter painter(&panel);
    painter.drawImage(0, 0, plot);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(20, kPanel + 5, kPanel - 40, kTextHeight - 10), Qt::AlignLeft | Qt::AlignTop,
                     figureText(what, section, report));
    return panel;
}

QImage worstImage(const PipeReport& report)
{
    std::vector<QImage> panels;
    if (report.worstOvality)
        panels.push_back(sectionImage(*report.worstOvality, QStringLiteral("Highest ovality"), report));
    if (report.deepestFill)
        panels.push_back(sectionImage(*report.deepestFill, QStringLiteral("Deepest fill"), report));
    if (panels.empty()) {
        // With no section to show, a 760 by 190 white image carries a notice instead.
        QImage empty(kPanel, kPanel / 4, QImage::Format_RGB32);
        empty.fill(Qt::white);
        QPainter painter(&empty);
        painter.drawText(empty.rect(), Qt::AlignCenter,
                         QStringLiteral("No section had enough wall points for figures."));
        return empty;
    }
    // Panels sit side by side, 760 pixels apart.
    QImage image(kPanel * int(panels.size()), kPanel + kTextHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (std::size_t i = 0; i < panels.size(); ++i)
        painter.drawImage(int(i) * kPanel, 0, panels[i]);
    return image;
}

} // namespace

bool writeReportPictures(const PipeReport& report, QString* error)
{
    // && stops at the first failure: the worst picture is not rendered if the profile picture
    // fails, and error holds the failing path.
    return save(profileImage(report), report.profilePicture, error) &&
           save(worstImage(report), report.worstPicture, error);
}
