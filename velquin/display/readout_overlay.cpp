/*
 * Draws the text readouts over the sonar view. A blinking connection warning sits at the bottom.
 * Range, frequency, grid spacing and gain sit at the top left. The held, recording or playing
 * status, with animated dots and output size, sits at the top right. Pipe figures and shape
 * dimensions sit near the bottom. drawReadouts runs them in that order and returns whether a
 * playback XYZ conversion hid an active hold. ConnectionBlink carries the warning's alternation
 * across frames.
 */
#include "display/overlay_context.h"

#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/sonar_settings.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace overlays {

namespace {
const QColor kYellow(200, 200, 0);
const QColor kOrange(255, 150, 0);
const QColor kGreen(0, 250, 0);
const QColor kRed(250, 0, 0);
const QColor kWhite(250, 250, 250);

void drawConnectionMessage(OverlayContext& c, ConnectionBlink& blink)
{
    const ViewStatus& st = c.status;
    QString message;
    int x = 0;
    int width = 0;
    // Only in real time without a connection do the IP address and No Connection alternate. When
    // playing back or connected, only the no-data message can appear.
    if (!st.playback && !st.connected) {
        if (blink.flag) {
            message = QStringLiteral("IP: %1").arg(st.ipAddress);
            x = c.w / 2 - 65;
        } else {
            message = QStringLiteral("No Connection");
            x = c.w / 2 - 60;
        }
        width = 172;
    } else if (st.noData) {
        message = QStringLiteral("No Data at IP: %1").arg(st.ipAddress);
        x = c.w / 2 - 85;
        width = 270;
    } else {
        // With nothing to report the counter resets, while flag keeps its value for the next
        // warning.
        blink.counter = 0;
    }

    const ViewInteraction& ia = c.interaction;
    // The box is drawn only on frames with oneSecondTick set and no image drag, text, measure or
    // shape-move mode. Skipped frames leave the blink state unchanged.
    if (message.isEmpty() || ia.imageDragging() || ia.textMode() || ia.measureMode() || ia.moveShapeMode() ||
        !st.oneSecondTick)
        return;

    QPainter& p = c.painter;
    p.setPen(view_paint::solidPen(kWhite, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(x - 26, c.h - 28), QPoint(x + width - 1, c.h - 2)));
    p.fillRect(QRect(QPoint(x - 25, c.h - 27), QPoint(x + width - 3, c.h - 3)), kRed);
    view_paint::drawOpaqueText(p, {x, c.h - 27}, message, view_paint::arial(24), kWhite, kRed);
    // Each frame that shows the box switches the message for the next one.
    ++blink.counter;
    // The counter resets as soon as it reaches 1, so the flag flips on every frame that draws the
    // box.
    if (blink.counter == 1) {
        blink.counter = 0;
        blink.flag = !blink.flag;
    }
}

QString rangeLabel(double range, int rangeIndex, int units)
{
    // Index 0 has a fixed label instead of the range value. Elsewhere feet are range x 3, so a
    // range of 10 reads 30.00 ft.
    if (rangeIndex == 0)
        return units >= 1 ? QString::asprintf("%.3f ft", 0.375) : QString::asprintf("%.3f m", 0.125);
    return units >= 1 ? QString::asprintf("%.2f ft", range * 3.0) : QString::asprintf("%.2f m", range);
}

QString shapeReadout(const SonarSettings& s)
{
    const auto value = [&](double metres) {
        // Here units 1 and 2 differ: 1 shows feet marked ', 2 shows inches marked '' at 12 per
        // foot, and any other value shows metres.
        if (s.units == 1)
            return QString::asprintf("%.2f '", metres / view_geometry::kMetresPerFoot);
        if (s.units == 2)
            return QString::asprintf("%.1f ''", metres * 12.0 / view_geometry::kMetresPerFoot);
        return QString::asprintf("%.2f m", metres);
    };
    if (s.pipeShape == 0)
        return QStringLiteral("Circle Diameter: ") + value(s.circleDiameter);
    if (s.pipeShape == 1)
        return QStringLiteral("Width: %1, Height: %2").arg(value(s.horseShoeWidth), value(s.horseShoeHeight));
    // Shapes other than 0 and 1 give an empty string, which the caller skips.
    return {};
}
} // namespace

FiguresLine figuresLine(const QString& text, int w, int h)
{
    // Fits the line between the PRD panel and the colour bar. It starts at 20-point Arial and
    // shrinks one point while the text is too wide; the last pass sets 12.
    constexpr int kMargin = 5;
    constexpr int kColourBar = 10; // from the right edge
    constexpr int kSmallest = 12;
    const int left = kPrdPanelRight + kMargin;
    const int right = w - kColourBar - kMargin;
    FiguresLine line{{w / 2 - 160, h - 75}, view_paint::arial(20)};
    for (int height = 20; height > kSmallest; --height) {
        if (QFontMetrics(line.font).horizontalAdvance(text) <= right - left)
            break;
        line.font = view_paint::arial(height - 1);
    }
    const int width = QFontMetrics(line.font).horizontalAdvance(text);
    // x is first pulled left so the text ends before right, then pushed to at least left. If even
    // 12 points is too wide, left wins and the text runs past the right limit.
    line.at.setX(std::max(left, std::min(line.at.x(), right - width)));
    return line;
}

bool drawReadouts(OverlayContext& c, ConnectionBlink& blink)
{
    const SonarSettings& s = c.settings;
    const ViewStatus& st = c.status;
    QPainter& p = c.painter;
    const QColor bg = view_paint::fromColourValue(s.bkColor);
    const QFont font24 = view_paint::arial(24);
    const QFont font20 = view_paint::arial(20);

    drawConnectionMessage(c, blink);

    QColor textColour = kYellow;
    // A grid division is the range over 5, so a range of 10 m shows (2.000 m/div).
    if (s.viewRangeMark) {
        view_paint::drawOpaqueText(p, {5, 5}, rangeLabel(c.rangeOfIndex, s.rangeIndex, s.units), font24,
                                   textColour, bg);
        view_paint::drawOpaqueText(p, {5, 35}, QStringLiteral("2.25 MHz"), font24, textColour, bg);
        // The colour stays orange afterwards, so Held further down is orange when range marks are
        // shown and yellow otherwise.
        textColour = kOrange;
        if (s.grid >= 1) {
            const QString perDiv = s.units >= 1
                                       ? QString::asprintf("(%.3f ft/div)", c.rangeOfIndex * 3.0 / 5.0)
                                       : QString::asprintf("(%.3f m/div)", c.rangeOfIndex / 5.0);
            view_paint::drawOpaqueText(p, {100, 8}, perDiv, font24, textColour, bg);
        }
        view_paint::drawOpaqueText(p, {100, 35}, QString::asprintf("(%d dB)", s.gain), font24, textColour,
                                   bg);
    }

    bool held = st.held;
    bool heldCleared = false;
    // During a playback XYZ conversion, Held is hidden and the status branch below runs instead.
    // The function returns true if a hold was in force.
    if (st.xyzConverting && st.playback) {
        heldCleared = held;
        held = false;
        view_paint::drawOpaqueText(p, {c.w / 2 - 160, 2},
                                   QStringLiteral("XYZ File converting.....  Please wait !"), font24, kYellow,
                                   bg);
    }

    if (held) {
        view_paint::drawOpaqueText(p, {c.w - 90, 5}, QStringLiteral("Held"), font24, textColour, bg);
    } else {
        // The dot count cycles 0 to 6 with the shot counter; shot 9 shows two dots.
        const QString dots(static_cast<int>(st.shotCounter % 7), QLatin1Char('.'));
        // Real time shows Recording in green or Not Recording in red. Playback shows File Copying
        // when copying and File Playing otherwise.
        if (!st.playback && st.recording)
            view_paint::drawOpaqueText(p, {c.w - 150, 5}, QStringLiteral("Recording") + dots, font20, kGreen,
                                       bg);
        else if (!st.playback)
            view_paint::drawOpaqueText(p, {c.w - 175, 5},
                                       QStringLiteral("Not %1").arg(QStringLiteral("Recording") + dots),
                                       font20, kRed, bg);
        else if (st.copying)
            view_paint::drawOpaqueText(p, {c.w - 150, 5}, QStringLiteral("File Copying") + dots, font20,
                                       kGreen, bg);
        else
            view_paint::drawOpaqueText(p, {c.w - 150, 5}, QStringLiteral("File Playing") + dots, font20,
                                       kYellow, bg);
        // Shown in any mode while recording or copying, in whole kilobytes truncated: 1536 bytes
        // reads 1 K Bytes.
        if (st.recording || st.copying)
            view_paint::drawOpaqueText(
                p, {c.w - 150, 30},
                QString::asprintf("%llu K Bytes", static_cast<unsigned long long>(st.outputFileBytes / 1024)),
                font20, kYellow, bg);
    }

    // The last whole section's figures, above the shape dimensions.
    if (s.displayPipeShape && !st.pipeFigures.isEmpty()) {
        const FiguresLine line = figuresLine(st.pipeFigures, c.w, c.h);
        view_paint::drawOpaqueText(p, line.at, st.pipeFigures, line.font,
                                   view_paint::fromColourValue(s.textColor), bg);
    }
    if (s.displayPipeShape) {
        const QString text = shapeReadout(s);
        if (!text.isEmpty()) {
            // A circle's single dimension starts 80 pixels left of centre; the two-value horseshoe
            // line starts 90 pixels left.
            const int x = s.pipeShape == 0 ? c.w / 2 - 80 : c.w / 2 - 90;
            view_paint::drawOpaqueText(p, {x, c.h - 50}, text, font20,
                                       view_paint::fromColourValue(s.textColor), bg);
        }
    }
    return heldCleared;
}

} // namespace overlays
