// Time from creating the application to the first frame painted with a shot from the head
// simulator in it: the document, the window, the settings load, the connect and the first
// record. Uses the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "runtime/live/real_time_sonar_data.h"
#include "runtime/live/sonar_link.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/pelorin_view.h"
#include "shell/ui_prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Answers nothing: a benchmark run has no operator.
class SilentPrompter : public UiPrompter {
public:
    // Every request gets an empty or negative answer, and runModal returns false without running
    // the dialog, so start-up never waits on an operator.
    void message(const QString&, Icon) override {}
    bool askYesNo(const QString&) override { return false; }
    QString openFile(FileRequest&) override { return {}; }
    QString saveFile(FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QColor chooseColor(const QColor&) override { return {}; }
    bool runModal(QDialog&) override { return false; }
};

// Waits for the first paint of the view after a shot was painted into the image.
class FirstFrame : public QObject {
public:
    // The filter watches only the view's events. The document is held by reference, and in the
    // benchmark the application that owns it is declared before this object, so it outlives the
    // filter.
    FirstFrame(CPelorinDoc& doc, QWidget* view) : m_doc(doc) { view->installEventFilter(this); }
    bool done = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Paints made before any shot has arrived have a shot counter of 0 and are ignored, so
        // only a frame that can contain a shot ends the wait.
        if (event->type() == QEvent::Paint && m_doc.link()->dataThread().lastShot().shotCounter > 0)
            done = true;
        // Returning false lets every event, paints included, reach the view unchanged; the filter
        // only observes.
        return false;
    }

private:
    CPelorinDoc& m_doc;
};

// Listening on port 0 makes the system pick an unused loopback port. The server closes when
// `probe` goes out of scope, so the simulator can bind the returned number.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    // The INI file and the config home both live in this directory, which is removed when the
    // function returns.
    QTemporaryDir dir;
    const QByteArray ini = dir.filePath(QStringLiteral("Velquin.INI")).toLocal8Bit();
    {
        QFile file(QString::fromLocal8Bit(ini));
        file.open(QIODevice::WriteOnly);
        // Both the head address and the UDP output address point at loopback, where the simulator
        // listens.
        file.write("[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\n");
    }
    // These variables are set before any CPelorinApp is constructed in the loop, so every
    // iteration starts from the same settings file and port.
    qputenv("VELQUIN_INI", ini);
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const quint16 port = freePort();
    // The application learns the port from VELQUIN_HEAD_PORT, and the simulator is given the same
    // number through --port.
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
    QProcess sim;
    sim.start(QStringLiteral(BIN_DIR "/sonar-head-sim"),
              {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
               QString::number(port)});
    if (!sim.waitForStarted(5000)) {
        state.SkipWithError("sonar-head-sim did not start");
        return;
    }
    // waitForStarted only confirms that the process was launched; the 300 ms pause gives the
    // simulator time to open its socket before the first connect.
    QThread::msleep(300);

    SilentPrompter prompter;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Each iteration constructs and destroys a whole application, so every timed run includes
        // the document, window, settings load and connection.
        CPelorinApp app(&prompter);
        app.initInstance({}, true);
        FirstFrame first(*app.document(), app.mainFrame()->view());
        // Events are pumped in 5 ms slices, and an update is requested on every pass so that a
        // paint follows soon after a shot arrives. The wait gives up after 10 s.
        while (!first.done && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            app.mainFrame()->view()->update();
        }
        // Only the span from the clock start to the first frame, or to the timeout, is reported;
        // starting the simulator is outside it.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!first.done)
            state.SkipWithError("no frame with a shot within 10 s");
    }
    // The simulator gets up to 3 s to exit after terminate before the QProcess is destroyed.
    sim.terminate();
    sim.waitForFinished(3000);
}
// The count is fixed at 5 because each iteration performs a full start-up and connect.
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // A display platform chosen by the caller is kept; only an unset or empty variable falls back
    // to offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
