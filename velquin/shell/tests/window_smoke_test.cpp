/*
 * Two smoke tests build a CPelorinView from settings and a simulated sonar image and give it a
 * status. They send it synthetic mouse and key events, let the event loop run, then grab the
 * widget into an image. Each test saves that image as a PNG and checks a few pixels and some view
 * state. The helpers pick the screenshot path from the environment, pump events for a fixed time,
 * and send press/release pairs. main picks the offscreen platform when there is no display and
 * creates the QApplication that every widget here needs.
 */
#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "document/sonar_settings.h"
#include "shell/pelorin_view.h"
#include "simulated_shots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {
QString screenshotPath(const char* variable, const char* fallback)
{
    // When the named environment variable is set it overrides the fallback path, so a test run can
    // put the screenshots elsewhere.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                               : QString::fromLatin1(fallback);
}

void settle()
{
    QElapsedTimer wait;
    wait.start();
    // Pumps the event loop for about 300 ms rather than one pass, so paints, timers and layout
    // queued by show() and the synthetic input have landed before grab(); each pass handles at
    // most 50 ms of events.
    while (wait.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void click(QWidget* w, QPoint p)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries LeftButton as both button and buttons, while the release has button
        // LeftButton but buttons NoButton, as Qt reports once the button is up; sendEvent delivers
        // each one synchronously.
        QMouseEvent event(type, p, w->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}
} // namespace

// Shows the view in a real window with simulated shots and every overlay on, and saves what
// the window shows (VQ_VIEW_SCREENSHOT names the PNG; default in the build's bin folder).
TEST(WindowSmoke, ShowsShotsAndOverlaysInAWindow)
{
    SonarSettings settings;
    settings.grid = 2;
    settings.gridStyle = 1;
    settings.viewRangeMark = 1;
    settings.displayPipeShape = 1;
    settings.pipeShape = 1;
    settings.rangeIndex = 4;
    settings.range = 1.0;
    settings.colorTable = 1;
    CSonarBitmap colours;
    GuardedSonarImage image;
    // The simulated turn is painted into the image through its guard before the view exists.
    image.with([&](SonarImage& pixels) { paintSimulatedTurn(pixels, colours); });

    CPelorinView view(settings, colours);
    // The view keeps only a pointer; image is declared before view, so it is destroyed after the
    // view.
    view.setSonarImage(&image);
    ViewStatus st;
    st.connected = true;
    st.recording = true;
    // 5u << 20 is 5 MiB, that is 5,242,880 bytes.
    st.outputFileBytes = 5u << 20;
    st.shotCounter = 3;
    st.headAngle = 60.0;
    st.sectorWidth = 120;
    st.headPitch = 12.5;
    st.headPitchValid = true;
    st.headRoll = -20.0;
    st.headRollValid = true;
    view.setStatus(st);
    view.resize(1000, 760);
    view.show();

    // The two clicks in measure mode give the measurement that lastMeasuredLength() must report as
    // non-zero; the click in text mode then places text that the key events fill in.
    view.toggleMeasureMode();
    click(&view, {500, 380});
    click(&view, {650, 250});
    view.toggleTextMode();
    click(&view, {300, 150});
    for (const QChar c : QStringLiteral("Joint 4")) {
        // Each character goes as a KeyPress with key code 0, so only its text carries the
        // character.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&view, &key);
    }

    settle();

    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // ASSERT rather than EXPECT: with a wrong size the pixel reads below could fall outside the
    // image.
    ASSERT_EQ(shot.size(), QSize(1000, 760));
    EXPECT_TRUE(shot.save(screenshotPath("VQ_VIEW_SCREENSHOT", TEST_BIN_DIR "/view-smoke.png")));

    // The wall echo (strong levels) shows on the window around the anchor.
    int strong = 0;
    // Scans row 384 from x 500 to 699 and counts pixels whose red and green both exceed 150; more
    // than 3 must be found.
    for (int x = 500; x < 700; ++x) {
        const QRgb p = shot.pixel(x, 384); // just below the grid's cross
        if (qRed(p) > 150 && qGreen(p) > 150)
            ++strong;
    }
    EXPECT_GT(strong, 3);
    // The text drawing is expected at index 1, after the measurement added by the first two
    // clicks.
    EXPECT_EQ(view.interaction().drawings().at(1).text, QStringLiteral("Joint 4"));
    EXPECT_GT(view.lastMeasuredLength(), 0.0);
}

// A sector scan dragged aside, feet, zoom 1.5, a circle and the blinking connection box.
TEST(WindowSmoke, SectorScanWithoutConnection)
{
    SonarSettings settings;
    settings.grid = 1;
    settings.gridStyle = 2;
    settings.viewRangeMark = 1;
    settings.units = 1;
    settings.displayPipeShape = 1;
    settings.pipeShape = 0;
    settings.rangeIndex = 4;
    settings.range = 1.0;
    settings.zoom = 1.5;
    settings.colorTable = 5;
    settings.sonarFwdAft = 1;
    settings.zeroUpDown = 1;
    CSonarBitmap colours;
    GuardedSonarImage image;
    image.with([&](SonarImage& pixels) { paintSimulatedTurn(pixels, colours, 1.5); });

    CPelorinView view(settings, colours);
    view.setSonarImage(&image);
    ViewStatus st;
    st.connected = false;
    st.oneSecondTick = true;
    st.held = true;
    st.headAngle = 100.0;
    st.sectorWidth = 60;
    st.trainAngle = 90.0;
    st.extDepthValid = true;
    st.extDepth = 2.5;
    view.setStatus(st);
    view.resize(1000, 760);
    view.show();
    // Press at (500, 380), then move and release at (420, 400): the move has button NoButton with
    // buttons LeftButton, and the release has button LeftButton with buttons NoButton.
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease}) {
        const QPoint p = type == QEvent::MouseButtonPress ? QPoint(500, 380) : QPoint(420, 400);
        QMouseEvent event(type, p, view.mapToGlobal(p),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    settle();

    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(
        shot.save(screenshotPath("VQ_VIEW_SCREENSHOT_SECTOR", TEST_BIN_DIR "/view-smoke-sector.png")));
    // The drag offset is (420 − 500, 400 − 380) = (−80, 20).
    EXPECT_EQ(view.imageOffset(), QPoint(-80, 20));
    // The red connection box shows at the bottom once the drag is over.
    EXPECT_EQ(shot.pixel(500 - 40, 760 - 10) & 0xFFFFFF, qRgb(250, 0, 0) & 0xFFFFFF);
    // Left of the anchor lies outside the right-hand sector: background.
    EXPECT_EQ(shot.pixel(420 - 100, 400 + 30) & 0xFFFFFF, 0u);
}

int main(int argc, char** argv)
{
    // Offscreen is forced only when neither QT_QPA_PLATFORM nor DISPLAY is set, so a chosen
    // platform or an X display is respected.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication comes before InitGoogleTest; it removes the Qt options it recognises from argv
    // and adjusts argc.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
