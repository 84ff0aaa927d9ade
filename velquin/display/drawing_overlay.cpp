/*
 * Paints the operator's drawing list over a frame: text items at their stored places, and
 * measurement lines with a cross at each end and a length label. The label is recomputed from the
 * current zoom, range and speed of sound and written back into the line item on every paint.
 */
#include "display/overlay_context.h"

#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_paint.h"
#include "document/sonar_settings.h"

#include <QPainter>

namespace overlays {

namespace {
int textPixelHeight(int textSize)
{
    // Pixel heights for text sizes 0 to 4; any other size falls back to the smallest, 16.
    static constexpr int kHeights[5] = {16, 18, 21, 25, 30};
    return kHeights[textSize >= 0 && textSize <= 4 ? textSize : 0];
}

void drawCross(QPainter& p, QPoint at)
{
    p.drawLine(at.x() - 5, at.y(), at.x() + 5, at.y());
    p.drawLine(at.x(), at.y() - 5, at.x(), at.y() + 5);
}
} // namespace

double drawDrawingList(OverlayContext& c)
{
    const SonarSettings& s = c.settings;
    QPainter& p = c.painter;
    ViewInteraction& ia = c.interaction;
    DrawingList& list = ia.drawings();
    const int fontHeight = textPixelHeight(s.textSize);
    const QFont font = view_paint::arial(fontHeight);
    const QColor fg = view_paint::fromColourValue(s.textColor);
    const QColor bg = view_paint::fromColourValue(s.bkColor);
    // Lines show only once some item has been finished or measure mode is on, so a first line
    // still being edited stays hidden outside measure mode.
    const bool linesShown = list.count() > 0 || ia.measureMode();
    double lastLength = -1.0;

    for (int i = 0; i <= list.lastIndex(); ++i) {
        DrawingItem& item = list.at(i);
        if (item.type == DrawingItem::Text) {
            const QPoint at = view_geometry::storedToScreen(item.x1, item.y1, c.zoom, c.anchor);
            // Only the item being edited, at index count(), gets the caret, and only in text mode
            // during the caret's on phase.
            if (i == list.count() && ia.textMode() && ia.caretPhase())
                view_paint::drawOpaqueText(p, at, item.text + QLatin1Char('|'), font, fg, bg);
            view_paint::drawOpaqueText(p, at, item.text, font, fg, bg);
        } else if (item.type == DrawingItem::Line && linesShown) {
            const QPoint a = view_geometry::storedToScreen(item.x1, item.y1, c.zoom, c.anchor);
            const QPoint b = view_geometry::storedToScreen(item.x2, item.y2, c.zoom, c.anchor);
            p.setPen(view_paint::solidPen(view_paint::fromColourValue(s.lineColor)));
            drawCross(p, a);
            drawCross(p, b);
            p.drawLine(a, b);
            lastLength = view_geometry::measuredLength(a, b, c.rangeOfIndex, c.zoom, s.speedOfSound);
            // Stored as the line's text, so the label always follows the latest zoom, range and
            // units.
            item.text = view_geometry::lengthLabel(lastLength, s.units);
            // The label sits 3 stored pixels left of the second end and fontHeight plus 5 above
            // it: at text size 2 that is 26 above.
            const QPoint labelAt = view_geometry::storedToScreen(
                item.x2 - 3.0f, item.y2 - static_cast<float>(fontHeight + 5), c.zoom, c.anchor);
            view_paint::drawOpaqueText(p, labelAt, item.text, font, fg, bg);
        }
    }
    return lastLength;
}

} // namespace overlays
