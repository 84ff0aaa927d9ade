/*
 * Tests ScanConverter, which paints one sonar shot as a thin wedge of rays out from the image
 * centre and hands on a profile point, together with the range-code constants and the
 * angle-to-table index it uses. The fixture shares one set of TrigTables across all tests and
 * feeds three echo lines of 640 samples each, m_l0 being the oldest, usually all at one level.
 * Most cases start from undelayed() parameters, so the echo begins at the centre and pixel radius
 * depends on zoom alone. Painted pixels are then found by scanning the whole image against a
 * background colour. The later cases require that rays, points and nonsense inputs never reach the
 * outermost rows and columns.
 */
#include "display/scan_constants.h"
#include "display/scan_converter.h"
#include "display/sonar_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;

struct RecordingSink : ProfilePointSink {
    std::vector<ProfilePoint> points;
    void profilePoint(const ProfilePoint& point) override { points.push_back(point); }
};

class ScanConverterTest : public ::testing::Test {
protected:
    // A function-local static, so the tables are built once on first use and outlive every
    // fixture.
    static const TrigTables& trig()
    {
        static const TrigTables tables;
        return tables;
    }
    const CSonarBitmap m_colours;
    SonarImage m_image;
    // m_colours is declared above m_converter, so it is constructed before m_converter's
    // initialiser receives it.
    ScanConverter m_converter{trig(), m_colours};
    std::array<std::uint8_t, 640> m_l0{}, m_l1{}, m_l2{};

    void fillLines(std::uint8_t value)
    {
        m_l0.fill(value);
        m_l1.fill(value);
        m_l2.fill(value);
    }
    // Hands the three buffers over in the order m_l0, m_l1, m_l2, with their length of 640; the
    // buffers must outlive the paint call.
    EchoLines lines() const { return {m_l0.data(), m_l1.data(), m_l2.data(), 640}; }

    // Range code outside the table: no delay, so the echo starts at the centre pixel.
    static ScanParameters undelayed(double angle, double zoom = 1.0)
    {
        ScanParameters p;
        p.headAngle = angle;
        p.zoom = zoom;
        p.rangeCode = 0;
        p.rangeMetres = 0.5;
        p.pulseLength = 10;
        return p;
    }

    std::uint32_t levelColour(int table, int level) const
    {
        // The expected colour for a level: the table entry's three bytes packed with colourValue,
        // the same packing the converter's output is compared in.
        const std::uint8_t* e = m_colours.entry(table, level);
        return colourValue(e[0], e[1], e[2]);
    }

    // Every non-background pixel, as (x, y).
    std::vector<std::pair<int, int>> painted(std::uint32_t background = 0) const
    {
        std::vector<std::pair<int, int>> out;
        // Scans all 2.25 million pixels, so each test calls it once per painted state.
        for (int y = 0; y < SonarImage::kHeight; ++y)
            for (int x = 0; x < SonarImage::kWidth; ++x)
                if (m_image.colourAt(x, y) != background)
                    out.emplace_back(x, y);
        return out;
    }
};

// Screen bearing of a pixel seen from the centre: 0 up, clockwise, in degrees.
double bearing(int x, int y, int centre)
{
    // atan2 of (dx, -dy) gives 0 straight up and grows clockwise, because image y runs downwards;
    // the 0.5 measures from pixel centres. A pixel directly right of the centre gives
    // atan2(positive, about 0) = 90.
    double b = std::atan2(x + 0.5 - centre, centre - (y + 0.5)) * 180 / kPi;
    return b < 0 ? b + 360 : b;
}

TEST_F(ScanConverterTest, WedgeLiesAtTheHeadAngleOnTheSideOfTravel)
{
    struct Case {
        double angle;
        int direction;
        int upDown;
        double wedgeFrom; // degrees, the wedge spans 0.9 degrees from here
    };
    // With direction 0 and up/down 0 the wedge runs from angle + 0.9 to angle + 1.8 degrees.
    // Flipping either flag alone moves it to angle - 0.9 up to angle, and flipping both puts it
    // back; 450 behaves as 90.
    const Case cases[] = {
        {0, 0, 0, 0.9},   {90, 0, 0, 90.9}, {180, 0, 0, 180.9}, {270, 0, 0, 270.9},
        {90, 1, 0, 89.1}, {90, 1, 1, 90.9}, {90, 0, 1, 89.1},   {450, 0, 0, 90.9},
    };
    fillLines(100);
    for (const Case& c : cases) {
        m_image.clear(0);
        ScanParameters p = undelayed(c.angle);
        p.stepDirection = c.direction;
        p.sonarUpDown = c.upDown;
        m_converter.paint(p, lines(), {}, m_image);
        const int centre = scan::centrePixel(1.0);
        const auto pixels = painted();
        ASSERT_GT(pixels.size(), 200u) << c.angle;
        for (const auto& [x, y] : pixels) {
            const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            if (r < 20)
                continue; // bearings of pixels near the centre are too coarse
            // Subtracting the wedge start and folding values above 180 into negatives keeps the
            // check right across 0/360; fmod turns a wedgeFrom of 450.9 into 90.9.
            double b = bearing(x, y, centre) - std::fmod(c.wedgeFrom, 360.0);
            if (b > 180)
                b -= 360;
            // 1.5 pixels of allowed error turned into degrees at radius r: at r = 100 that is
            // about 0.86 degrees.
            const double slack = 1.5 / r * 180 / kPi; // the pixel grid
            ASSERT_GE(b, -slack) << "angle " << c.angle << " pixel " << x << "," << y;
            ASSERT_LE(b, 0.9 + slack) << "angle " << c.angle << " pixel " << x << "," << y;
        }
    }
}

TEST_F(ScanConverterTest, RaysStopTwoPixelsShortOfTheCentreRadius)
{
    fillLines(100);
    for (double zoom : {1.0, 3.0}) {
        m_image.clear(0);
        m_converter.paint(undelayed(0, zoom), lines(), {}, m_image);
        int top = SonarImage::kHeight;
        for (const auto& pixel : painted())
            top = std::min(top, pixel.second);
        // Straight up (within 1.8 degrees) the last radius painted is o - 2 and lands
        // on row 2; radius o - 1 would reach row 1.
        EXPECT_EQ(top, 2) << "zoom " << zoom;
    }
    // The centre is 250 pixels per unit of zoom: 750 at zoom 3, and 187 at zoom 0.75, because
    // 187.5 is truncated.
    EXPECT_EQ(scan::centrePixel(3.0), 750);
    EXPECT_EQ(scan::centrePixel(0.75), 187);
}

TEST_F(ScanConverterTest, RaysPastTheRasterAreCutAtTheBorder)
{
    fillLines(100);
    m_image.clear(0);
    // At zoom 4 the centre is 1000 and rays run 998 pixels, so the right and bottom rays go far
    // past the image; none of them may touch the border rows and columns.
    for (double angle : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0})
        m_converter.paint(undelayed(angle, 4.0), lines(), {}, m_image);
    for (int i = 0; i < SonarImage::kWidth; ++i) {
        ASSERT_EQ(m_image.colourAt(i, 0), 0u);
        ASSERT_EQ(m_image.colourAt(i, 1499), 0u);
        ASSERT_EQ(m_image.colourAt(0, i), 0u);
        ASSERT_EQ(m_image.colourAt(1499, i), 0u);
    }
    // The ray to the right reaches the last column in range.
    bool lastColumnPainted = false;
    // The rightward wedge lies 0.9 to 1.8 degrees below the horizontal, so at column 1498 it is
    // about 8 to 16 rows under centre row 1000, inside rows 990 to 1039.
    for (int y = 990; y < 1040; ++y)
        lastColumnPainted = lastColumnPainted || m_image.colourAt(1498, y) != 0;
    EXPECT_TRUE(lastColumnPainted);
}

TEST_F(ScanConverterTest, EchoLevelsFollowTheMixFactor)
{
    struct Case {
        std::uint8_t echo;
        double mix;
        int level;
    };
    // sum = 200 x echo; level = floor(floor(sum x 0.005) x mix), 0 painted as 1, capped at 117
    const Case cases[] = {{0, 1.0, 1},     {77, 1.0, 77}, {77, 0.25, 19}, {77, 0.5, 38},
                          {200, 1.0, 117}, {77, 0.0, 1},  {1, 0.5, 1}};
    // Echo 77 at mix 0.25: floor(15400 x 0.005) = 77, then floor(77 x 0.25) = 19. Echo 200 gives
    // 200 before the mix and is capped at 117.
    for (const Case& c : cases) {
        fillLines(c.echo);
        m_image.clear(colourValue(1, 2, 3));
        ScanParameters p = undelayed(90);
        p.mixFactor = c.mix;
        p.colourTable = 3;
        m_converter.paint(p, lines(), {}, m_image);
        const int centre = scan::centrePixel(1.0);
        // This pixel lies on the wedge's first ray for angle 90, about 1.6 pixels below the centre
        // row at 100 pixels out.
        EXPECT_EQ(m_image.colourAt(centre + 100, centre + 1), levelColour(3, c.level))
            << "echo " << int(c.echo) << " mix " << c.mix;
    }
}

TEST_F(ScanConverterTest, DirectionDecidesWhichOuterLineWeighsOnWhichEdge)
{
    // Only the oldest line has echoes. Sub-beam 0 weighs it with w0 = 100 when the
    // direction is 1; otherwise w0 falls on the (empty) newest line.
    m_l0.fill(200);
    m_l1.fill(0);
    m_l2.fill(0);
    const int centre = scan::centrePixel(1.0);
    struct Case {
        int direction;
        int upDown;
        int firstRayLevel;
        int lastRayLevel;
    };
    // A level of 100 means the ray got w0 x 200 = 20000 from the oldest line, and 20000 x 0.005 =
    // 100; a level of 1 means only empty lines fed it, and 0 is painted as 1.
    const Case cases[] = {{1, 0, 100, 1}, {0, 0, 1, 100}, {1, 1, 1, 100}, {0, 1, 100, 1}};
    for (const Case& c : cases) {
        ScanParameters p = undelayed(90);
        p.stepDirection = c.direction;
        p.sonarUpDown = c.upDown;
        p.colourTable = 2;
        // plus marks the flag pairs that put the wedge clockwise of 90, matching the first test's
        // table.
        const bool plus = (c.upDown == 0 && c.direction != 1) || (c.upDown != 0 && c.direction == 1);
        const double first = plus ? 90.9 : 89.1;
        auto rayPixel = [&](double angle) {
            const double t = (angle - 90) * kPi / 180;
            // The point 200 pixels out along a ray: (angle - 90) turns bearing 90 into straight
            // right, as the trig tables do.
            return std::make_pair(int(std::floor(centre + std::cos(t) * 200)),
                                  int(std::floor(centre + std::sin(t) * 200)));
        };
        // Paint one ray at a time so later sub-beams cannot overwrite the one checked.
        m_image.clear(0);
        m_converter.paint(p, lines(), {}, m_image);
        const auto a = rayPixel(first);
        const auto b = rayPixel(first + 0.9);
        EXPECT_EQ(m_image.colourAt(a.first, a.second), levelColour(2, c.firstRayLevel))
            << "direction " << c.direction << " up/down " << c.upDown;
        EXPECT_EQ(m_image.colourAt(b.first, b.second), levelColour(2, c.lastRayLevel))
            << "direction " << c.direction << " up/down " << c.upDown;
    }
}

TEST_F(ScanConverterTest, RadialOffsetShiftsTheEcho)
{
    ScanParameters p = undelayed(90);
    p.rangeCode = 10; // 27.3 µs delay at 1 m
    p.rangeMetres = 1.0;
    p.pulseLength = 10;
    // 27.3 x 750e-6 x 250 = 5.11875 pixels at zoom 1 and a range of 1 m.
    EXPECT_NEAR(ScanConverter::radialOffset(p), 27.3 * 750e-6 * 250, 1e-9);
    p.pulseLength = 30;
    p.zoom = 2;
    // Pulse length 30 adds 30 - 10 = 20 to the 27.3, and zoom 2 doubles the scale: 47.3 x 750e-6 x
    // 500 = 17.7375.
    EXPECT_NEAR(ScanConverter::radialOffset(p), 47.3 * 750e-6 * 2 * 250, 1e-9);
    // q = (p - 10) / 2 in integers: 11 µs gives 0, 13 gives 1
    p.zoom = 1;
    p.pulseLength = 11;
    p.ppMinRange = 0.1;
    EXPECT_EQ(ScanConverter::profileMinimumRadius(p), int(250 * (27.3 * 0.00075 + 0.1)));
    p.pulseLength = 13;
    // Pulse 11 gives int(250 x 0.120475) = int(30.12) = 30. Pulse 13 gives int(250 x 0.121225) =
    // int(30.31), which is 30 too, so the two lines check the formula rather than a difference.
    EXPECT_EQ(ScanConverter::profileMinimumRadius(p), int(250 * (28.3 * 0.00075 + 0.1)));
}

TEST_F(ScanConverterTest, ProfilePointIsHandedOnAndDrawnWithItsSize)
{
    // Undelayed, zoom 4: D = raw x 0.0005 / 0.002 x 4 = raw pixels, centre 1000.
    struct Case {
        int mode;
        int size;
        double raw;
        int drawn; // pixels in the points colour
    };
    // Sizes 0, 1 and 2 draw 1, 5 and 9 pixels, and mode 0 hands the point on without drawing it.
    const Case cases[] = {
        {1, 0, 400, 1}, {2, 1, 400, 5}, {4, 2, 400, 9}, {0, 2, 400, 0}, // handed on, never drawn
        {1, 2, 497, 9}, // x = 1497: the last column a point may use
        {1, 0, 498, 0}, // x = 1498: too close to the edge
        {1, 0, 0, 0},   // D = 0 is not beyond the minimum radius 0
    };
    fillLines(0);
    const std::uint32_t pointsColour = colourValue(250, 10, 20);
    for (const Case& c : cases) {
        RecordingSink sink;
        m_image.clear(0);
        ScanParameters p = undelayed(0, 4.0);
        p.profileDispMode = c.mode;
        p.pointSize = c.size;
        p.pointsColour = pointsColour;
        p.mixFactor = 0.0;
        // The sample at angle 90 points right, so at zoom 4 the point lands at x = 1000 + raw on
        // row 1000.
        m_converter.paint(p, lines(), ProfileSample{c.raw, 90}, m_image, &sink);
        ASSERT_EQ(sink.points.size(), 1u);
        EXPECT_DOUBLE_EQ(sink.points[0].pixelRadius, c.raw);
        EXPECT_DOUBLE_EQ(sink.points[0].angle, 90);
        int count = 0;
        // The window of rows 997 to 1003, from column 1380 on, covers every point these cases can
        // draw (x from 1399 to 1498).
        for (int y = 997; y <= 1003; ++y)
            for (int x = 1380; x < 1500; ++x)
                count += m_image.colourAt(x, y) == pointsColour;
        EXPECT_EQ(count, c.drawn) << "mode " << c.mode << " size " << c.size << " raw " << c.raw;
        // For size 2 the nine pixels must be the 3 by 3 block around the point, not any nine in
        // the window.
        if (c.drawn == 9) {
            const int px = 1000 + int(c.raw);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_EQ(m_image.colourAt(px + dx, 1000 + dy), pointsColour);
        }
    }
}

TEST_F(ScanConverterTest, ProfilePointRespectsTheMinimumRadius)
{
    fillLines(0);
    ScanParameters p = undelayed(0);
    p.rangeCode = 10;
    p.rangeMetres = 1.0;
    p.profileDispMode = 1;
    p.pointsColour = colourValue(255, 255, 255);
    p.ppMinRange = 0.2; // N = floor(250 x (27.3 x 0.00075 + 0.2)) = 55
    const double offset = ScanConverter::radialOffset(p);
    // The offset is 5.11875, so raw 399 gives 49.875 + 5.12 = 54.99, which misses 55, while raw
    // 400 gives 55.12 and is drawn.
    ASSERT_EQ(ScanConverter::profileMinimumRadius(p), 55);
    // raw x 0.0005 / 0.004 pixels: 400 counts = 50 px, 440 counts = 55 px (+ offset)
    const std::pair<double, bool> cases[] = {{0, false}, {399, false}, {400, true}, {1000, true}};
    for (const auto& [raw, drawn] : cases) {
        m_image.clear(0);
        RecordingSink sink;
        const ProfilePoint point = m_converter.paint(p, lines(), ProfileSample{raw, 180}, m_image, &sink);
        // A raw value of 0 contributes 0, but the radial offset is still added.
        EXPECT_DOUBLE_EQ(point.pixelRadius, (raw > 0 ? raw * 0.0005 / 0.004 : 0) + offset);
        // Angle 180 points straight down, so the point sits in column 250 at row 250 +
        // int(pixelRadius).
        EXPECT_EQ(painted(0).size() > 0 &&
                      m_image.colourAt(250, 250 + int(point.pixelRadius)) == p.pointsColour,
                  drawn)
            << "raw " << raw;
    }
}

TEST_F(ScanConverterTest, NonsenseParametersStayInsideTheRaster)
{
    // Values no menu offers but a hand-edited INI or a damaged record could bring.
    fillLines(255);
    struct Case {
        const char* what;
        ScanParameters p;
    };
    auto with = [](auto change) {
        ScanParameters p = undelayed(37);
        p.profileDispMode = 4;
        p.pointSize = 2;
        p.pointsColour = colourValue(9, 9, 9);
        change(p);
        return p;
    };
    const Case cases[] = {
        {"tiny zoom", with([](ScanParameters& p) { p.zoom = 1e-9; })},
        {"zoom 100", with([](ScanParameters& p) { p.zoom = 100; })},
        {"range 0", with([](ScanParameters& p) {
             p.rangeMetres = 0;
             p.rangeCode = 10;
         })},
        {"nan angle", with([](ScanParameters& p) { p.headAngle = std::nan(""); })},
        {"huge angle", with([](ScanParameters& p) { p.headAngle = -1e15; })},
        {"nan mix", with([](ScanParameters& p) { p.mixFactor = std::nan(""); })},
        {"colour table 40", with([](ScanParameters& p) { p.colourTable = 40; })},
        {"huge negative offset", with([](ScanParameters& p) { p.pulseLength = -2000000000; })},
    };
    for (const Case& c : cases) {
        m_image.clear(0);
        // Every case also passes a profile sample of 1e12 at a NaN angle, so the point path meets
        // bad input too.
        m_converter.paint(c.p, lines(), ProfileSample{1e12, std::nan("")}, m_image);
        // Only the outermost ring is checked: nothing may be painted in row or column 0 or 1499.
        for (int i = 0; i < SonarImage::kWidth; ++i) {
            ASSERT_EQ(m_image.colourAt(i, 0), 0u) << c.what;
            ASSERT_EQ(m_image.colourAt(0, i), 0u) << c.what;
            ASSERT_EQ(m_image.colourAt(i, 1499), 0u) << c.what;
            ASSERT_EQ(m_image.colourAt(1499, i), 0u) << c.what;
        }
    }
}

// The head simulator delays its echoes by the same function, so only a fixed table catches a
// wrong entry here.
TEST(ScanConstants, DelayAndSampleSizePerRangeCode)
{
    struct Row {
        int code;
        double delay; // µs
        double metres;
    };
    const Row rows[] = {
        {2, 21.3, 0.0005}, {4, 21.3, 0.001},  {6, 21.3, 0.002}, {8, 21.3, 0.003}, {10, 27.3, 0.004},
        {20, 32.6, 0.008}, {30, 34.3, 0.012}, {40, 40, 0.016},  {50, 40, 0.02},   {60, 40, 0.024},
        {0, 0, 0.002},     {11, 0, 0.002},    {65, 0, 0.002},
    };
    // Codes 0, 11 and 65 are not in the table and get no delay and 0.002 m per sample, the values
    // undelayed() relies on.
    for (const Row& r : rows) {
        const scan::RangeConstants c = scan::rangeConstants(r.code);
        EXPECT_DOUBLE_EQ(c.delayMicroseconds, r.delay) << r.code;
        EXPECT_DOUBLE_EQ(c.metresPerSample, r.metres) << r.code;
    }
}

TEST(TrigTables, IndexWrapsOnceAndStaysOnTheTable)
{
    struct Case {
        double angle;
        int index;
    };
    // Index 0 is 90 degrees and there are 20 steps per degree, wrapped by 7200: 0 degrees gives
    // -1800 + 7200 = 5400, and 359.99 gives 269.99 x 20 = 5399.8, truncated to 5399.
    const Case cases[] = {{90, 0}, {0, 5400}, {45, 6300}, {180, 1800}, {450, 0}, {359.99, 5399}};
    for (const Case& c : cases)
        EXPECT_EQ(TrigTables::indexForAngle(c.angle), c.index) << c.angle;
    // Angles one wrap cannot bring into range (a nonsense head position, a large
    // roll correction) must not index outside the tables.
    const TrigTables trig;
    // 1917.3 lies more than five turns from 90 degrees, far past what a single wrap brings back.
    for (double angle : {1917.3, 2277.3, -1917.3, -2400.0, 1e12, std::nan("")}) {
        const int i = TrigTables::indexForAngle(angle);
        ASSERT_GE(i, 0) << angle;
        ASSERT_LT(i, TrigTables::kSize) << angle;
        // Where the angle is a usable number the index must also give the right cosine and sine
        // within 2e-3; 1e12 and NaN only need an index inside the table.
        if (std::isfinite(angle) && std::fabs(angle) < 1e6) {
            const double t = (angle - 90) * kPi / 180;
            EXPECT_NEAR(trig.cosAt(i), std::cos(t), 2e-3) << angle;
            EXPECT_NEAR(trig.sinAt(i), std::sin(t), 2e-3) << angle;
        }
    }
}

} // namespace
