#include "display/view_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace view_paint {

QColor fromColourValue(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont arial(int pixelHeight)
{
    // The heights are character-cell heights (ascent + descent), as a positive font height
    // asks for; Arial's cell is 2288/2048 of its em, so "24" is a 21-pixel em. Otherwise the
    // labels placed side by side ("2.25 MHz" and the gain) would run into each other.
    constexpr double kEmPerCell = 2048.0 / 2288.0;
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(std::max(1, static_cast<int>(pixelHeight * kEmPerCell + 0.5)));
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void drawOpaqueText(QPainter& p, QPoint pos, const QString& text, const QFont& font, const QColor& fg,
                    const QColor& bg)
{
    const QFontMetrics metrics(font);
    const QRect cell(pos, QSize(metrics.horizontalAdvance(text), metrics.height()));
    p.fillRect(cell, bg);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(pos.x(), pos.y() + metrics.ascent(), text);
}

QPen solidPen(const QColor& colour, int width)
{
    QPen pen(colour);
    pen.setWidth(width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QPen gridPen(const QColor& colour, int gridStyle)
{
    QPen pen = solidPen(colour, 1);
    pen.setCapStyle(Qt::FlatCap);
    // The classic cosmetic pen patterns: 3 on 3 off for dots, 18 on 6 off for dashes.
    if (gridStyle == 1)
        pen.setDashPattern({3, 3});
    else if (gridStyle == 2)
        pen.setDashPattern({18, 6});
    return pen;
}

ArcAngles arcBetween(const QRect& box, QPoint from, QPoint to)
{
    constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
    const double cx = box.x() + box.width() / 2.0;
    const double cy = box.y() + box.height() / 2.0;
    const double a0 = std::atan2(cy - from.y(), from.x() - cx) * kRadToDeg;
    const double a1 = std::atan2(cy - to.y(), to.x() - cx) * kRadToDeg;
    double sweep = a1 - a0;
    while (sweep <= 0.0)
        sweep += 360.0; // coinciding directions give a full turn
    while (sweep > 360.0)
        sweep -= 360.0;
    return {a0, sweep};
}

} // namespace view_paint
