#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

// Screen geometry of the sonar view: pure arithmetic, kept apart from painting so the
// truncation rules (float storage, integer halves) can be checked number by number.
namespace view_geometry {

constexpr double kDegToRad = 3.1415926 / 180.0;
constexpr double kMetresPerFoot = 0.3048;

// Pixels at which the set range is drawn: 250 x Zoom x 1500 / V.
double rangeRadiusPixels(double zoom, double speedOfSound);

// Grid half size: the range radius, or its feet equivalent (x 3 x 0.3048) when units >= 1.
double gridHalfSize(double zoom, double speedOfSound, int units);

// A length in metres drawn on screen: L x 250 x z / r x 1500 / V pixels.
double lengthPixels(double metres, double zoom, double rangeMetres, double speedOfSound);

// Top-left corner of the 1:1 image copy.
QPoint imageTopLeft(int clientWidth, int clientHeight, QPoint imageOffset, double zoom);

// Radius of the sector clip (twice the image radius at this zoom).
int sectorClipRadius(double zoom);

// Angle-arc parameters (degrees, counter-clockwise from +x) of the scanned sector.
double sectorStartAngle(double trainDegrees, int sectorWidth3Deg);
double sectorSweepAngle(int sectorWidth3Deg);

// One rectangle-grid line as it is drawn: end points after float storage and truncation,
// already shifted by the image offset.
struct GridLine {
    QPoint from;
    QPoint to;
};
GridLine rectGridHorizontal(int k, int w, int h, double q, double bigQ, int units, QPoint offset);
GridLine rectGridVertical(int k, int w, int h, double q, double bigQ, QPoint offset);

// Centre of the pipe shape on screen.
QPoint shapeCentre(double circleOffsetX, double circleOffsetY, int w, int h, double zoom, double rangeMetres,
                   QPoint imageOffset, QPoint dragOffset, double extraYShift = 0.0);

// Horse-shoe outline in screen pixels.
struct HorseShoe {
    int xl = 0, yt = 0, ww = 0, xr = 0; // upper half circle box
    int yb = 0;                         // lower end of the sides
    QRect floorBox;                     // box of the floor arc
    double floorStartDeg = 0.0;         // counter-clockwise from +x
    double floorSweepDeg = 0.0;
    double t = 0.0;   // floor bulge, pixels
    double rho = 0.0; // floor radius, pixels
};
HorseShoe horseShoe(QPoint centre, double widthPx, double heightPx, double bulgePx);

// Box of a circle of the given pixel diameter around a centre.
QRect circleBox(QPoint centre, double diameterPx);

// Screen position of a stored drawing point (unzoomed pixels relative to the anchor).
QPoint storedToScreen(float x, float y, double zoom, QPoint anchor);
// Stored drawing point of a screen position.
QPointF screenToStored(QPoint screen, double zoom, QPoint anchor);

// Measured length in metres of the line between two screen points.
double measuredLength(QPoint a, QPoint b, double rangeMetres, double zoom, double speedOfSound);
// Label of a length by `Units`: "%.3f m", "%.2f '" or "%.1f ''".
QString lengthLabel(double metres, int units);

// Cursor read-outs relative to the anchor.
struct CursorReadout {
    double horizontal = 0.0; // metres, right positive
    double vertical = 0.0;   // metres, up positive
    double range = 0.0;      // metres
    double bearing = 0.0;    // degrees, 0 up, clockwise
};
CursorReadout cursorReadout(QPoint cursor, QPoint anchor, double rangeMetres, double zoom,
                            double speedOfSound);
double cursorBearing(QPoint cursor, QPoint anchor);

// Far end of the head line from the image centre.
QPoint headLineEnd(QPoint start, double headAngleDeg, double zoom);
// Head angle plus one head step in the scan direction the head is about to take.
double headLineAngle(double headAngleDeg, int stepDirection, int sonarUpDown, int stepSize);

// Colour-table entry shown in row y of a colour bar of height h.
int colourBarEntry(int y, int h);

} // namespace view_geometry
