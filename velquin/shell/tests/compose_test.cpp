#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "document/sonar_settings.h"
#include "shell/pelorin_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
void press(QWidget* w, QPoint p)
{
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
}
void move(QWidget* w, QPoint p)
{
    mouse(w, QEvent::MouseMove, p, Qt::LeftButton);
}
void release(QWidget* w, QPoint p)
{
    mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}
void click(QWidget* w, QPoint p)
{
    press(w, p);
    release(w, p);
}

// Colours as 24 bits, the way at() reads canvas pixels.
constexpr QRgb rgb(int r, int g, int b)
{
    return qRgb(r, g, b) & 0xFFFFFF;
}
constexpr QRgb kImageColour = rgb(10, 200, 30);
constexpr QRgb kBackground = rgb(0, 0, 0);

// A view on a 1000 x 800 client with nothing but the image and the fixed panels.
struct ViewFixture : ::testing::Test {
    SonarSettings settings;
    CSonarBitmap colours;
    GuardedSonarImage image;
    std::unique_ptr<CPelorinView> view;
    const QSize client{1000, 800};

    ViewFixture()
    {
        settings.grid = 0;
        settings.viewRangeMark = 0;
        settings.displayPipeShape = 0;
        settings.rangeIndex = 4;
        settings.range = 1.0;
        clearImage(colourValue(qRed(kImageColour), qGreen(kImageColour), qBlue(kImageColour)));
        view = std::make_unique<CPelorinView>(settings, colours);
        view->resize(client);
        view->setSonarImage(&image);
        ViewStatus st;
        st.connected = true;
        st.headAngle = 180.0; // head line points down, away from the probes
        view->setStatus(st);
    }

    void setStatus(const std::function<void(ViewStatus&)>& edit)
    {
        ViewStatus st = view->status();
        edit(st);
        view->setStatus(st);
    }

    void clearImage(std::uint32_t colour)
    {
        image.with([colour](SonarImage& pixels) { pixels.clear(colour); });
    }
    QImage frame() { return view->composeFrame(client); }
    static QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
};

} // namespace

TEST_F(ViewFixture, SectorClipShowsOnlyTheScannedSector)
{
    // Probes 150 px from the anchor (500, 400) in the four diagonal directions.
    const QPoint upRight(606, 294), downRight(606, 506), downLeft(394, 506), upLeft(394, 294);
    struct Case {
        int sector;
        double train;
        bool upRight, downRight, downLeft, upLeft;
    };
    const Case cases[] = {
        {0, 0.0, false, false, false, false},   // nothing of the image
        {120, 0.0, true, true, true, true},     // full disc
        {60, 0.0, true, false, false, true},    // upper half
        {60, 90.0, true, true, false, false},   // right half
        {30, 135.0, false, true, false, false}, // a quarter around down-right
    };
    for (const Case& c : cases) {
        setStatus([&](ViewStatus& st) {
            st.sectorWidth = c.sector;
            st.trainAngle = c.train;
        });
        const QImage f = frame();
        const auto shown = [&](QPoint p) { return at(f, p.x(), p.y()) == (kImageColour); };
        EXPECT_EQ(shown(upRight), c.upRight) << c.sector << "/" << c.train;
        EXPECT_EQ(shown(downRight), c.downRight) << c.sector << "/" << c.train;
        EXPECT_EQ(shown(downLeft), c.downLeft) << c.sector << "/" << c.train;
        EXPECT_EQ(shown(upLeft), c.upLeft) << c.sector << "/" << c.train;
        // Left of the raster (its corner sits at 250, 150) the background shows even in
        // the full disc.
        EXPECT_EQ(at(f, 100, 400), kBackground) << c.sector;
    }
}

TEST_F(ViewFixture, ImageFollowsTheDragOffset)
{
    setStatus([](ViewStatus& st) {
        st.sectorWidth = 30;
        st.trainAngle = 90.0;
    });
    const QImage before = frame();
    ASSERT_EQ(at(before, 560, 400), kImageColour);
    ASSERT_EQ(at(before, 440, 400), kBackground);

    // Drag the image 200 px to the left: the sector (and its anchor) move with it.
    press(view.get(), {400, 400});
    move(view.get(), {200, 400});
    release(view.get(), {200, 400});
    EXPECT_EQ(view->imageOffset(), QPoint(-200, 0));
    const QImage after = frame();
    EXPECT_EQ(at(after, 440, 400), kImageColour);
    EXPECT_EQ(at(after, 260, 400), kBackground);
}

TEST_F(ViewFixture, GridColumnsInMetresAndFeet)
{
    settings.grid = 1;
    settings.gridColor = colourValue(1, 2, 250);
    clearImage(0);
    const QRgb grid = rgb(1, 2, 250);
    struct Case {
        int units;
        int x;       // a vertical grid line (k = 1)
        int between; // a column between lines
    };
    for (const Case& c : {Case{0, 300, 325}, Case{1, 317, 330}}) {
        settings.units = c.units;
        const QImage f = frame();
        EXPECT_EQ(at(f, c.x, 425), grid) << c.units;
        EXPECT_EQ(at(f, c.between, 425), kBackground) << c.units;
        // Lines run +-q (250 px) long whatever the spacing.
        EXPECT_EQ(at(f, c.x, 400 + 249), grid) << c.units;
        EXPECT_EQ(at(f, c.x, 400 + 253), kBackground) << c.units;
    }
    // Centre cross: the grid colour plus 0x3200 (green + 50).
    EXPECT_EQ(at(frame(), 500, 600), rgb(1, 52, 250));
}

TEST_F(ViewFixture, ShapesShrinkWithTheSpeedOfSound)
{
    settings.displayPipeShape = 1;
    settings.circleColor = colourValue(255, 0, 255);
    clearImage(0);
    const QRgb shape = rgb(255, 0, 255);
    // Rightmost shape pixel on the centre row, measured from the centre.
    const auto rightEdge = [&](const QImage& f) {
        for (int x = 999; x > 500; --x)
            if (at(f, x, 400) == shape)
                return x - 500;
        return -1;
    };
    settings.pipeShape = 0;
    const int r1500 = rightEdge(frame());
    settings.speedOfSound = 1600.0;
    const int r1600 = rightEdge(frame());
    EXPECT_NEAR(r1500, 125, 1);          // 1 m circle, 250 px across
    EXPECT_NEAR(r1600, 125 * 0.9375, 2); // 93.75 %, box truncated, 2-pixel pen

    // A horse shoe is as tall as its height setting: 2 m is 500 px at 1500 m/s.
    settings.speedOfSound = 1500.0;
    settings.pipeShape = 1;
    const QImage f = frame();
    int top = -1, bottom = -1;
    for (int y = 0; y < 800; ++y)
        if (at(f, 500, y) == shape) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    EXPECT_NEAR(bottom - top, 500, 3);
    EXPECT_NEAR(top, 400 - 200, 2); // the half circle's top: width 1.6 m = 400 px
}

TEST_F(ViewFixture, MeasurementLabelInEachUnit)
{
    view->toggleMeasureMode();
    click(view.get(), {500, 400});
    click(view.get(), {800, 800});
    EXPECT_FALSE(view->measureMode());
    struct Case {
        int units;
        const char* label;
    };
    // 500 px on the 1 m range at zoom 1 is 2 m.
    for (const Case& c : {Case{0, "2.000 m"}, Case{1, "6.56 '"}, Case{2, "78.7 ''"}}) {
        settings.units = c.units;
        frame();
        EXPECT_DOUBLE_EQ(view->lastMeasuredLength(), 2.0);
        EXPECT_EQ(view->interaction().drawings().at(0).text, QString::fromLatin1(c.label));
    }
}

TEST_F(ViewFixture, KeyPressesReachTheTextBeingTyped)
{
    const auto key = [&](int code, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(view.get(), &event);
    };
    view->toggleTextMode();
    click(view.get(), {520, 380});
    key(Qt::Key_A, QStringLiteral("A"));
    key(Qt::Key_B, QStringLiteral("b"));
    key(Qt::Key_Backspace, QStringLiteral("\b"));
    key(Qt::Key_Left, QString()); // accelerators of the main window: not text
    key(Qt::Key_C, QStringLiteral("c"));
    key(Qt::Key_Tab, QStringLiteral("\t")); // text, not a focus change
    EXPECT_EQ(view->interaction().drawings().at(0).text, QStringLiteral("Ac\t"));
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(view->textMode());

    // Outside typing, c asks for a clear and Escape ends move-shape mode.
    int cleared = 0;
    QObject::connect(view.get(), &CPelorinView::clearImageRequested, [&] { ++cleared; });
    key(Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(cleared, 1);
    settings.displayPipeShape = 1;
    key(Qt::Key_M, QStringLiteral("m"));
    EXPECT_TRUE(view->moveShapeMode());
    key(Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_FALSE(view->moveShapeMode());
}

TEST_F(ViewFixture, ConnectionBoxAlternatesEverySecondFrameDrawn)
{
    clearImage(0);
    // "No Connection" sits at x = 440 (box from 414), "IP: ..." at x = 435 (box from 409):
    // column 411 is red only under the IP message, column 420 under both.
    const int y = 800 - 15;
    const auto message = [&](const QImage& f) {
        if (at(f, 420, y) != rgb(250, 0, 0))
            return "none";
        return at(f, 411, y) == rgb(250, 0, 0) ? "ip" : "no connection";
    };
    setStatus([](ViewStatus& st) {
        st.connected = false;
        st.oneSecondTick = true;
    });
    EXPECT_STREQ(message(frame()), "no connection");
    EXPECT_STREQ(message(frame()), "ip");
    EXPECT_STREQ(message(frame()), "no connection");

    // Frames without the tick draw nothing and keep the next message.
    setStatus([](ViewStatus& st) { st.oneSecondTick = false; });
    EXPECT_STREQ(message(frame()), "none");
    setStatus([](ViewStatus& st) { st.oneSecondTick = true; });
    EXPECT_STREQ(message(frame()), "ip");

    // Any editing mode suppresses the box; a status reset starts again from "No Connection".
    view->toggleTextMode();
    EXPECT_STREQ(message(frame()), "none");
    view->toggleTextMode();
    view->resetStatusBlink();
    EXPECT_STREQ(message(frame()), "no connection");

    // Connected without data: the wider "No Data at IP" box.
    setStatus([](ViewStatus& st) {
        st.connected = true;
        st.noData = true;
    });
    const QImage noData = frame();
    EXPECT_EQ(at(noData, 500 - 85 - 20, y), rgb(250, 0, 0));
    // Its top outline reaches past the end of the narrow box (612).
    EXPECT_EQ(at(noData, 650, 800 - 28), rgb(250, 250, 250));
}

TEST_F(ViewFixture, RestoreImageResetsZoomOffsetAndAsksForAClear)
{
    settings.zoom = 2.0;
    press(view.get(), {400, 400});
    move(view.get(), {300, 350});
    release(view.get(), {300, 350});
    ASSERT_NE(view->imageOffset(), QPoint());
    int cleared = 0;
    QObject::connect(view.get(), &CPelorinView::clearImageRequested, [&] { ++cleared; });
    view->restoreImage();
    frame();
    EXPECT_EQ(view->imageOffset(), QPoint());
    EXPECT_DOUBLE_EQ(settings.zoom, 1.0);
    EXPECT_DOUBLE_EQ(settings.circleOffsetX, 500.0);
    EXPECT_EQ(cleared, 1);
}

TEST_F(ViewFixture, XyzConversionReleasesHeldOnlyAfterTheFrame)
{
    int released = 0;
    QObject::connect(view.get(), &CPelorinView::releaseHoldRequested, [&] { ++released; });
    setStatus([](ViewStatus& st) {
        st.playback = true;
        st.held = true;
        st.xyzConverting = true;
    });
    frame();
    EXPECT_EQ(released, 0); // not from inside the paint
    QCoreApplication::processEvents();
    EXPECT_EQ(released, 1);
}

TEST_F(ViewFixture, DamagedSettingsStillComposeAFrame)
{
    // Values a hand-edited INI can hold; none may overflow a pixel coordinate.
    settings.displayPipeShape = 1;
    settings.range = 0.0;
    settings.circleDiameter = 1e300;
    settings.horseShoeWidth = 1e-300;
    settings.horseShoeHeight = -5.0;
    settings.textSize = 9;
    settings.colorTable = 42;
    setStatus([](ViewStatus& st) {
        st.headPitch = 1e9;
        st.headPitchValid = true;
        st.sectorWidth = 255;
    });
    for (const int shape : {0, 1, 2}) {
        settings.pipeShape = shape;
        settings.circleOffsetX = shape == 2 ? -1e308 : 500.0;
        const QImage f = frame();
        EXPECT_EQ(at(f, 10, 600), rgb(80, 80, 80)) << shape; // the panel is still there
    }
}

TEST_F(ViewFixture, ColourBarAndOrientationIcon)
{
    settings.colorTable = 2; // green: entry k is (0, min(255, 2.5 k), 0)
    settings.sonarFwdAft = 0;
    const QImage f = frame();
    EXPECT_EQ(at(f, 995, 0), colours.rgb(2, 117) & 0xFFFFFF);
    EXPECT_EQ(at(f, 995, 799), colours.rgb(2, 1) & 0xFFFFFF);
    // The aft picture is a red disc on white.
    EXPECT_EQ(at(f, 950 + 16, 750 + 16), rgb(255, 0, 0));
    EXPECT_EQ(at(f, 950, 750), rgb(255, 255, 255));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
