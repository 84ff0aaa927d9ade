/*
 * Draws the two background grids around the view centre moved by the image offset, scaled from
 * zoom, speed of sound and units. The rectangular grid has eleven horizontal and eleven vertical
 * lines and a centre cross. The polar grid has five arcs over the scanned sector and a heading
 * line.
 */
#include "display/overlay_context.h"

#include "display/view_geometry.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/sonar_settings.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace overlays {

void drawRectangleGrid(OverlayContext& c)
{
    const SonarSettings& s = c.settings;
    QPainter& p = c.painter;
    const double q = view_geometry::rangeRadiusPixels(c.zoom, s.speedOfSound);
    const double bigQ = view_geometry::gridHalfSize(c.zoom, s.speedOfSound, s.units);

    p.setPen(view_paint::gridPen(view_paint::fromColourValue(s.gridColor), s.gridStyle));
    for (int k = 0; k <= 10; ++k) {
        const auto line = view_geometry::rectGridHorizontal(k, c.w, c.h, q, bigQ, s.units, c.imageOffset);
        p.drawLine(line.from, line.to);
    }
    for (int k = 0; k <= 10; ++k) {
        const auto line = view_geometry::rectGridVertical(k, c.w, c.h, q, bigQ, c.imageOffset);
        p.drawLine(line.from, line.to);
    }

    // The centre cross is the grid colour with green raised by 50; a carry spills into blue.
    p.setPen(view_paint::solidPen(view_paint::fromColourValue(s.gridColor + 12800)));
    // Narrowing to float before truncating toward zero puts the cross on the pixels single
    // precision arithmetic would give.
    const auto t = [](double v) { return static_cast<int>(static_cast<float>(v)); };
    const int ox = c.imageOffset.x();
    const int oy = c.imageOffset.y();
    // Each arm reaches q pixels either side of the moved centre, q being the range radius at this
    // zoom.
    p.drawLine(t(c.w * 0.5 - q) + ox, t(c.h * 0.5) + oy, t(c.w * 0.5 + q) + ox, t(c.h * 0.5) + oy);
    p.drawLine(t(c.w * 0.5) + ox, t(c.h * 0.5 - q) + oy, t(c.w * 0.5) + ox, t(c.h * 0.5 + q) + oy);
}

void drawPolarGrid(OverlayContext& c)
{
    const SonarSettings& s = c.settings;
    QPainter& p = c.painter;
    const QPointF centre(c.w / 2 + c.imageOffset.x(), c.h / 2 + c.imageOffset.y());
    const double R = view_geometry::gridHalfSize(c.zoom, s.speedOfSound, s.units);
    const int S = c.status.sectorWidth;
    const double T = c.status.trainAngle;

    p.setPen(view_paint::gridPen(view_paint::fromColourValue(s.gridColor), s.gridStyle));
    p.setBrush(Qt::NoBrush);
    // A zero-width sector draws no arcs, only the heading line.
    if (S != 0) {
        const double start = view_geometry::sectorStartAngle(T, S);
        const double sweep = view_geometry::sectorSweepAngle(S);
        for (int i = 1; i <= 5; ++i) {
            // Radii are fifths of R, truncated: R = 250 gives 50, 100, 150, 200 and 250.
            const int radius = static_cast<int>(i * R / 5.0);
            QPainterPath path(centre);
            // arcTo draws the radial line from the centre to the arc start, as an angle-arc does.
            path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius), start,
                       sweep);
            // Only the outer arc is closed back to the centre, so the sector's outline is drawn
            // once.
            if (i == 5)
                path.lineTo(centre);
            p.drawPath(path);
        }
    }

    p.setPen(view_paint::solidPen(QColor(120, 120, 0)));
    const int xc = static_cast<int>(centre.x());
    const int yc = static_cast<int>(centre.y());
    // At a sector width of 120 the heading becomes a full cross of half-length R instead of one
    // line.
    if (S == 120) {
        p.drawLine(xc, static_cast<int>(std::floor(yc - R)), xc, static_cast<int>(std::floor(yc + R)));
        p.drawLine(static_cast<int>(std::floor(xc - R)), yc, static_cast<int>(std::floor(xc + R)), yc);
    } else {
        // Angles run from screen right with y downward: T = 0 gives beta = -90 degrees and a line
        // straight up, T = 90 a line to the right.
        const double beta = (T - 90.0) * view_geometry::kDegToRad;
        p.drawLine(xc, yc, xc + static_cast<int>(std::floor(std::cos(beta) * R)),
                   yc + static_cast<int>(std::floor(std::sin(beta) * R)));
    }
}

} // namespace overlays
