/*
 * Draws the one-picture summary of a scan log: a title and caption, a waterfall of distances with
 * one row per stretch of time and one column per step, its time and step axes, a distance colour
 * bar with a swatch for missed rows, and a top-down plot of the first and last scans' points.
 * quickLookLayout sizes every region from the rows first, and renderQuickLook then paints them in
 * turn into one RGB32 image. distanceColour maps a distance in mm against a full scale onto a
 * piecewise-linear colour ramp. waterfallRaster applies that ramp cell by cell. fullScaleFor
 * rounds the farthest distance up to a round number of metres.
 */
#include "quicklook/quick_look_picture.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 16;
constexpr int kTitleHeight = 66; // the title, the caption, then the labels above the plots
constexpr int kTimeAxisWidth = 96;
constexpr int kStepAxisHeight = 44;
constexpr int kColourBarWidth = 18;
constexpr int kColourBarLabels = 64;
constexpr int kMinWaterfallHeight = 480;
constexpr int kPlotSize = 560;
const QColor kBackground(250, 250, 250);
const QColor kInk(30, 30, 30);
const QColor kGridColour(210, 210, 210);
const QColor kFirstColour(30, 100, 220);
const QColor kLastColour(220, 70, 30);
// Both the colour of a cell with no echo (a distance of zero or less) and the raster's fill, so a
// cell no row writes keeps it.
const QRgb kNoEcho = qRgb(60, 60, 60);

// A perceptual rainbow from near to far: dark blue, cyan, green, yellow, red.
struct Stop {
    double at;
    int r, g, b;
};
// The positions must rise from 0 to 1 with no two equal, since distanceColour divides by the gap
// between neighbours.
constexpr Stop kStops[] = {{0.0, 48, 18, 59},   {0.15, 65, 105, 225}, {0.35, 30, 200, 220},
                           {0.5, 60, 220, 110}, {0.65, 200, 230, 50}, {0.8, 250, 170, 30},
                           {1.0, 180, 20, 20}};

// A round step for axis ticks: 1, 2 or 5 times a power of ten, about span / count.
double niceStep(double span, int count)
{
    // Example: span 7.3 over 5 ticks gives a raw step of 1.46 and a power of 1, so the first
    // multiple not below it, 2, is returned. The span must be positive, or log10 has no finite
    // value.
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

QString metres(double value, double step)
{
    // A tick that lands a rounding error below zero is zero, not "-0.0".
    if (std::abs(value) < step * 1e-6)
        value = 0;
    // One decimal only when the step is under a metre, so a step of 0.5 gives "1.5" and a step of
    // 2 gives "4".
    return QString::number(value, 'f', step < 1 ? 1 : 0);
}

const QString kLogtimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString rowTime(const QByteArray& logtime, bool withDate)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(logtime), kLogtimeFormat);
    // A logtime that does not parse in this format is shown as its raw text.
    if (!t.isValid())
        return QString::fromLatin1(logtime);
    return t.toString(withDate ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss"));
}

void drawWaterfall(QPainter& p, const QRect& area, const WaterfallRows& rows, int columns, int full)
{
    // Rows are stretched, never smoothed: each stands for a stretch of time.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The raster has one pixel per row and column, and drawImage scales it up to fill the area.
    p.drawImage(area, waterfallRaster(rows, columns, full));
    // A row that lost a scan or two is not a gap row, yet the loss must show: a tick on the
    // time axis beside it.
    const auto& kept = rows.rows();
    // Rows may be thinner than a pixel; the height stays fractional so each row's top lands in
    // proportion, and an empty list cannot divide by zero.
    const double rowHeight =
        static_cast<double>(area.height()) / static_cast<double>(std::max<std::size_t>(1, kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].missedMs <= 0 || rows.isGap(kept[i]))
            continue;
        const int top = area.top() + static_cast<int>(static_cast<double>(i) * rowHeight);
        // Example: 1200 rows in 480 pixels are 0.4 pixels each, yet each tick is at least 2 pixels
        // tall so it stays visible.
        const int height = std::max(2, static_cast<int>(std::lround(rowHeight)));
        p.fillRect(QRect(area.left() - 4, top, 3, height), QColor(kGapColour));
    }
    // Around, not over: a row may be a single pixel.
    p.setPen(kInk);
    // Widening the rect by one pixel at the left and top puts all four sides of the frame one
    // pixel outside the area.
    p.drawRect(area.adjusted(-1, -1, 0, 0));
}

void drawTimeAxis(QPainter& p, const QRect& area, const WaterfallRows& rows)
{
    const auto& kept = rows.rows();
    if (kept.empty())
        return;
    const QDateTime first = QDateTime::fromString(QString::fromLatin1(rows.firstLogtime()), kLogtimeFormat);
    // Labels are reckoned from the first scan's logtime plus row times rowMs, not from each row's
    // own time.
    const QDateTime last = first.addMSecs(rows.spanMs());
    // The date appears only when the run reaches a later calendar day, for example from 23:50 to
    // 00:10.
    const bool withDate = first.isValid() && first.daysTo(last) > 0;
    const QFontMetrics metrics(p.font());
    const double rowHeight = static_cast<double>(area.height()) / static_cast<double>(kept.size());
    // About one label per 70 pixels and at least two, so the first and last rows are always
    // labelled. Example: 480 pixels and 1200 rows give 6 labels, at rows 0, 240, 480, 719, 959 and
    // 1199.
    const int labels = std::max(2, area.height() / 70);
    for (int i = 0; i < labels; ++i) {
        const auto row = static_cast<qint64>(
            std::lround(static_cast<double>(i) * static_cast<double>(kept.size() - 1) / (labels - 1)));
        // The added half row puts the tick at the middle of its row.
        const int y = area.top() + static_cast<int>((static_cast<double>(row) + 0.5) * rowHeight);
        p.drawLine(area.left() - 5, y, area.left() - 1, y);
        // Without a valid first time, a label counts seconds from the first row instead.
        const QString text = first.isValid() ? first.addMSecs(row * rows.rowMs())
                                                   .toString(withDate ? QStringLiteral("MM-dd HH:mm")
                                                                      : QStringLiteral("HH:mm:ss"))
                                             : QString::number(row * rows.rowMs() / 1000.0, 'f', 1);
        p.drawText(area.left() - 8 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2, text);
    }
    p.save();
    p.translate(area.left() - kTimeAxisWidth + 12, area.center().y());
    p.rotate(-90);
    const QString label = QStringLiteral("time (local)");
    p.drawText(-metrics.horizontalAdvance(label) / 2, 0, label);
    p.restore();
}

void drawStepAxis(QPainter& p, const QRect& area, int columns, int firstStep)
{
    const QFontMetrics metrics(p.font());
    // Example: 1081 columns across 1081 pixels ask for 9 ticks, a raw step of about 120, so ticks
    // fall every 200 steps.
    const double step = niceStep(columns, std::max(2, area.width() / 110));
    const double columnWidth = static_cast<double>(area.width()) / std::max(1, columns);
    // Ticks sit on multiples of the tick step in step numbers, not in column offsets: with a first
    // step of 44 and a tick step of 200, the first tick is at step 200, 156 columns in.
    const double firstTick = std::ceil(firstStep / step) * step;
    for (double s = firstTick; s <= firstStep + columns - 1; s += step) {
        const int x = area.left() + static_cast<int>((s - firstStep + 0.5) * columnWidth);
        p.drawLine(x, area.bottom() + 1, x, area.bottom() + 5);
        const QString text = QString::number(static_cast<long long>(s));
        p.drawText(x - metrics.horizontalAdvance(text) / 2, area.bottom() + 6 + metrics.ascent(), text);
    }
    const QString label = QStringLiteral("step");
    p.drawText(area.center().x() - metrics.horizontalAdvance(label) / 2,
               area.bottom() + 8 + metrics.ascent() + metrics.height(), label);
}

void drawColourBar(QPainter& p, const QRect& bar, int full)
{
    for (int y = 0; y < bar.height(); ++y) {
        // Counting from the top, the top line gets the full scale and the bottom line zero. The
        // distance is raised to at least 1 so the bottom shows the nearest colour rather than
        // kNoEcho.
        const int distance = static_cast<int>(
            std::lround(static_cast<double>(full) * (bar.height() - 1 - y) / std::max(1, bar.height() - 1)));
        p.setPen(QColor(distanceColour(std::max(1, distance), full)));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(kInk);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(p.font());
    const double fullMetres = full / 1000.0;
    const double step = niceStep(fullMetres, std::max(2, bar.height() / 60));
    // The small tolerance keeps a tick at the full scale that summed steps would overshoot by a
    // rounding error.
    for (double m = 0; m <= fullMetres + 1e-9; m += step) {
        const int y = bar.bottom() - static_cast<int>(m / fullMetres * (bar.height() - 1));
        p.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        p.drawText(bar.right() + 7, y + metrics.ascent() / 2, metres(m, step));
    }
    p.drawText(bar.left(), bar.top() - 8, QStringLiteral("distance (m)"));
    const QRect swatch(bar.left(), bar.bottom() + 10, bar.width(), 12);
    p.fillRect(swatch, QColor(kGapColour));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    p.drawText(swatch.right() + 7, swatch.top() + metrics.ascent(), QStringLiteral("missed"));
}

double plotReach(const WaterfallRows& rows)
{
    // Starting at half a metre keeps a span to draw when there are no points or all lie at the
    // origin.
    double reach = 0.5;
    // lastPoints is held in a local so both lists can be walked through pointers.
    const QVector<QPointF> last = rows.lastPoints();
    for (const auto* points : {&rows.firstPoints(), &last}) {
        for (const QPointF& pt : *points)
            reach = std::max({reach, std::abs(pt.x()), std::abs(pt.y())});
    }
    const double step = niceStep(2 * reach, 8);
    // Example: a farthest coordinate of 7.3 m gives a step of 2 over the 14.6 m span, and the
    // reach rounds up to 8.
    return std::ceil(reach / step) * step;
}

void drawTopDown(QPainter& p, const QRect& area, const WaterfallRows& rows, double reach)
{
    const double step = niceStep(2 * reach, 8);
    // The area is square, so one pixel-per-metre scale serves both axes; y is flipped so +y points
    // up.
    const double scale = area.width() / (2 * reach);
    const auto toScreen = [&](const QPointF& m) {
        return QPointF(area.center().x() + m.x() * scale, area.center().y() - m.y() * scale);
    };
    const QFontMetrics metrics(p.font());
    for (double v = -reach; v <= reach + 1e-9; v += step) {
        // The zero lines get a pen of their own, so the axes through the scanner stand out from
        // the other grid lines.
        p.setPen(std::abs(v) < 1e-9 ? QPen(kInk.lighter(250)) : QPen(kGridColour));
        const QPointF a = toScreen({v, -reach}), b = toScreen({v, reach});
        const QPointF c = toScreen({-reach, v}), d = toScreen({reach, v});
        p.drawLine(a, b);
        p.drawLine(c, d);
        p.setPen(kInk);
        const QString text = metres(v, step);
        // The grid is symmetric about zero, so each value labels both the vertical line on the
        // bottom edge and the horizontal line on the left edge.
        p.drawText(
            QPointF(a.x() - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 6 + metrics.ascent()),
            text);
        p.drawText(QPointF(area.left() - 8 - metrics.horizontalAdvance(text), c.y() + metrics.ascent() / 2.0),
                   text);
    }
    p.setPen(kInk);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.drawText(area.center().x() - metrics.horizontalAdvance(QStringLiteral("x (m)")) / 2,
               area.bottom() + 8 + metrics.ascent() + metrics.height(),
               QStringLiteral("x (m), the scanner's front along +x"));
    p.save();
    p.translate(area.left() - 48, area.center().y());
    p.rotate(-90);
    p.drawText(-metrics.horizontalAdvance(QStringLiteral("y (m)")) / 2, 0, QStringLiteral("y (m)"));
    p.restore();

    p.setRenderHint(QPainter::Antialiasing, true);
    // The first scan in rings under the last scan's dots, so both show where they coincide.
    p.setPen(QPen(kFirstColour, 1.2));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& pt : rows.firstPoints())
        p.drawEllipse(toScreen(pt), 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kLastColour);
    for (const QPointF& pt : rows.lastPoints())
        p.drawEllipse(toScreen(pt), 1.5, 1.5);
    p.setBrush(kInk);
    // The scanner itself, at the origin.
    p.drawEllipse(toScreen({0, 0}), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Legend above the plot.
    int x = area.left();
    const int y = area.top() - 10;
    // Each entry advances x by its swatch, its text and a 24 pixel gap.
    for (const auto& [colour, text] :
         {std::pair{kFirstColour, QStringLiteral("first scan ") + rowTime(rows.firstLogtime(), false)},
          std::pair{kLastColour, QStringLiteral("last scan ") + rowTime(rows.lastLogtime(), false)}}) {
        p.fillRect(x, y - metrics.ascent() + 2, 10, 10, colour);
        p.setPen(kInk);
        p.drawText(x + 14, y, text);
        x += 14 + metrics.horizontalAdvance(text) + 24;
    }
}

} // namespace

QRgb distanceColour(int distance, int full)
{
    // A distance of zero or less means no echo; a full scale of zero or less would divide by zero.
    if (distance <= 0 || full <= 0)
        return kNoEcho;
    // Distances past the full scale clamp to the last stop. Example: 2500 of 5000 gives t = 0.5,
    // which falls on the 0.5 stop exactly (f = 1), so the colour is (60, 220, 110).
    const double t = std::clamp(static_cast<double>(distance) / full, 0.0, 1.0);
    for (std::size_t i = 1; i < std::size(kStops); ++i) {
        if (t <= kStops[i].at) {
            const Stop& a = kStops[i - 1];
            const Stop& b = kStops[i];
            const double f = (t - a.at) / (b.at - a.at);
            const auto mix = [f](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * f)); };
            return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
        }
    }
    return qRgb(kStops[std::size(kStops) - 1].r, kStops[std::size(kStops) - 1].g,
                kStops[std::size(kStops) - 1].b);
}

int fullScaleFor(int farthest)
{
    // Example: a farthest distance of 7300 mm is 7.3 m; the step for about five ticks is 2, so the
    // scale is 8 m, returned as 8000 mm. A farthest distance of zero or below counts as 1 mm.
    const double metres = std::max(1, farthest) / 1000.0;
    const double step = niceStep(metres, 5);
    return static_cast<int>(std::lround(std::ceil(metres / step) * step * 1000));
}

QImage waterfallRaster(const WaterfallRows& rows, int columns, int full)
{
    // At least one pixel each way, so an empty row list still makes a valid image.
    QImage raster(std::max(1, columns), std::max<int>(1, static_cast<int>(rows.rows().size())),
                  QImage::Format_RGB32);
    raster.fill(kNoEcho);
    for (int y = 0; y < static_cast<int>(rows.rows().size()); ++y) {
        const WaterfallRows::Row& row = rows.rows()[static_cast<std::size_t>(y)];
        auto* line = reinterpret_cast<QRgb*>(raster.scanLine(y));
        if (rows.isGap(row)) {
            std::fill(line, line + raster.width(), kGapColour);
        } else if (row.scanIndex >= 0) {
            // Distances past the raster's width are dropped; a shorter row leaves its remaining
            // cells at kNoEcho.
            const int width = std::min<int>(raster.width(), static_cast<int>(row.distances.size()));
            for (int x = 0; x < width; ++x)
                line[x] = distanceColour(row.distances[static_cast<std::size_t>(x)], full);
        } else if (y > 0) {
            // Between two scans less than a row apart: the earlier one still stands.
            std::copy_n(reinterpret_cast<const QRgb*>(raster.constScanLine(y - 1)), raster.width(), line);
        }
    }
    return raster;
}

QuickLookLayout quickLookLayout(const WaterfallRows& rows)
{
    QuickLookLayout l;
    const int columns = std::max(1, rows.maxSteps());
    const int kept = std::max<int>(1, static_cast<int>(rows.rows().size()));
    // Few scans or steps are stretched to a readable size; never squeezed below one pixel.
    l.rowHeight = std::max(1, kMinWaterfallHeight / kept);
    l.columnWidth = columns < 400 ? std::max(1, 400 / columns) : 1;
    const int waterfallHeight = kept * l.rowHeight;
    l.waterfall =
        QRect(kMargin + kTimeAxisWidth, kMargin + kTitleHeight, columns * l.columnWidth, waterfallHeight);
    l.colourBar = QRect(l.waterfall.right() + 16, l.waterfall.top(), kColourBarWidth, waterfallHeight);
    // The plot is at least 560 pixels square and follows the waterfall's height up to 900.
    const int plotSide = std::max(kPlotSize, std::min(waterfallHeight, 900));
    l.plot = QRect(l.colourBar.right() + kColourBarLabels + 72, l.waterfall.top(), plotSide, plotSide);
    // The height takes the taller of waterfall and plot, plus room for the axis labels below.
    l.size = QSize(l.plot.right() + kMargin + 8,
                   std::max(l.waterfall.bottom(), l.plot.bottom()) + kStepAxisHeight + kMargin);
    l.fullScale = fullScaleFor(rows.largestDistance());
    l.plotReach = plotReach(rows);
    return l;
}

QString quickLookCaption(const QlfHeader& header, const WaterfallRows& rows, bool cutShort)
{
    QString caption = QStringLiteral("%1 scans, %2 missed").arg(rows.scanCount()).arg(rows.missedScans());
    if (cutShort)
        caption += QStringLiteral(", cut short");
    caption +=
        QStringLiteral("; %1, %2 ms per scan, steps %3..%4")
            .arg(header.parameter.model.isEmpty() ? QStringLiteral("unknown model") : header.parameter.model)
            .arg(header.scanMsec)
            .arg(header.startStep)
            .arg(header.endStep);
    // A log without a scan has no times to show.
    if (rows.scanCount() > 0)
        caption +=
            QStringLiteral("; %1 to %2")
                .arg(QString::fromLatin1(rows.firstLogtime()), QString::fromLatin1(rows.lastLogtime()));
    if (rows.clockResets() == 1)
        caption += QStringLiteral("; the scanner's clock was reset once");
    else if (rows.clockResets() > 1)
        caption += QStringLiteral("; the scanner's clock was reset %1 times").arg(rows.clockResets());
    // A row longer than one scan period means several scans share a row, so the caption gives a
    // row's length, for example 4500 ms as "4.5 s".
    if (rows.rowMs() > header.scanMsec)
        caption += QStringLiteral("; a row is %1 s").arg(rows.rowMs() / 1000.0, 0, 'g', 4);
    return caption;
}

QImage renderQuickLook(const QlfHeader& header, const WaterfallRows& rows, const QString& title,
                       bool cutShort)
{
    // The layout comes first because the image's size depends on it.
    const QuickLookLayout l = quickLookLayout(rows);
    QImage image(l.size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(kInk);

    QFont titleFont = font;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(kMargin, kMargin + 16, title);
    p.setFont(font);
    p.drawText(kMargin, kMargin + 36, quickLookCaption(header, rows, cutShort));

    // Without rows the waterfall area stays blank, while the colour bar and the plot are still
    // drawn.
    if (!rows.rows().empty()) {
        drawWaterfall(p, l.waterfall, rows, std::max(1, rows.maxSteps()), l.fullScale);
        drawTimeAxis(p, l.waterfall, rows);
        drawStepAxis(p, l.waterfall, std::max(1, rows.maxSteps()), header.startStep);
    }
    drawColourBar(p, l.colourBar, l.fullScale);
    drawTopDown(p, l.plot, rows, l.plotReach);
    return image;
}
