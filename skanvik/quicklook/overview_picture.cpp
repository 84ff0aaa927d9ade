/*
 * Draws the overview PNG in two parts. The top holds a title and caption with run totals, a
 * timeline bar coloured column by column by what filled that stretch of time, tick labels and a
 * legend. Below is a grid of part thumbnails, each with three lines of text. overviewLayout sets
 * every rectangle from the parts alone, 1400 pixels wide and as tall as the rows of cells need,
 * and renderOverview draws into that layout. Cells follow the order of the parts vector, and
 * thumbnailSize must give the size the parts' thumbnails were scaled to.
 */
#include "quicklook/overview_picture.h"

#include "quicklook/quick_look_picture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 1400;
constexpr int kMargin = 16;
constexpr int kTitleHeight = 56;
constexpr int kTimelineHeight = 36;
constexpr int kBelowTimeline = 64; // tick labels and the legend
constexpr int kCellGap = 16;
constexpr int kCellText = 48; // three lines under each thumbnail
const QColor kBackground(250, 250, 250);
const QColor kInk(30, 30, 30);
const QColor kWarning(190, 30, 30);

// Shown in local time, as QDateTime::fromMSecsSinceEpoch gives it.
QString clock(qint64 ms, const QString& format)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

// Under an hour it shows minutes and seconds, otherwise hours and minutes: 3725000 ms gives "1 h
// 02 min", and 95000 ms gives "1 min 35 s".
QString duration(qint64 ms)
{
    const qint64 s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Runs from the earliest start to the latest end of the parts with scans, with 0 meaning no start
// yet. The end is at least start+1 so the span is never zero wide; when no part has scans the
// result is {0, 1}.
std::pair<qint64, qint64> runSpan(const std::vector<PartSummary>& parts)
{
    qint64 start = 0;
    qint64 end = 0;
    for (const PartSummary& part : parts) {
        if (!part.hasScans())
            continue;
        start = start == 0 ? part.startMs : std::min(start, part.startMs);
        end = std::max(end, part.endMs());
    }
    return {start, std::max(end, start + 1)};
}

// Time between the parts: the end of everything before to the next start.
qint64 notRecordingMs(std::vector<PartSummary> const& parts)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const PartSummary& part : parts) {
        if (part.hasScans())
            spans.emplace_back(part.startMs, part.endMs());
    }
    std::sort(spans.begin(), spans.end());
    qint64 total = 0;
    // Each span's end is raised to the latest end so far, so a part inside an earlier one adds
    // nothing: spans 0-10, 2-5 and 14-20 give 4.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const qint64 before = spans[i - 1].second;
        total += std::max<qint64>(0, spans[i].first - before);
        spans[i].second = std::max(spans[i].second, before);
    }
    return total;
}

// Each column's share of recorded, missed and not-recording time; the largest gives its colour.
std::vector<QRgb> coverage(const std::vector<PartSummary>& parts, const OverviewLayout& l)
{
    const int columns = l.timeline.width();
    // Kept as a fraction so the columns cover the span exactly. Times below are in ms from
    // l.startMs.
    const double msPerColumn = static_cast<double>(l.endMs - l.startMs) / columns;
    std::vector<double> recorded(static_cast<std::size_t>(columns)), missed(recorded.size()),
        closed(recorded.size());
    // Adds weight times each column's overlap with fromMs..toMs, in ms, clipped to the bar. With
    // 10 ms per column, 15 to 32 puts 5 in column 1, 10 in column 2 and 2 in column 3.
    const auto spread = [&](double fromMs, double toMs, double weight, std::vector<double>& into) {
        const double a = fromMs / msPerColumn;
        const double b = toMs / msPerColumn;
        for (int x = std::max(0, static_cast<int>(std::floor(a)));
             x < std::min(columns, static_cast<int>(std::ceil(b))); ++x) {
            const double overlap = std::min(b, x + 1.0) - std::max(a, static_cast<double>(x));
            if (overlap > 0)
                into[static_cast<std::size_t>(x)] += overlap * msPerColumn * weight;
        }
    };
    // Before each part: the gap its first scan closed is missed (as the recorder counted it),
    // the rest is closed hours when the window was shut, else not recording.
    qint64 previousEnd = -1;
    std::vector<const PartSummary*> inTime;
    for (const PartSummary& part : parts) {
        if (part.hasScans())
            inTime.push_back(&part);
    }
    std::stable_sort(inTime.begin(), inTime.end(),
                     [](const PartSummary* a, const PartSummary* b) { return a->startMs < b->startMs; });
    for (const PartSummary* part : inTime) {
        const double start = static_cast<double>(part->startMs - l.startMs);
        // The gap runs from the latest end so far; for the first part it is empty.
        const double from = previousEnd < 0 ? start : static_cast<double>(previousEnd - l.startMs);
        // The missed share of the gap is capped by the journal's count. A 60 s gap with
        // missedBefore 20 and a 1000 ms period marks only the last 20 s as missed.
        const double missedSpan =
            std::min(std::max(0.0, start - from), static_cast<double>(part->missedBefore * part->periodMs));
        spread(start - missedSpan, start, 1, missed);
        // Without afterWindow, the rest of the gap is left unassigned and falls to not recording
        // below.
        if (part->afterWindow)
            spread(from, start - missedSpan, 1, closed);
        previousEnd = std::max(previousEnd, part->endMs());
    }
    for (const PartSummary& part : parts) {
        if (!part.hasScans())
            continue;
        // Row times are relative to the part's start, and the part ends one period after spanMs.
        const qint64 partEnd = part.spanMs + part.periodMs;
        for (std::size_t y = 0; y < part.missedMs.size(); ++y) {
            const qint64 from = static_cast<qint64>(y) * part.rowMs;
            const qint64 to = std::min(from + part.rowMs, partEnd);
            if (to <= from)
                break;
            // Each row is split by its missed time: 300 ms missed in a 1000 ms row adds 0.7 of it
            // as recorded and 0.3 as missed.
            const double share = std::min(1.0, static_cast<double>(part.missedMs[y]) / (to - from));
            const double at = static_cast<double>(part.startMs - l.startMs);
            spread(at + from, at + to, 1 - share, recorded);
            spread(at + from, at + to, share, missed);
        }
    }
    std::vector<QRgb> colours(recorded.size());
    for (std::size_t x = 0; x < colours.size(); ++x) {
        // Time that no part accounted for counts as not recording. On a tie, the order missed,
        // closed, not recording, recorded picks the colour.
        const double rest = msPerColumn - recorded[x] - missed[x] - closed[x];
        const double most = std::max({recorded[x], missed[x], closed[x], rest});
        colours[x] = missed[x] == most   ? kGapColour
                     : closed[x] == most ? kWindowClosedColour
                     : rest == most      ? kNotRecordingColour
                                         : kRecordedColour;
    }
    return colours;
}

// A round tick interval of minutes for about `count` ticks over the span.
qint64 tickMs(qint64 spanMs, int count)
{
    const qint64 minute = 60000;
    for (qint64 m : {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440}) {
        // Picks the smallest listed interval that gives at most count ticks: 5 h with count 12
        // gives 30 minutes, which is 10 ticks.
        if (spanMs / (m * minute) <= count)
            return m * minute;
    }
    // Past 1440 minutes, whole days are used: a 30-day span with count 12 gives 2 days.
    return 1440 * minute * std::max<qint64>(1, spanMs / (1440 * minute * count));
}

void drawTimeline(QPainter& p, const std::vector<PartSummary>& parts, const OverviewLayout& l)
{
    const std::vector<QRgb> colours = coverage(parts, l);
    for (int x = 0; x < static_cast<int>(colours.size()); ++x) {
        p.setPen(QColor(colours[static_cast<std::size_t>(x)]));
        // Draws one vertical line per pixel column, in the colour coverage chose for it.
        p.drawLine(l.timeline.left() + x, l.timeline.top(), l.timeline.left() + x, l.timeline.bottom());
    }
    p.setPen(kInk);
    p.drawRect(l.timeline.adjusted(-1, -1, 0, 0));
    const QFontMetrics metrics(p.font());
    const double msPerPixel = static_cast<double>(l.endMs - l.startMs) / l.timeline.width();
    const qint64 step = tickMs(l.endMs - l.startMs, 12);
    // Ticks on round local times.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(l.startMs).offsetFromUtc() * qint64{1000};
    // Spans over a day add the month and day to the labels.
    const bool withDate = l.endMs - l.startMs > 24 * 3600000LL;
    for (qint64 t = ((l.startMs + offset) / step + 1) * step - offset; t < l.endMs; t += step) {
        const int x = l.timeline.left() + static_cast<int>((t - l.startMs) / msPerPixel);
        p.drawLine(x, l.timeline.bottom() + 1, x, l.timeline.bottom() + 5);
        const QString text = clock(t, withDate ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm"));
        p.drawText(x - metrics.horizontalAdvance(text) / 2, l.timeline.bottom() + 6 + metrics.ascent(), text);
    }
    // Where each part begins.
    p.setPen(kInk);
    for (const PartSummary& part : parts) {
        if (!part.hasScans())
            continue;
        const int x = l.timeline.left() + static_cast<int>((part.startMs - l.startMs) / msPerPixel);
        p.drawLine(x, l.timeline.top() - 5, x, l.timeline.top() - 1);
    }
    int x = l.timeline.left();
    const int y = l.timeline.bottom() + 26 + metrics.ascent();
    // The legend runs in one row; each entry moves on by its swatch, its text and 28 pixels of
    // space.
    for (const auto& [colour, text] :
         {std::pair{kRecordedColour, QStringLiteral("recorded")},
          std::pair{kGapColour, QStringLiteral("missed (scans that never arrived)")},
          std::pair{kWindowClosedColour, QStringLiteral("window closed (planned)")},
          std::pair{kNotRecordingColour, QStringLiteral("not recording")}}) {
        p.fillRect(x, y - metrics.ascent() + 1, 12, 12, QColor(colour));
        p.drawRect(x, y - metrics.ascent() + 1, 11, 11);
        p.drawText(x + 16, y, text);
        x += 16 + metrics.horizontalAdvance(text) + 28;
    }
}

void drawCell(QPainter& p, const PartSummary& part, const QRect& cell)
{
    const QFontMetrics metrics(p.font());
    // A part without a thumbnail, such as one with no scans, is filled in the not-recording
    // colour.
    if (!part.thumbnail.isNull())
        p.drawImage(cell.topLeft(), part.thumbnail);
    else
        p.fillRect(cell, QColor(kNotRecordingColour));
    p.setPen(kInk);
    p.drawRect(cell.adjusted(-1, -1, 0, 0));
    int y = cell.bottom() + 4 + metrics.ascent();
    const auto line = [&](const QString& text, const QColor& colour,
                          Qt::TextElideMode elide = Qt::ElideMiddle) {
        p.setPen(colour);
        // Text may run into the gap before the next cell, less 4 pixels.
        p.drawText(cell.left(), y, metrics.elidedText(text, elide, cell.width() + kCellGap - 4));
        y += metrics.height();
    };
    // A long name loses its start, never the part number at its end.
    line(QFileInfo(part.path).fileName(), kInk, Qt::ElideLeft);
    // fullScale divided by 1000 is shown with three significant digits: 12500 gives 12.5.
    if (part.hasScans())
        line(QStringLiteral("%1-%2, %3 scans, 0-%4 m")
                 .arg(clock(part.startMs, QStringLiteral("HH:mm")),
                      clock(part.endMs(), QStringLiteral("HH:mm")))
                 .arg(part.scans)
                 .arg(part.fullScale / 1000.0, 0, 'g', 3),
             kInk);
    else
        line(QStringLiteral("no scans"), kInk);
    QStringList notes;
    notes << QStringLiteral("%1 missed").arg(part.missed);
    if (part.cutShort)
        notes << QStringLiteral("cut short");
    if (!part.problem.isEmpty())
        notes << QStringLiteral("damaged");
    // Any missed scans, a cut-short end or a problem turns the line red.
    line(notes.join(QStringLiteral(", ")),
         part.missed > 0 || part.cutShort || !part.problem.isEmpty() ? kWarning : kInk);
}

} // namespace

// Up to 24 parts keep 200 by 150. Beyond that both sides shrink by sqrt(24/parts), so the total
// area stays about the same: 96 parts give 100 by 75, never below 48 by 36.
QSize thumbnailSize(int parts)
{
    constexpr int kFull = 24; // a night of hourly parts at full size
    const double scale = parts <= kFull ? 1.0 : std::sqrt(static_cast<double>(kFull) / parts);
    return {std::max(48, static_cast<int>(200 * scale)), std::max(36, static_cast<int>(150 * scale))};
}

OverviewLayout overviewLayout(const std::vector<PartSummary>& parts)
{
    OverviewLayout l;
    std::tie(l.startMs, l.endMs) = runSpan(parts);
    l.timeline = QRect(kMargin + 8, kMargin + kTitleHeight, kWidth - 2 * kMargin - 16, kTimelineHeight);
    l.thumbnail = thumbnailSize(static_cast<int>(parts.size()));
    // Counts the cells that fit the 1368-pixel inner width, with one gap fewer than cells:
    // 200-pixel thumbnails give (1368+16)/216 = 6.
    const int across = std::max(1, (kWidth - 2 * kMargin + kCellGap) / (l.thumbnail.width() + kCellGap));
    const int top = l.timeline.bottom() + kBelowTimeline;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const int column = static_cast<int>(i) % across;
        const int row = static_cast<int>(i) / across;
        // Cells fill each row left to right; a row is the thumbnail height plus its three text
        // lines and a gap.
        l.cells.emplace_back(kMargin + 8 + column * (l.thumbnail.width() + kCellGap),
                             top + row * (l.thumbnail.height() + kCellText + kCellGap), l.thumbnail.width(),
                             l.thumbnail.height());
    }
    // With no parts the picture ends after the space kept for tick labels and legend.
    const int bottom =
        l.cells.empty() ? l.timeline.bottom() + kBelowTimeline : l.cells.back().bottom() + kCellText;
    l.size = QSize(kWidth, bottom + kMargin);
    return l;
}

QImage renderOverview(const std::vector<PartSummary>& parts)
{
    const OverviewLayout l = overviewLayout(parts);
    QImage image(l.size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(12);
    QFont titleFont = font;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    p.setPen(kInk);
    p.setFont(titleFont);
    qint64 scans = 0;
    qint64 missed = 0;
    int cut = 0;
    int damaged = 0;
    for (const PartSummary& part : parts) {
        scans += part.scans;
        missed += part.missed;
        cut += part.cutShort ? 1 : 0;
        damaged += part.problem.isEmpty() ? 0 : 1;
    }
    // Without any scans the title says so and no timeline is drawn, since runSpan's {0, 1} would
    // mean nothing.
    const bool any =
        std::any_of(parts.begin(), parts.end(), [](const PartSummary& s) { return s.hasScans(); });
    // The end time shows the date too when the run spans more than a day.
    const QString format = l.endMs - l.startMs > 24 * 3600000LL ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                                : QStringLiteral("HH:mm:ss");
    p.drawText(kMargin, kMargin + 16,
               any ? QStringLiteral("%1 parts, %2 to %3")
                         .arg(parts.size())
                         .arg(clock(l.startMs, QStringLiteral("yyyy-MM-dd HH:mm:ss")), clock(l.endMs, format))
                   : QStringLiteral("%1 parts, no scans").arg(parts.size()));
    p.setFont(font);
    QString caption = QStringLiteral("%1 scans, %2 missed, not recording for %3 between parts")
                          .arg(scans)
                          .arg(missed)
                          .arg(duration(notRecordingMs(parts)));
    if (cut > 0)
        caption += QStringLiteral("; %1 cut short").arg(cut);
    if (damaged > 0)
        caption += QStringLiteral("; %1 damaged").arg(damaged);
    p.drawText(kMargin, kMargin + 36, caption);
    if (any)
        drawTimeline(p, parts, l);
    for (std::size_t i = 0; i < parts.size(); ++i)
        drawCell(p, parts[i], l.cells[i]);
    return image;
}
