/*
 * Draws the Pipe Run chart and the panel around it. PipeRunPanel owns a PipeRunMap and gives the
 * chart a reference to it, so the map must be built before the chart; the member order does this.
 * Each completed section goes through addSection into the map. The panel then refreshes the
 * observation list and repaints the chart, which copies the scrolled-in part of the map's images.
 * A click on a column, or a double-click on an observation, becomes seekRequested with that
 * section's byte offset. setNominal switches between the note and the chart with its list, and
 * restart empties the map against the nominal shape.
 */
#include "shell/pipe_run_panel.h"

#include "display/deviation_colours.h"
#include "document/live_pipe_figures.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const char* const kNoShape = "Set the pipe shape (Pipe Shape menu) to see deviations";

constexpr int kLeft = 46;  // clock and lane labels
constexpr int kRight = 84; // the colour bar and its labels
constexpr int kTop = 6;
constexpr int kAxis = 16;     // chainage labels under the map
constexpr int kLaneRows = 34; // pixels per strip lane on screen
const QColor kText(220, 220, 220);
const QColor kMarker(255, 220, 0);

// Uses the chainage to the given decimals when the section has one; otherwise it falls back to the
// record number of the section's first record.
QString positionText(const RunColumn& c, int decimals)
{
    if (c.chainage)
        return QString::number(*c.chainage, 'f', decimals) + QStringLiteral(" m");
    return QStringLiteral("record %1").arg(c.firstRecord);
}

// Row 0 is the crown and reads as 12 rather than 0. Other rows are spaced evenly round twelve
// hours.
double rowHours(int row)
{
    return row == 0 ? 12.0 : row * 12.0 / PipeRunMap::kRows;
}

// Long solid lines are filled, not stroked: Qt 6 strokes a one-pixel line as one span per pixel
// and hands a line of more than about a hundred to its thread pool, which costs more than the line.
void verticalLine(QPainter& p, int x, int top, int bottom, const QColor& colour)
{
    // The bottom is inclusive, so a line from 10 to 12 is three pixels high.
    p.fillRect(QRect(x, top, 1, bottom - top + 1), colour);
}

void horizontalLine(QPainter& p, int left, int right, int y, const QColor& colour)
{
    p.fillRect(QRect(left, y, right - left + 1, 1), colour);
}

// The one-pixel frame just outside the rectangle.
void frameOutside(QPainter& p, const QRect& r, const QColor& colour)
{
    // Grows the rectangle by one pixel each way, so the frame does not cover the edge pixels of
    // the picture inside it.
    const QRect outer = r.adjusted(-1, -1, 1, 1);
    horizontalLine(p, outer.left(), outer.right(), outer.top(), colour);
    horizontalLine(p, outer.left(), outer.right(), outer.bottom(), colour);
    verticalLine(p, outer.left(), outer.top(), outer.bottom(), colour);
    verticalLine(p, outer.right(), outer.top(), outer.bottom(), colour);
}
} // namespace

// --- chart

PipeRunChart::PipeRunChart(const PipeRunMap& map, QWidget* parent) : QWidget(parent), m_map(map)
{
    // Tooltips follow the pointer without a button held.
    setMouseTracking(true);
    // paintEvent fills the whole widget first, so Qt need not erase the background before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PipeRunChart::setMarker(int index)
{
    // Skips the repaint when the marker has not moved.
    if (index == m_marker)
        return;
    m_marker = index;
    update();
}

QRect PipeRunChart::stripRect() const
{
    const int h = PipeRunMap::kLanes * kLaneRows;
    // The strip sits 4 pixels above the bottom edge. Its width is kept at least 1 so that later
    // divisions and clamps have a positive width.
    return {kLeft, height() - h - 4, std::max(width() - kLeft - kRight, 1), h};
}

QRect PipeRunChart::mapRect() const
{
    const QRect strip = stripRect();
    // The map fills the space above the strip, minus the chainage axis. Its height never drops
    // below a quarter of the clock rows.
    return {kLeft, kTop, strip.width(), std::max(strip.top() - kAxis - kTop, PipeRunMap::kRows / 4)};
}

int PipeRunChart::columnWidth() const
{
    // Spreads few sections across the map, then narrows them. With a 300-pixel map, 10 sections
    // give 30, clamped to 12. With 200 sections they give 1, clamped to 3.
    return std::clamp(mapRect().width() / std::max(m_map.size(), 1), kColumnWidth, kMaxColumnWidth);
}

int PipeRunChart::firstShown() const
{
    // Only as many of the newest sections as fit are shown. A 300-pixel map at 3 pixels shows 100,
    // so with 200 sections the first shown is 100.
    return std::max(0, m_map.size() - mapRect().width() / columnWidth());
}

int PipeRunChart::columnX(int index) const
{
    // Columns are laid out from the right edge, so the newest section, index size-1, ends flush at
    // mapRect().right().
    return mapRect().right() + 1 - (m_map.size() - index) * columnWidth();
}

QPoint PipeRunChart::cellCentre(int index, int row) const
{
    const QRect r = mapRect();
    // Returns the vertical centre of the clock row, (row + 0.5) rows down the map.
    return {columnX(index) + columnWidth() / 2, r.top() + int((row + 0.5) * r.height() / PipeRunMap::kRows)};
}

PipeRunChart::Hit PipeRunChart::hitAt(QPoint at) const
{
    Hit hit;
    const QRect map = mapRect();
    const QRect strip = stripRect();
    const int fromRight = map.right() + 1 - at.x();
    if (fromRight <= 0 || at.x() < map.left())
        return hit;
    const int width = columnWidth();
    // Rounds up the distance from the right edge in whole columns. At width 12, a point 1 pixel in
    // gives n-1 and a point 13 pixels in gives n-2.
    const int index = m_map.size() - (fromRight + width - 1) / width;
    // Points over the empty area left of the oldest shown column hit nothing.
    if (index < firstShown() || index >= m_map.size())
        return hit;
    if (at.y() >= map.top() && at.y() <= map.bottom()) {
        hit.index = index;
        // Turns the height within the map into a clock row, clamped so the bottom pixel stays in
        // the last row.
        hit.row =
            std::clamp((at.y() - map.top()) * PipeRunMap::kRows / map.height(), 0, PipeRunMap::kRows - 1);
    } else if (at.y() >= strip.top() && at.y() <= strip.bottom()) {
        hit.index = index;
    }
    return hit;
}

QString PipeRunChart::hoverText(QPoint at) const
{
    const Hit hit = hitAt(at);
    if (hit.index < 0)
        return {};
    const RunColumn& c = m_map.column(hit.index);
    QString text = positionText(c, 3);
    if (hit.row >= 0) {
        const double mm = double(c.deviationMm[std::size_t(hit.row)]);
        text += QStringLiteral(", ") + clockText(rowHours(hit.row)) + QStringLiteral(", ") +
                (std::isfinite(mm) ? QString::asprintf("%+.0f mm", mm) : QStringLiteral("no wall seen"));
    }
    text += QStringLiteral("\n") + pipeFiguresReadout(c.figures, m_units, m_map.nominal());
    if (!c.flags.isEmpty())
        text += QStringLiteral("\nFlags: ") + c.flags;
    return text;
}

void PipeRunChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(32, 32, 32));
    const QRect map = mapRect();
    const QRect strip = stripRect();
    const int n = m_map.size();
    const int first = firstShown();
    if (n > first) {
        // The map image holds one pixel column per section index. Only the shown range is cut out
        // and stretched to the column width.
        const QRect source(first, 0, n - first, PipeRunMap::kRows);
        const QRect target(columnX(first), map.top(), (n - first) * columnWidth(), map.height());
        p.drawImage(target, m_map.map(), source);
        const QRect stripSource(first, 0, n - first, m_map.strip().height());
        p.drawImage(QRect(target.left(), strip.top(), target.width(), strip.height()), m_map.strip(),
                    stripSource);
    }
    frameOutside(p, map, QColor(90, 90, 90));
    frameOutside(p, strip, QColor(90, 90, 90));

    // Clock positions down the map, crown to crown.
    p.setPen(kText);
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    p.setFont(small);
    // Five labels at quarter heights read 12, 3, 6, 9, 12, crown to crown.
    for (int k = 0; k <= 4; ++k) {
        const int y = map.top() + k * map.height() / 4;
        p.drawText(QRect(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(k == 0 || k == 4 ? 12 : k * 3));
        horizontalLine(p, map.left(), map.right(), y, QColor(255, 255, 255, 40));
    }

    for (const Observation& o : m_map.observations()) {
        const int index = m_map.indexOfNumber(o.firstSection);
        // Observations whose section has scrolled off are skipped, and so is any lookup below
        // first, a negative one included.
        if (index < first)
            continue;
        // Takes the arc's length modulo 12 so arcs across 12 o'clock work. From 11 to 1 gives span
        // 2 and centre fmod(12, 12) = 0, the crown row.
        const double span = std::fmod(o.clockTo - o.clockFrom + 24.0, 12.0);
        const double hours = std::fmod(o.clockFrom + span / 2, 12.0);
        // A centre just short of 12 rounds to kRows; the modulo wraps it back to row 0.
        const int row = std::clamp(int(std::lround(hours * PipeRunMap::kRows / 12)) % PipeRunMap::kRows, 0,
                                   PipeRunMap::kRows - 1);
        const QPoint c = cellCentre(index, row);
        // A ring, so the departure under it stays visible.
        p.setPen(QPen(Qt::black, 3));
        p.drawEllipse(c, 6, 6);
        p.setPen(QPen(Qt::white, 1));
        p.drawEllipse(c, 6, 6);
    }

    paintLanes(p);
    paintAxis(p);
    paintColourBar(p, QRect(map.right() + 10, map.top(), 12, map.height()));

    // The marker is drawn only while its section is among those shown, and -1 draws none.
    if (m_marker >= first && m_marker < n) {
        const int x = columnX(m_marker) + columnWidth() / 2;
        verticalLine(p, x, map.top(), map.bottom(), kMarker);
        verticalLine(p, x, strip.top(), strip.bottom(), kMarker);
    }
}

void PipeRunChart::paintLanes(QPainter& p) const
{
    const QRect strip = stripRect();
    // Holds one name per lane, in the order of PipeRunMap::Lane.
    const char* const names[] = {"Min", "Oval %", "Fill"};
    for (int lane = 0; lane < PipeRunMap::kLanes; ++lane) {
        const int top = strip.top() + lane * kLaneRows;
        const PipeRunMap::LaneScale s = m_map.laneScale(PipeRunMap::Lane(lane));
        const auto y = [&](double v) {
            // Maps a value into the lane with s.top at the lane's top pixel and s.bottom at its
            // last. Values outside the scale stick to the edge.
            const double t = std::clamp((s.top - v) / (s.top - s.bottom), 0.0, 1.0);
            return top + int(std::lround(t * (kLaneRows - 1)));
        };
        p.setPen(kText);
        p.drawText(QRect(0, top, kLeft - 6, kLaneRows), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(names[lane]));
        if (s.reference) {
            p.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
            p.drawLine(strip.left(), y(*s.reference), strip.right(), y(*s.reference));
        }
        if (s.limit) {
            p.setPen(QPen(QColor(255, 80, 80), 1, Qt::DashLine));
            p.drawLine(strip.left(), y(*s.limit), strip.right(), y(*s.limit));
        }
        // The first lane needs no divider, because the strip frame already bounds it.
        if (lane > 0)
            horizontalLine(p, strip.left(), strip.right(), top, QColor(90, 90, 90));
    }
}

void PipeRunChart::paintAxis(QPainter& p) const
{
    const QRect map = mapRect();
    const int n = m_map.size();
    // Labels every step columns, about 90 pixels apart: every 30th section at width 3, every 7th
    // at 12. Counting starts from the newest.
    const int step = std::max(1, 90 / columnWidth());
    p.setPen(kText);
    for (int i = n - 1; i >= firstShown(); i -= step) {
        const int x = columnX(i) + columnWidth() / 2;
        p.drawLine(x, map.bottom() + 1, x, map.bottom() + 4);
        p.drawText(QRect(x - 60, map.bottom() + 2, 120, kAxis), Qt::AlignCenter,
                   positionText(m_map.column(i), 1));
    }
}

void PipeRunChart::paintColourBar(QPainter& p, const QRect& bar) const
{
    const double full = m_map.fullScaleMm();
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        // Runs linearly from +full at the top to -full at the bottom. With a 201-pixel bar, the
        // row 100 down is 0 mm.
        const double mm = full - 2 * full * (y - bar.top()) / std::max(bar.height() - 1, 1);
        p.setPen(QColor::fromRgb(deviation_colours::colourOf(mm, full)));
        p.drawLine(bar.left(), y, bar.right(), y);
    }
    p.setPen(kText);
    const QRect labels(bar.right() + 3, 0, kRight - bar.width() - 12, 14);
    p.drawText(labels.translated(0, bar.top()), Qt::AlignLeft, QString::asprintf("+%.0f", full));
    p.drawText(labels.translated(0, bar.center().y() - 7), Qt::AlignLeft, QStringLiteral("0 mm"));
    p.drawText(labels.translated(0, bar.bottom() - 13), Qt::AlignLeft, QString::asprintf("-%.0f", full));
    // Writes out under the plus label and in above the minus label, matching the bar's sign.
    p.drawText(labels.translated(0, bar.top() + 14), Qt::AlignLeft, QStringLiteral("out"));
    p.drawText(labels.translated(0, bar.bottom() - 27), Qt::AlignLeft, QStringLiteral("in"));
    const QRect strip = stripRect();
    const auto swatch = [&](int y, QRgb colour, const char* text) {
        p.fillRect(QRect(bar.left(), y, bar.width(), 10), QColor::fromRgb(colour));
        p.drawText(QRect(bar.right() + 3, y - 2, kRight, 14), Qt::AlignLeft, QString::fromLatin1(text));
    };
    // The two non-deviation colours are keyed beside the strip, below the bar.
    swatch(strip.top(), deviation_colours::kSediment, "sediment");
    swatch(strip.top() + 16, deviation_colours::kNoWall, "no wall");
}

void PipeRunChart::mouseMoveEvent(QMouseEvent* event)
{
    const QString text = hoverText(event->position().toPoint());
    // Hides any tooltip once the pointer leaves every section, so a stale one does not linger.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void PipeRunChart::mousePressEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // Only left clicks on a section seek; the strip counts as well as the map.
    if (event->button() == Qt::LeftButton && hit.index >= 0)
        emit columnClicked(hit.index);
}

// --- panel

PipeRunPanel::PipeRunPanel(QWidget* parent)
    : QWidget(parent), m_chart(new PipeRunChart(m_map, this)), m_list(new QListWidget(this)),
      m_note(new QLabel(QString::fromLatin1(kNoShape), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    layout->addWidget(m_chart, 3);
    m_list->setMaximumHeight(120);
    layout->addWidget(m_list, 1);
    connect(m_chart, &PipeRunChart::columnClicked, this, &PipeRunPanel::seekToColumn);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &PipeRunPanel::observationActivated);
    // Starts with no shape, so the note shows until one is set.
    setNominal(std::nullopt);
}

void PipeRunPanel::setNominal(const std::optional<NominalShape>& nominal)
{
    m_nominal = nominal;
    m_note->setVisible(!nominal);
    m_chart->setVisible(nominal.has_value());
    m_list->setVisible(nominal.has_value());
}

void PipeRunPanel::restart()
{
    // Without a nominal shape, the map is reset against a default-built NominalShape.
    m_map.reset(m_nominal.value_or(NominalShape()));
    m_chart->setMarker(-1);
    m_list->clear();
    m_chart->update();
}

void PipeRunPanel::addSection(const MeasuredSection& section, qint64 seekOffset)
{
    // A section the map does not take changes nothing, not even the marker.
    if (!m_map.add(section, seekOffset))
        return;
    // Live the newest section is where the head is; in playback the played offset says.
    if (seekOffset < 0)
        m_chart->setMarker(m_map.size() - 1);
    refreshObservations();
    m_chart->update();
}

void PipeRunPanel::setPlayedOffset(qint64 offset)
{
    m_chart->setMarker(m_map.indexAtOffset(offset));
}

void PipeRunPanel::refreshObservations()
{
    const std::vector<Observation>& observations = m_map.observations();
    // Updates the list in place: a row's text is rewritten only when it changed, new rows are
    // appended, and surplus rows are removed from the end.
    for (std::size_t k = 0; k < observations.size(); ++k) {
        const QString text = observationLine(observations[k], m_map);
        if (int(k) < m_list->count()) {
            if (m_list->item(int(k))->text() != text)
                m_list->item(int(k))->setText(text);
        } else {
            m_list->addItem(text);
        }
        // Keeps the observation's section number, so a double-click can find its column after
        // earlier ones scroll.
        m_list->item(int(k))->setData(Qt::UserRole, observations[k].firstSection);
    }
    while (m_list->count() > int(observations.size()))
        delete m_list->takeItem(m_list->count() - 1);
}

void PipeRunPanel::seekToColumn(int index)
{
    // Guards against an index the map does not hold, such as a section number that indexOfNumber
    // did not find.
    if (index < 0 || index >= m_map.size())
        return;
    const qint64 offset = m_map.column(index).seekOffset;
    // A negative offset marks a live section with no file position, so there is nowhere to seek.
    if (offset >= 0)
        emit seekRequested(offset);
}

void PipeRunPanel::observationActivated(QListWidgetItem* item)
{
    seekToColumn(m_map.indexOfNumber(item->data(Qt::UserRole).toInt()));
}
