#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// Small drawing helpers shared by the overlays.
namespace view_paint {

// A stored colour value: red in the low byte, then green, then blue.
QColor fromColourValue(int value);

// Arial with a character cell of the given pixel height; fontconfig's metric-compatible
// Liberation Sans stands in for it.
QFont arial(int pixelHeight);

// Text with its top-left corner at pos, its cell first filled with bg (opaque text).
void drawOpaqueText(QPainter& p, QPoint pos, const QString& text, const QFont& font, const QColor& fg,
                    const QColor& bg);

// A 1-pixel (or wider) pen that keeps the pixel rules: no antialiasing, square caps.
QPen solidPen(const QColor& colour, int width = 1);
// Grid line style: 1 dotted, 2 dashed, anything else solid.
QPen gridPen(const QColor& colour, int gridStyle);

// Arc (or chord) between the radial directions of two points, counter-clockwise from the
// first, inside the given box. Angles in degrees counter-clockwise from +x.
struct ArcAngles {
    double startDeg = 0.0;
    double sweepDeg = 0.0;
};
ArcAngles arcBetween(const QRect& box, QPoint from, QPoint to);

} // namespace view_paint
