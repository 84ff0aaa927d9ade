// Frame composition cost and input latency of the sonar view.
#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "document/sonar_settings.h"
#include "shell/pelorin_view.h"
#include "simulated_shots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Holds the settings, colour table and sonar image that a view draws from. The view is handed
// these objects, so each benchmark declares the Scene before the view to make it outlive the view.
struct Scene {
    SonarSettings settings;
    CSonarBitmap colours;
    GuardedSonarImage image;

    // `grid` chooses the grid kind, 1 rectangle and 2 polar; the other settings switch on range
    // marks and the pipe outline so that they are drawn too.
    explicit Scene(int grid)
    {
        settings.grid = grid;
        settings.gridStyle = 2;
        settings.viewRangeMark = 1;
        settings.displayPipeShape = 1;
        settings.pipeShape = 1;
        settings.rangeIndex = 4;
        settings.range = 1.0;
        settings.zoom = 2.0;
        // The image is painted once here, so the timed loops measure composition only and never
        // the generation of the turn.
        image.with([&](SonarImage& pixels) { paintSimulatedTurn(pixels, colours, 2.0); });
    }

    // Pitch, roll and depth are all marked valid and recording is on, so every status text has a
    // value to draw.
    ViewStatus status() const
    {
        ViewStatus st;
        st.connected = false;
        st.oneSecondTick = true;
        st.recording = true;
        st.outputFileBytes = 123456789;
        st.headAngle = 33.0;
        st.sectorWidth = 120;
        st.headPitchValid = st.headRollValid = st.extDepthValid = true;
        st.headPitch = 4.0;
        st.headRoll = -12.0;
        st.extDepth = 3.2;
        return st;
    }
};

// 20 texts and 20 measurement lines on the view.
void addDrawings(CPelorinView& view)
{
    // Each pass adds one measurement line by pressing and releasing at two points, then one text
    // placed with a press and typed in. The coordinates advance with `i`, so the 20 lines and 20
    // texts fall at different places.
    for (int i = 0; i < 20; ++i) {
        view.toggleMeasureMode();
        for (const QPoint p : {QPoint(300 + 20 * i, 200), QPoint(900, 300 + 25 * i)}) {
            for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // A press reports the left button as held, while a release reports no button held,
                // matching the button state after each event.
                QMouseEvent e(t, p, p, Qt::LeftButton,
                              t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &e);
            }
        }
        view.toggleTextMode();
        const QPoint p(1200, 100 + 40 * i);
        QMouseEvent e(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
        // Each character is sent as a KeyPress with key code 0 and the character as its text, so
        // the view receives text and not key codes.
        for (const QChar c : QStringLiteral("Weld seam %1").arg(i)) {
            QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&view, &k);
        }
        view.toggleTextMode();
    }
}

// Grid 1 rectangle, 2 polar; every other overlay on.
void BM_ComposeFrame1920x1080(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    CPelorinView view(scene.settings, scene.colours);
    view.setSonarImage(&scene.image);
    view.setStatus(scene.status());
    view.resize(1920, 1080);
    addDrawings(view);
    // The canvas is allocated once, so the loop times drawing and not image allocation.
    QImage canvas(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        view.composeInto(canvas, QSize(1920, 1080));
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.SetLabel(state.range(0) == 1 ? "rectangle grid" : "polar grid");
}
// Arg 1 and Arg 2 run the rectangle and polar grids. Each is repeated 5 times, and only the
// aggregates over the repetitions are reported.
BENCHMARK(BM_ComposeFrame1920x1080)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Counts the paints that actually take place, so the number of frames can be compared with the
// number of repaint requests posted.
class CountingView : public CPelorinView {
public:
    using CPelorinView::CPelorinView;
    int frames = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++frames;
        CPelorinView::paintEvent(event);
    }
};

class Probe : public QObject {
public:
    // Set just before each post; the gap between it and handling is one latency sample.
    std::chrono::steady_clock::time_point posted;
    std::vector<double> latenciesMs;
    bool event(QEvent* e) override
    {
        // Only User events are timed; every other event goes to the default handling.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
        return true;
    }
};

// A repaint request every third shot at 2,000 shots/s arrives from another thread while a
// posted event (standing in for a mouse or key event) waits to be handled.
void BM_InputLatencyUnderRepaintFlood(benchmark::State& state)
{
    // Unlike the composition benchmark, the view is shown here so that queued repaint requests
    // lead to real paint events.
    Scene scene(1);
    CountingView view(scene.settings, scene.colours);
    view.setSonarImage(&scene.image);
    view.setStatus(scene.status());
    view.resize(1920, 1080);
    view.show();
    addDrawings(view);

    std::atomic<bool> stop{false};
    std::atomic<long> requests{0};
    // The thread sleeps until an absolute schedule that advances by 1500 µs, so its timing error
    // does not build up. 1500 µs covers three shots at 0.5 ms each.
    std::thread shots([&] {
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            next += std::chrono::microseconds(1500); // every third shot at 2,000 shots/s
            // A queued invocation runs requestRepaint on the view's thread through its event loop,
            // so it contends with the probe event for that loop.
            QMetaObject::invokeMethod(&view, "requestRepaint", Qt::QueuedConnection);
            ++requests;
            std::this_thread::sleep_until(next);
        }
    });

    Probe probe;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        // Let the flood run a while between probes, as a user's events would arrive.
        QElapsedTimer gap;
        gap.start();
        // A 20 ms gap between probes lets requests pile up in the queue before each measurement.
        while (gap.elapsed() < 20)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const size_t before = probe.latenciesMs.size();
        probe.posted = std::chrono::steady_clock::now();
        QApplication::postEvent(&probe, new QEvent(QEvent::User));
        while (probe.latenciesMs.size() == before)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // Only the probe's latency counts as the iteration time; the 20 ms gaps are excluded.
        state.SetIterationTime(probe.latenciesMs.back() / 1000.0);
    }
    // The wall time spans all iterations, including the gaps, and is taken before the thread
    // stops, so the rates cover the period the flood ran.
    const double seconds = wall.elapsed() / 1000.0;
    // The thread uses the view and both atomics by reference, so it is stopped and joined before
    // any of them goes out of scope.
    stop = true;
    shots.join();

    std::vector<double> sorted = probe.latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        // The median is the middle element of the sorted samples; with 150 samples this is index
        // 75, the upper of the two middle values.
        state.counters["latency_median_ms"] = sorted[sorted.size() / 2];
        state.counters["latency_max_ms"] = sorted.back();
    }
    state.counters["repaint_requests_per_s"] = requests / seconds;
    state.counters["frames_per_s"] = view.frames / seconds;
}
// The count is fixed at 150 probes so the median and maximum are drawn from the same number of
// samples on every run.
BENCHMARK(BM_InputLatencyUnderRepaintFlood)->UseManualTime()->Iterations(150)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A variable that is set, even to an empty value, is left alone; only an unset one becomes
    // offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
