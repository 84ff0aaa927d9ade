/*
 * Tests the view_geometry helpers with hand-worked numbers: cursor bearing and readout, rectangle
 * grid lines, pipe-shape sizes, measurement labels, float storage of points, the head line, the
 * colour bar and the sector clip. The expected values fix the scale: 250 pixels cover the full
 * range at zoom 1 and 1500 m/s, and lengths scale by zoom / range * 1500 / speed.
 */
#include "display/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace view_geometry;

TEST(CursorReadout, BearingAroundTheAnchor)
{
    // Screen y grows downward, so a smaller y is "up" and bearings run clockwise from up in
    // degrees.
    const QPoint anchor(400, 300);
    struct Case {
        QPoint cursor;
        double bearing;
    };
    const Case cases[] = {
        {{400, 300}, 0.0},   // on the anchor
        {{400, 200}, 0.0},   // straight up
        {{500, 300}, 90.0},  // right
        {{400, 400}, 180.0}, // down
        {{300, 300}, 270.0}, // left
        {{450, 250}, 45.0},  // up-right
        {{350, 350}, 225.0}, // down-left
        {{350, 250}, 315.0}, // up-left
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cursorBearing(c.cursor, anchor), c.bearing, 1e-5) // the factor is not exactly 180/pi
            << c.cursor.x() << "," << c.cursor.y();
}

TEST(CursorReadout, MetresScaleWithRangeZoomAndSpeedOfSound)
{
    const QPoint anchor(400, 300);
    // 250 px at zoom 1 is the full range.
    auto r = cursorReadout({550, 100}, anchor, 2.0, 1.0, 1500.0);
    EXPECT_DOUBLE_EQ(r.horizontal, 150 * 2.0 / 250.0);
    EXPECT_DOUBLE_EQ(r.vertical, 200 * 2.0 / 250.0); // up is positive
    EXPECT_DOUBLE_EQ(r.range, 250 * 2.0 / 250.0);

    // Zoom 2 halves the metres per pixel, and 1600 m/s stretches them by 1600 / 1500.
    const auto at1600 = cursorReadout({550, 100}, anchor, 2.0, 2.0, 1600.0);
    EXPECT_DOUBLE_EQ(at1600.range, r.range / 2.0 * 1600.0 / 1500.0);

    const auto atAnchor = cursorReadout(anchor, anchor, 2.0, 1.0, 1500.0);
    EXPECT_EQ(atAnchor.range, 0.0);
    EXPECT_EQ(atAnchor.bearing, 0.0);
}

TEST(RectangleGrid, SpacingFollowsUnitsAndSpeedButExtentStaysAtRange)
{
    struct Case {
        int units;
        double speed;
        std::vector<int> xs; // vertical line positions k = 0..10 on an 800-wide view
    };
    const Case cases[] = {
        {0, 1500.0, {150, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650}},
        // feet: Q = 250 x 0.9144 = 228.6, spacing 45.72
        {1, 1500.0, {171, 217, 262, 308, 354, 400, 445, 491, 537, 582, 628}},
        // 1600 m/s: q = 234.375, spacing 46.875
        {0, 1600.0, {165, 212, 259, 306, 353, 400, 446, 493, 540, 587, 634}},
    };
    for (const Case& c : cases) {
        // For units 0 at 1500 m/s, q = 250 and the lines sit 2 * 250 / 10 = 50 apart from 400 -
        // 250 = 150. Positions truncate, so 1600 m/s gives 400 - 234.375 = 165.6, which becomes
        // 165.
        const double q = rangeRadiusPixels(1.0, c.speed);
        const double bigQ = gridHalfSize(1.0, c.speed, c.units);
        for (int k = 0; k <= 10; ++k) {
            const GridLine v = rectGridVertical(k, 800, 600, q, bigQ, {});
            EXPECT_EQ(v.from.x(), c.xs[static_cast<size_t>(k)]) << "units " << c.units << " k " << k;
            EXPECT_EQ(v.from.y(), static_cast<int>(static_cast<float>(300 - q)));
            EXPECT_EQ(v.to.y(), static_cast<int>(static_cast<float>(300 + q)));
        }
        // Horizontal lines share the spacing and run +-q wide.
        const GridLine top = rectGridHorizontal(0, 800, 600, q, bigQ, c.units, {});
        // The view is 600 tall, so the top line's y is 100 less than the first x on the 800-wide
        // view.
        EXPECT_EQ(top.from.y(), c.xs[0] - 100);
        EXPECT_EQ(top.from.x(), static_cast<int>(400 - q));
        EXPECT_EQ(top.to.x(), static_cast<int>(400 + q));
    }
    // The image offset shifts every line.
    const GridLine shifted = rectGridVertical(0, 800, 600, 250.0, 250.0, {7, -3});
    // With q = 250 the first line starts at (150, 50); the offset {7, -3} moves it to (157, 47).
    EXPECT_EQ(shifted.from, QPoint(157, 47));
}

TEST(PipeShape, LengthsScaleWithZoomRangeAndSpeedOfSound)
{
    EXPECT_DOUBLE_EQ(lengthPixels(1.0, 1.0, 1.0, 1500.0), 250.0);
    // Zoom 2 doubles and range 4 quarters: 250 * 2 / 4 = 125.
    EXPECT_DOUBLE_EQ(lengthPixels(1.0, 2.0, 4.0, 1500.0), 125.0);
    EXPECT_DOUBLE_EQ(lengthPixels(1.0, 1.0, 1.0, 1600.0), 250.0 * 0.9375);
    // The second argument is a diameter: 250 px centred on (500, 400) spans 375..625.
    EXPECT_EQ(circleBox({500, 400}, 250.0), QRect(375, 275, 250, 250));
}

TEST(PipeShape, HorseShoeSpansItsHeightAndWidth)
{
    struct Case {
        double widthM, heightM, zoom, range, speed;
    };
    const Case cases[] = {
        {1.6, 2.0, 1.0, 1.0, 1500.0},
        {1.6, 2.0, 1.0, 1.0, 1600.0},
        {1.0, 1.2, 2.0, 3.0, 1450.0},
    };
    for (const Case& c : cases) {
        const double wp = lengthPixels(c.widthM, c.zoom, c.range, c.speed);
        const double hp = lengthPixels(c.heightM, c.zoom, c.range, c.speed);
        // t is the pixel length of 0.1524 m, because 38.1 = 0.1524 * 250.
        const double t = c.zoom * 38.1 / c.range * 1500.0 / c.speed;
        const HorseShoe s = horseShoe({500, 400}, wp, hp, t);
        const int top = s.yt;
        const int bottom = s.floorBox.y() + s.floorBox.height();
        EXPECT_NEAR(bottom - top, hp, 2.0) << c.widthM << " " << c.speed;
        EXPECT_EQ(s.xr - s.xl, static_cast<int>(wp));
        // The floor arc runs through the bottom, from the left side to the right side.
        EXPECT_GT(s.floorStartDeg + 360.0, 180.0);
        // Qt arc angles count anticlockwise from three o'clock, so a midpoint at 270 degrees is
        // the bottom.
        EXPECT_NEAR(std::fmod(s.floorStartDeg + s.floorSweepDeg / 2.0 + 720.0, 360.0), 270.0, 0.5);
        EXPECT_LT(s.floorSweepDeg, 180.0);
    }
}

TEST(Measurement, LengthAndLabelInEachUnit)
{
    // 500 px at zoom 1 on the 1 m range is two metres.
    const double metres = measuredLength({100, 100}, {400, 500}, 1.0, 1.0, 1500.0);
    EXPECT_DOUBLE_EQ(metres, 2.0);
    EXPECT_EQ(lengthLabel(metres, 0), QStringLiteral("2.000 m"));
    // 2 m is 6.5617 feet and 78.74 inches, shown to three significant figures.
    EXPECT_EQ(lengthLabel(metres, 1), QStringLiteral("6.56 '"));
    EXPECT_EQ(lengthLabel(metres, 2), QStringLiteral("78.7 ''"));
    EXPECT_DOUBLE_EQ(measuredLength({100, 100}, {400, 500}, 1.0, 2.0, 1600.0), 2.0 / 2.0 * 1600.0 / 1500.0);
}

TEST(StoredPoints, FloatStorageKeepsPointsWithinAPixel)
{
    const QPoint anchor(412, 309);
    for (const double zoom : {0.5, 0.75, 1.0, 1.25, 3.0}) {
        const QPointF s = screenToStored({600, 100}, zoom, anchor);
        // The point goes through float storage and back; every tested zoom must return within one
        // pixel.
        const QPoint back =
            storedToScreen(static_cast<float>(s.x()), static_cast<float>(s.y()), zoom, anchor);
        EXPECT_LE(std::abs(back.x() - 600), 1) << zoom;
        EXPECT_LE(std::abs(back.y() - 100), 1) << zoom;
    }
    // Truncation, not rounding: 188 / 1.25 in a float comes back as 187.99999.
    EXPECT_EQ(storedToScreen(static_cast<float>(188 / 1.25), 0.0f, 1.25, {}), QPoint(187, 0));
}

TEST(HeadLine, PointsAlongTheHeadAngleOneStepAhead)
{
    const QPoint centre(400, 300);
    // The head line is 250 * zoom px long, so at 0 degrees it ends 250 px above the centre.
    EXPECT_EQ(headLineEnd(centre, 0.0, 1.0), QPoint(400, 50));
    // 3.1415926 / 2 falls just short of a right angle: both ends truncate inwards.
    EXPECT_EQ(headLineEnd(centre, 90.0, 2.0), QPoint(899, 299));
    // With the last argument 3, equal flags (0, 0) and (1, 1) add 0.9 degrees, while (1, 0) adds
    // nothing.
    EXPECT_DOUBLE_EQ(headLineAngle(10.0, 0, 0, 3), 10.9);
    EXPECT_DOUBLE_EQ(headLineAngle(10.0, 1, 1, 3), 10.9);
    EXPECT_DOUBLE_EQ(headLineAngle(10.0, 1, 0, 3), 10.0);
}

TEST(ColourBar, StrongestAtTheTop)
{
    // Row 0 maps to level 117 and the bottom row to 1; row 300 of 600 maps to 59. A zero height
    // still returns 117.
    EXPECT_EQ(colourBarEntry(0, 600), 117);
    EXPECT_EQ(colourBarEntry(599, 600), 1);
    EXPECT_EQ(colourBarEntry(300, 600), 117 - 58);
    EXPECT_EQ(colourBarEntry(0, 0), 117);
}

TEST(SectorClip, AnglesAndImageCorner)
{
    // A sweep of 120 covers the full 360 degrees, starting at -90 for head angle 0.
    EXPECT_DOUBLE_EQ(sectorStartAngle(0.0, 120), -90.0);
    EXPECT_DOUBLE_EQ(sectorSweepAngle(120), 360.0);
    EXPECT_DOUBLE_EQ(sectorStartAngle(90.0, 30), -45.0);
    EXPECT_EQ(sectorClipRadius(1.75), 875);
    // The image's top-left lies 250 * zoom px left of and above the view centre, with 801 / 2
    // truncated to 400; zoom 3 gives (400 - 750, 300 - 750).
    EXPECT_EQ(imageTopLeft(801, 600, {10, -5}, 1.0), QPoint(10 + 150, -5 + 50));
    EXPECT_EQ(imageTopLeft(800, 600, {}, 3.0), QPoint(-350, -450));
}
