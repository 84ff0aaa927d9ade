#include "display/overlay_context.h"

#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/sonar_settings.h"

#include <QPainter>

namespace overlays {

namespace {
constexpr double kIrregularUpperDiameter = 2.0; // metres
constexpr double kIrregularLowerDiameter = 6.0; // metres
constexpr int kDeg = 16;                        // QPainter arc angles are in 1/16 degree
} // namespace

void drawPipeShape(OverlayContext& c)
{
    const SonarSettings& s = c.settings;
    QPainter& p = c.painter;
    // A zero range read from a damaged INI would put the shape at infinity.
    const double r = s.range > 0.0 ? s.range : c.rangeOfIndex;
    const double V = s.speedOfSound;
    // The view keeps the offsets on the picture when the playback bar takes its height, for
    // every shape alike: no shift of its own here.
    const QPoint centre = view_geometry::shapeCentre(s.circleOffsetX, s.circleOffsetY, c.w, c.h, c.zoom, r,
                                                     c.imageOffset, c.interaction.shapeDragOffset(), 0.0);
    const auto px = [&](double metres) { return view_geometry::lengthPixels(metres, c.zoom, r, V); };

    p.setBrush(Qt::NoBrush);
    p.setPen(view_paint::solidPen(view_paint::fromColourValue(s.circleColor), 2));
    switch (s.pipeShape) {
    case 0: p.drawEllipse(view_geometry::circleBox(centre, px(s.circleDiameter))); break;
    case 1: {
        const double t = c.zoom * 38.1 / r * 1500.0 / V; // pixels of 0.1524 m
        const auto shoe = view_geometry::horseShoe(centre, px(s.horseShoeWidth), px(s.horseShoeHeight), t);
        p.drawArc(QRect(shoe.xl, shoe.yt, shoe.ww, shoe.ww), 0, 180 * kDeg);
        p.drawLine(shoe.xl, centre.y(), shoe.xl, shoe.yb);
        p.drawLine(shoe.xr, centre.y(), shoe.xr, shoe.yb);
        p.drawArc(shoe.floorBox, qRound(shoe.floorStartDeg * kDeg), qRound(shoe.floorSweepDeg * kDeg));
        break;
    }
    case 2: {
        if (c.interaction.moveShapeMode()) {
            QPen dotted = view_paint::gridPen(view_paint::fromColourValue(s.circleColor), 1);
            p.setPen(dotted);
        }
        p.drawArc(view_geometry::circleBox(centre, px(kIrregularUpperDiameter)), 0, 180 * kDeg);
        p.drawArc(view_geometry::circleBox(centre, px(kIrregularLowerDiameter)), 180 * kDeg, 180 * kDeg);
        break;
    }
    default: break;
    }
}

} // namespace overlays
