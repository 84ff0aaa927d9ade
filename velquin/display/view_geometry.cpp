/*
 * Converts sonar view quantities between metres, degrees and screen pixels: range radius and grid
 * size, image, shape, horse-shoe and circle placement, stored drawing points, cursor read-outs and
 * the head line. Pixel coordinates computed from doubles go through bounded, which clamps them to
 * ±1e5 and turns NaN into 0, before becoming int. floorPixel rounds down, while truncPixel and
 * truncFloat (the latter after a float round trip) cut toward zero. The scale is 250 pixels for
 * the set range at zoom 1 and 1500 m/s, multiplied by 1500 / speedOfSound.
 */
#include "display/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace view_geometry {

namespace {
// Hand-edited settings (a huge diameter, a zero range) must not turn into an integer
// overflow: coordinates are kept far outside any screen but inside int.
constexpr double kFarAway = 1.0e5;
double bounded(double v)
{
    // v == v is false only for NaN, which becomes 0; infinities clamp to ±1e5.
    return v == v ? std::clamp(v, -kFarAway, kFarAway) : 0.0;
}
int floorPixel(double v)
{
    return static_cast<int>(std::floor(bounded(v)));
}
// Drawing coordinates pass through a single float and are truncated, as stored.
int truncFloat(double v)
{
    // Example: 12.7 truncates to 12 and −12.7 to −12, where floorPixel would give −13.
    return static_cast<int>(static_cast<float>(bounded(v)));
}
int truncPixel(double v)
{
    return static_cast<int>(bounded(v));
}
} // namespace

double rangeRadiusPixels(double zoom, double speedOfSound)
{
    // Example: zoom 2 at 1500 m/s gives 500 pixels; at 1480 m/s it gives about 506.8.
    return 250.0 * zoom * 1500.0 / speedOfSound;
}

double gridHalfSize(double zoom, double speedOfSound, int units)
{
    // Example: q 250 in feet gives 250 × 3 × 0.3048 = 228.6.
    const double q = rangeRadiusPixels(zoom, speedOfSound);
    // Feet labels show three times the metre value, so the marks fall on those feet values.
    return units >= 1 ? q * 3.0 * kMetresPerFoot : q;
}

double lengthPixels(double metres, double zoom, double rangeMetres, double speedOfSound)
{
    // Example: 0.5 m at range 2 m, zoom 1 and 1500 m/s is 62.5 pixels.
    return metres * 250.0 * zoom / rangeMetres * 1500.0 / speedOfSound;
}

QPoint imageTopLeft(int clientWidth, int clientHeight, QPoint imageOffset, double zoom)
{
    // Centres a square of side 500 × zoom; a client area of 800 × 600 at zoom 1 gives (150, 50)
    // before the image offset is added.
    const int x = floorPixel(clientWidth / 2.0 - 250.0 * zoom);
    const int y = floorPixel(clientHeight / 2.0 - 250.0 * zoom);
    return {imageOffset.x() + x, imageOffset.y() + y};
}

int sectorClipRadius(double zoom)
{
    return truncPixel(500.0 * zoom);
}

double sectorStartAngle(double trainDegrees, int sectorWidth3Deg)
{
    // Turns a train bearing (0 up, clockwise) into a counter-clockwise angle from +x, with 1.5
    // degrees per width unit on each side. Example: train 30 and width 10 give start 45 and sweep
    // 30, so the arc runs from 45 to 75, which are bearings 45 down to 15.
    return 90.0 - (trainDegrees + 1.5 * sectorWidth3Deg);
}

double sectorSweepAngle(int sectorWidth3Deg)
{
    return 3.0 * sectorWidth3Deg;
}

GridLine rectGridHorizontal(int k, int w, int h, double q, double bigQ, int units, QPoint offset)
{
    // In metres the centre row uses integer halving, so h 601 gives 300, while feet keep 300.5.
    const double centreY = units >= 1 ? h * 0.5 : static_cast<double>(h / 2);
    // Line k sits at centre − bigQ + k × bigQ / 5, so k 0 is at −bigQ and k 10 at +bigQ; the line
    // itself spans ±q around the centre column.
    const int y = truncFloat(centreY - bigQ + k * bigQ / 5.0) + offset.y();
    const int x1 = truncFloat(w * 0.5 - q) + offset.x();
    const int x2 = truncFloat(w * 0.5 + q) + offset.x();
    return {{x1, y}, {x2, y}};
}

GridLine rectGridVertical(int k, int w, int h, double q, double bigQ, QPoint offset)
{
    // Vertical lines always use the integer half of h for their ends.
    const int cy = h / 2;
    const int x = truncFloat(w * 0.5 - bigQ + k * bigQ / 5.0) + offset.x();
    const int y1 = truncFloat(cy - q) + offset.y();
    const int y2 = truncFloat(cy + q) + offset.y();
    return {{x, y1}, {x, y2}};
}

QPoint shapeCentre(double circleOffsetX, double circleOffsetY, int w, int h, double zoom, double rangeMetres,
                   QPoint imageOffset, QPoint dragOffset, double extraYShift)
{
    // Scales the stored offset about the client centre: a circleOffsetX equal to w / 2 lands on
    // the centre at any zoom and range. extraYShift is subtracted before that scaling.
    const double x =
        (circleOffsetX - w * 0.5) * zoom / rangeMetres + w * 0.5 + imageOffset.x() + dragOffset.x();
    const double y = (circleOffsetY - h * 0.5 - extraYShift) * zoom / rangeMetres + h * 0.5 +
                     imageOffset.y() + dragOffset.y();
    return {floorPixel(x), floorPixel(y)};
}

HorseShoe horseShoe(QPoint centre, double widthPx, double heightPx, double bulgePx)
{
    HorseShoe s;
    const double X = centre.x();
    const double Y = centre.y();
    s.t = bulgePx;
    s.xl = floorPixel(X - widthPx / 2.0);
    s.yt = floorPixel(Y - widthPx / 2.0);
    s.ww = floorPixel(widthPx);
    s.xr = s.xl + s.ww;
    s.yb = floorPixel(Y + heightPx - widthPx / 2.0 - s.t);
    // Radius of the circle through the two side ends with the floor bulging t below their chord: ρ
    // = width² / (8t) + t / 2. Example: width 100 and bulge 10 give 125 + 5 = 130. A bulge of zero
    // or less leaves ρ at 0.
    s.rho = s.t > 0.0 ? widthPx * widthPx / (8.0 * s.t) + s.t / 2.0 : 0.0;
    const int size = floorPixel(2.0 * s.rho);
    // The box is centred on X, and its bottom edge at yb + t puts the lowest point of the arc t
    // below the side ends.
    s.floorBox = QRect(floorPixel(X - s.rho), floorPixel(s.t + s.yb - 2.0 * s.rho), size, size);
    // The floor runs counter-clockwise between the radial directions of its two end points.
    const double cx = s.floorBox.x() + size / 2.0;
    const double cy = s.floorBox.y() + size / 2.0;
    // dy is negated because screen y grows downwards, which gives mathematical angles for both end
    // points.
    const double a0 = std::atan2(-(s.yb - cy), s.xl - cx) / kDegToRad;
    const double a1 = std::atan2(-(s.yb - cy), s.xr - cx) / kDegToRad;
    double sweep = a1 - a0;
    // a1 − a0 lies in (−360, 360), so one or no addition brings the sweep into [0, 360).
    while (sweep < 0.0)
        sweep += 360.0;
    s.floorStartDeg = a0;
    s.floorSweepDeg = sweep;
    return s;
}

QRect circleBox(QPoint centre, double diameterPx)
{
    return QRect(floorPixel(centre.x() - diameterPx / 2.0), floorPixel(centre.y() - diameterPx / 2.0),
                 floorPixel(diameterPx), floorPixel(diameterPx));
}

QPoint storedToScreen(float x, float y, double zoom, QPoint anchor)
{
    // Stored points are unzoomed offsets from the anchor; this inverts screenToStored up to the
    // floor.
    return {floorPixel(zoom * x + anchor.x()), floorPixel(zoom * y + anchor.y())};
}

QPointF screenToStored(QPoint screen, double zoom, QPoint anchor)
{
    const float x = static_cast<float>((screen.x() - anchor.x()) / zoom);
    const float y = static_cast<float>((screen.y() - anchor.y()) / zoom);
    return {x, y};
}

double measuredLength(QPoint a, QPoint b, double rangeMetres, double zoom, double speedOfSound)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // 375000 / V equals 250 × 1500 / V, so this inverts lengthPixels. Example: 250 pixels at range
    // 10, zoom 1 and 1500 m/s measure 10 m.
    return std::sqrt(dx * dx + dy * dy) * rangeMetres / zoom / (375000.0 / speedOfSound);
}

QString lengthLabel(double metres, int units)
{
    // Units 1 gives feet, 2 gives inches (12 per foot), and any other value gives metres.
    if (units == 1)
        return QString::asprintf("%.2f '", metres / kMetresPerFoot);
    if (units == 2)
        return QString::asprintf("%.1f ''", metres * 12.0 / kMetresPerFoot);
    return QString::asprintf("%.3f m", metres);
}

double cursorBearing(QPoint cursor, QPoint anchor)
{
    const int dx = cursor.x() - anchor.x();
    const int dy = cursor.y() - anchor.y();
    double bearing;
    // A cursor on the anchor gives −90 + 90 = 0, the same bearing as straight up.
    if (dy == 0)
        bearing = dx != 0 ? 0.0 : -90.0;
    else if (dx == 0)
        bearing = dy > 0 ? 90.0 : -90.0; // atan of an infinite slope
    else
        bearing = std::atan(static_cast<double>(dy) / dx) * 57.295780490442965;
    // Screen y points down, so the atan angle runs clockwise from +x; adding 90 on the right half
    // and 270 on the left turns it into a bearing from up. Example: dx 10, dy −10 gives −45 + 90 =
    // 45, and dx −10, dy −10 gives 45 + 270 = 315.
    bearing += dx >= 0 ? 90.0 : 270.0;
    if (bearing >= 360.0 || bearing <= 0.0)
        bearing = 0.0;
    return bearing;
}

CursorReadout cursorReadout(QPoint cursor, QPoint anchor, double rangeMetres, double zoom,
                            double speedOfSound)
{
    const double k = speedOfSound / 1500.0;
    const double dx = cursor.x() - anchor.x();
    const double dy = cursor.y() - anchor.y();
    CursorReadout r;
    // Same scale as measuredLength: pixels × range / zoom / 250 × V / 1500. The vertical value
    // negates dy so that up is positive.
    r.horizontal = dx * rangeMetres / zoom / 250.0 * k;
    r.vertical = -dy * rangeMetres / zoom / 250.0 * k;
    r.range = std::sqrt(dx * dx + dy * dy) * rangeMetres / zoom / 250.0 * k;
    r.bearing = cursorBearing(cursor, anchor);
    return r;
}

double headLineAngle(double headAngleDeg, int stepDirection, int sonarUpDown, int stepSize)
{
    // The head moves ahead by stepSize × 0.3 degrees (step 4 gives 1.2) only for direction 0 with
    // sonarUpDown 0, or direction 1 with it non-zero.
    const bool aheadStep =
        (stepDirection == 0 && sonarUpDown == 0) || (stepDirection == 1 && sonarUpDown != 0);
    return aheadStep ? headAngleDeg + stepSize * 0.3 : headAngleDeg;
}

QPoint headLineEnd(QPoint start, double headAngleDeg, double zoom)
{
    const double phi = headAngleDeg * kDegToRad;
    return {truncPixel(start.x() + std::sin(phi) * 250.0 * zoom),
            truncPixel(start.y() - std::cos(phi) * 250.0 * zoom)};
}

int colourBarEntry(int y, int h)
{
    // Row 0 maps to 117, and an empty or negative height also returns 117. The level is computed
    // in 64 bits so that y × 117 cannot overflow, then clamped for rows outside the bar. Example:
    // h 234, y 100 gives level 50 and entry 67.
    if (h <= 0)
        return 117;
    const long long level = static_cast<long long>(y) * 117 / h;
    return 117 - static_cast<int>(std::min<long long>(117, std::max<long long>(0, level)));
}

} // namespace view_geometry
