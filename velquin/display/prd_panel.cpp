/*
 * Draws two view overlays: a pitch, roll and depth panel in the bottom-left corner, and the head
 * line from the image centre. The panel takes head or external pitch and roll depending on
 * useExtPrd. Each value is drawn as a horizon inside a ringed dial, split into a sky chord and a
 * ground chord, with its reading or n/a printed below. Depth always comes from the external sensor
 * and is shown in metres or feet. Panel coordinates are fixed offsets from the view's left and
 * bottom edges.
 */
#include "display/overlay_context.h"

#include "display/view_geometry.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/sonar_settings.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace overlays {

namespace {
constexpr int kDeg = 16; // QPainter arc angles are in 1/16 degree
const QColor kPanelFill(80, 80, 80);
const QColor kRing(255, 190, 120);
const QColor kSky(100, 120, 200);
const QColor kGround(120, 120, 120);
const QColor kTick(180, 180, 180);
const QColor kValueText(200, 200, 0);

// Two chords of the inner circle split at the horizon: sky from the right end point
// counter-clockwise to the left one, ground from the left end point on to the right one.
void drawHorizon(QPainter& p, const QRect& inner, QPoint left, QPoint right)
{
    // Ground is drawn after sky, so wherever the two chords overlap, ground colour wins.
    const auto sky = view_paint::arcBetween(inner, right, left);
    p.setBrush(kSky);
    p.drawChord(inner, qRound(sky.startDeg * kDeg), qRound(sky.sweepDeg * kDeg));
    const auto ground = view_paint::arcBetween(inner, left, right);
    p.setBrush(kGround);
    p.drawChord(inner, qRound(ground.startDeg * kDeg), qRound(ground.sweepDeg * kDeg));
}

QRect boxOf(int l, int t, int r, int b)
{
    // Right and bottom are exclusive: boxOf(3, 10, 163, 20) covers x 3..162 and y 10..19, which is
    // 160 by 10 pixels.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QString reading(const char* label, bool valid, double value, const char* unit)
{
    // The n/a text is padded so it lines up with the six-wide value field of a valid reading.
    if (!valid)
        return QStringLiteral("%1:     n/a").arg(QLatin1String(label));
    return QString::asprintf("%s: %6.1f %s", label, value, unit);
}
} // namespace

void drawPrdPanel(OverlayContext& c)
{
    QPainter& p = c.painter;
    const SonarSettings& s = c.settings;
    const ViewStatus& st = c.status;
    const int L = 0;
    const int B = c.h;
    const QPen framePen = view_paint::solidPen(QColor(200, 190, 150), 2);

    p.fillRect(boxOf(L + 3, B - 353, L + 163, B - 3), kPanelFill);
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(boxOf(L + 2, B - 354, L + 165, B - 1));

    // Any non-zero useExtPrd selects the external values and their validity flags.
    const bool ext = s.useExtPrd != 0;
    const double pitch = ext ? st.extPitch : st.headPitch;
    const double roll = ext ? st.extRoll : st.headRoll;
    const bool pitchValid = ext ? st.extPitchValid : st.headPitchValid;
    const bool rollValid = ext ? st.extRollValid : st.headRollValid;

    // Pitch dial
    p.setBrush(kRing);
    p.drawEllipse(boxOf(L + 23, B - 343, L + 143, B - 223));
    const QRect pitchInner = boxOf(L + 33, B - 333, L + 133, B - 233);
    // Beyond +-98 degrees the horizon would leave the dial; keep acos in its domain.
    const double pp = pitch * 55.0 / 90.0;
    const double ratio = std::min(1.0, std::fabs(pp) / 60.0);
    const int A = static_cast<int>(std::floor(60.0 - 60.0 * std::sin(std::acos(ratio))));
    // B - 283 is the centre row of the inner box, which spans B - 333 to B - 233; the offset is
    // clamped to 60 pixels either way.
    const int yh = static_cast<int>(std::floor(B - 283 + std::clamp(pp, -60.0, 60.0)));
    drawHorizon(p, pitchInner, QPoint(L + 33 + A, yh), QPoint(L + 133 - A, yh));
    p.setPen(view_paint::solidPen(kTick));
    // Six ticks, 20 pixels wide, run 12 pixels apart from B - 313 to B - 253 around x L + 83.
    for (int k = 0; k <= 5; ++k) {
        const int y = B - 313 + 12 * k;
        p.drawLine(L + 73, y, L + 93, y);
    }
    const QFont font = view_paint::arial(25);
    view_paint::drawOpaqueText(p, {L + 17, B - 220}, reading("P", pitchValid, pitch, "deg."), font,
                               kValueText, kPanelFill);

    // Roll dial
    const int xr = L + 83;
    const int yr = B - 123;
    p.setPen(framePen);
    p.setBrush(kRing);
    p.drawEllipse(boxOf(L + 23, B - 183, L + 143, B - 63));
    const QRect rollInner = boxOf(L + 33, B - 173, L + 133, B - 73);
    const double rr = roll * view_geometry::kDegToRad;
    // The roll horizon is a diameter of the radius-50 inner circle turned by the roll. At 30
    // degrees the inset is floor(50 - 43.3) = 6, and the end points sit 25 pixels above and below
    // the centre row.
    const int inset = static_cast<int>(std::floor(50.0 - 50.0 * std::cos(rr)));
    const QPoint left(L + 33 + inset, static_cast<int>(std::floor(yr - 50.0 * std::sin(rr))));
    const QPoint right(L + 133 - inset, static_cast<int>(std::floor(yr + 50.0 * std::sin(rr))));
    drawHorizon(p, rollInner, left, right);

    p.setPen(view_paint::solidPen(kTick));
    // Each reference line is a chord of radius 30 below the centre, level at zero roll. Both end
    // angles shift by the roll, so the chord tilts with the horizon; at 30 degrees it lies 15
    // pixels below the centre.
    for (const double refDeg : {30.0, 70.0}) {
        const double ref = refDeg * view_geometry::kDegToRad;
        p.drawLine(xr - static_cast<int>(std::floor(30.0 * std::cos(ref - rr))),
                   yr + static_cast<int>(std::floor(30.0 * std::sin(ref - rr))),
                   xr + static_cast<int>(std::floor(30.0 * std::cos(ref + rr))),
                   yr + static_cast<int>(std::floor(30.0 * std::sin(ref + rr))));
    }
    p.setPen(view_paint::solidPen(QColor(255, 140, 0), 2));
    // At angles -180 to 0, which point up because y grows downwards, the ticks run from radius 38
    // to 47 around the upper half, left through top to right.
    for (const double tickDeg : {-180.0, -135.0, -90.0, -45.0, 0.0}) {
        const double a = tickDeg * view_geometry::kDegToRad;
        p.drawLine(QPointF(xr + 38.0 * std::cos(a), yr + 38.0 * std::sin(a)),
                   QPointF(xr + 47.0 * std::cos(a), yr + 47.0 * std::sin(a)));
    }
    view_paint::drawOpaqueText(p, {L + 17, B - 60}, reading("R", rollValid, roll, "deg."), font, kValueText,
                               kPanelFill);

    QString distance;
    // The depth reading ignores useExtPrd; any units value of 1 or more shows feet.
    if (!st.extDepthValid)
        distance = QStringLiteral("D:     n/a");
    else if (s.units >= 1)
        distance = QString::asprintf("D: %6.1f ft", st.extDepth / view_geometry::kMetresPerFoot);
    else
        distance = QString::asprintf("D: %6.1f m", st.extDepth);
    view_paint::drawOpaqueText(p, {L + 17, B - 30}, distance, font, kValueText, kPanelFill);
    // Leaves no fill brush for whatever the painter draws next.
    p.setBrush(Qt::NoBrush);
}

void drawHeadLine(OverlayContext& c)
{
    const SonarSettings& s = c.settings;
    const ViewStatus& st = c.status;
    // Starts at the view centre shifted by the image offset, truncated to whole pixels.
    const QPoint start(static_cast<int>(std::floor(c.w * 0.5 + c.imageOffset.x())),
                       static_cast<int>(std::floor(c.h * 0.5 + c.imageOffset.y())));
    const double angle =
        view_geometry::headLineAngle(st.headAngle, st.stepDirection, s.sonarUpDown, st.stepSize);
    c.painter.setPen(view_paint::solidPen(QColor(120, 120, 0)));
    c.painter.drawLine(start, view_geometry::headLineEnd(start, angle, c.zoom));
}

} // namespace overlays
