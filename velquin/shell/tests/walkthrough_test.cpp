// One operator's walk through Velquin with the real dialogs, answered by a driver, against the
// real head simulator: live, full screen, record through a head reconnect, refuse a garbage
// file, play back, convert, copy, save the screen, and end by a termination signal while a
// message box is open. A deadlock fails the program by the watchdog.
#include "file_size_limit.h"
#include "modal_driver.h"
#include "test_environment.h"

#include "display/view_geometry.h"
#include "runtime/live/sonar_link.h"
#include "runtime/survey/survey_controller.h"
#include "shell/capture_flow.h"
#include "shell/command_ids.h"
#include "shell/diag_dlg.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/pelorin_view.h"
#include "shell/pipe_report_runner.h"
#include "shell/playback_bar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <random>

namespace {

QString g_folder;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whole 512-byte records, each starting with its marker; the number of records.
int wholeRecords(const QByteArray& file)
{
    if (file.isEmpty() || file.size() % 512 != 0)
        return -1;
    for (int i = 0; i < file.size(); i += 512)
        if (file.mid(i, 3) != "VQK")
            return -1;
    return file.size() / 512;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class Walkthrough : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_head.start());
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(m_head.port()));
    }
    void TearDown() override
    {
        m_app.reset();
        qunsetenv("VELQUIN_HEAD_PORT");
        EXPECT_TRUE(m_driver.done()) << "dialogs expected but never shown";
        EXPECT_TRUE(m_driver.unexpected.isEmpty())
            << m_driver.unexpected.join(QLatin1String(" | ")).toStdString();
    }
    // The program as main() starts it, with its own real dialogs.
    void startProgram(const QStringList& arguments = {})
    {
        m_app = std::make_unique<CPelorinApp>();
        ASSERT_TRUE(m_app->initInstance(arguments));
        m_frame = m_app->mainFrame();
        m_doc = m_app->document();
        m_frame->view()->installEventFilter(&m_paintCounter);
    }
    void command(int id)
    {
        QAction* action = m_frame->action(id);
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    // Where the pipe shape sits relative to the middle of the picture, in pixels.
    QPoint shapeOnPicture() const
    {
        const SonarSettings& s = m_doc->settings();
        const QSize view = m_frame->view()->size();
        return view_geometry::shapeCentre(s.circleOffsetX, s.circleOffsetY, view.width(), view.height(),
                                          s.zoom, s.range, QPoint(), QPoint(), 0.0) -
               QPoint(view.width() / 2, view.height() / 2);
    }
    // Speed of the playback bar's up-down; 0 is idle-time playback.
    void setSpeed(int speed) { m_frame->playbackBar()->speedStep(m_doc->settings().playbackSpeed - speed); }
    bool repaintsWithin(int ms)
    {
        const int before = m_paintCounter.paints;
        m_frame->view()->update();
        return QTest::qWaitFor([&] { return m_paintCounter.paints > before; }, ms);
    }

    HeadSimulator m_head;
    ModalDriver m_driver;
    PaintCounter m_paintCounter;
    std::unique_ptr<CPelorinApp> m_app;
    CMainFrame* m_frame = nullptr;
    CPelorinDoc* m_doc = nullptr;
};

TEST_F(Walkthrough, OperatorWalkFromLiveToExit)
{
    const QString folder = g_folder + QStringLiteral("/walk");
    QDir().mkpath(folder);
    StallWatchdog watchdog;
    startProgram();
    SonarLink* link = m_doc->link();

    // Live.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 20; }, 10000));
    EXPECT_TRUE(repaintsWithin(2000));

    // Full screen by F11 and back by Esc, the pipe shape staying on the head meanwhile.
    command(cmd::DisplayOverlay);
    ASSERT_TRUE(m_doc->settings().displayPipeShape);
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    m_frame->view()->setFocus();
    const QSize windowed = m_frame->view()->size();
    ASSERT_TRUE(repaintsWithin(2000)); // the shape is placed at the first paint
    const QPoint onHead = shapeOnPicture();
    QTest::keyClick(m_frame->view(), Qt::Key_F11);
    ASSERT_TRUE(m_doc->fullScreen());
    EXPECT_FALSE(m_frame->menuBar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->view()->size() != windowed; }, 3000));
    EXPECT_TRUE(repaintsWithin(2000));
    EXPECT_EQ(shapeOnPicture(), onHead);
    m_frame->view()->setFocus();
    QTest::keyClick(m_frame->view(), Qt::Key_Escape);
    EXPECT_FALSE(m_doc->fullScreen());
    EXPECT_TRUE(m_frame->menuBar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->view()->size() == windowed; }, 3000));
    EXPECT_EQ(shapeOnPicture(), onHead);

    // Record start and stop: whole records only.
    const QString recording = folder + QStringLiteral("/live.vqk");
    m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), recording);
    command(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(),
              QStringLiteral("Velquin - Record to File [") + recording + QStringLiteral("] "));
    const long long atStart = link->recordsReceived();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > atStart + 150; }, 10000));

    // The head goes away mid-recording and another answers at its place: the link connects
    // afresh, the recording goes on, and the title keeps naming it, through a resize too.
    const QString recordingTitle =
        QStringLiteral("Velquin - Record to File [") + recording + QStringLiteral("] ");
    QStringList titles;
    const QMetaObject::Connection watchingTitle =
        QObject::connect(m_frame, &QWidget::windowTitleChanged, [&titles](const QString& t) { titles << t; });
    HeadSimulator replacement;
    ASSERT_TRUE(replacement.start());
    m_head.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->linkState() != LinkState::Connected; }, 5000));
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(replacement.port()));
    const long long beforeReconnect = link->recordsReceived();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > beforeReconnect + 50; }, 10000));
    m_frame->resize(m_frame->size() - QSize(40, 30));
    QApplication::processEvents();
    QObject::disconnect(watchingTitle);
    EXPECT_TRUE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(), recordingTitle);
    for (const QString& title : titles)
        EXPECT_EQ(title, recordingTitle);
    command(cmd::RecordStartStop);
    EXPECT_FALSE(m_doc->recording());
    const int recorded = wholeRecords(readAll(recording));
    EXPECT_GT(recorded, 150);

    // 200 KB of random bytes named like a survey: refused with a message, nothing plays.
    const QString garbage = folder + QStringLiteral("/garbage.vqk");
    {
        std::mt19937 noise(11);
        QByteArray bytes(200 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(noise() & 0xFF);
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    m_driver.expectFile(QStringLiteral("Open Data File:"), garbage);
    m_driver.expectMessage(QStringLiteral("ERROR: Application can not recognize this file type!"));
    command(cmd::OpenPlayback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 5000));
    EXPECT_FALSE(m_doc->playback());
    EXPECT_FALSE(m_frame->playbackBar()->isVisible());

    // Open the recording for playback.
    m_driver.expectFile(QStringLiteral("Open Data File:"), recording);
    command(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    EXPECT_TRUE(m_frame->playbackBar()->isVisible());

    // Convert to the end: one line per record; while "Conversion Complete!" is open the window
    // still repaints, and after it too.
    setSpeed(1);
    int paintsAtMessage = -1;
    m_driver.expectFile(QStringLiteral("Open Data File:"), recording);
    m_driver.expectMessage(QStringLiteral("Conversion Complete!"), [&] {
        if (paintsAtMessage < 0) {
            paintsAtMessage = m_paintCounter.paints;
            m_frame->view()->update();
        }
        return m_paintCounter.paints > paintsAtMessage;
    });
    command(cmd::ConvertToXyz);
    ASSERT_TRUE(m_doc->xyzConverting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done() && !m_doc->xyzConverting(); }, 20000));
    EXPECT_TRUE(repaintsWithin(2000));
    const QString xyz = folder + QStringLiteral("/live.xyz");
    EXPECT_EQ(readAll(xyz).count("\r\n"), recorded);

    // Copy to File while playing.
    setSpeed(2);
    const QString copy = folder + QStringLiteral("/copy.vqk");
    m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), copy);
    command(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(),
              QStringLiteral("Velquin - Copy to File [") + copy + QStringLiteral("] "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(copy).size() >= 20 * 512; }, 10000));
    command(cmd::RecordStartStop);
    EXPECT_FALSE(m_doc->recording());
    EXPECT_GE(wholeRecords(readAll(copy)), 20);

    // Save Screen in every format.
    for (const char* name : {"screen.bmp", "screen.jpg", "screen.gif", "screen.tif", "screen.png"}) {
        SCOPED_TRACE(name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        m_driver.expectFile(QStringLiteral("Save Image As:"), path);
        command(cmd::SaveScreen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->capture().pending(); }, 5000));
        QImageReader reader(path);
        EXPECT_TRUE(reader.canRead());
        EXPECT_GT(reader.size().width(), 100);
    }

    // A setting changed since start, then SIGTERM while a message box is open, from the
    // running main loop as in the field: the box goes, the window closes, settings are saved.
    command(cmd::GridPolar);
    const QString ini = QString::fromLocal8Bit(qgetenv("VELQUIN_INI"));
    m_driver.expectFile(QStringLiteral("Save Image As:"), folder + QStringLiteral("/screen.jpeg"));
    m_driver.terminateAtMessage(QStringLiteral("Invalid File Format"));
    QTimer::singleShot(0, m_frame, [&] { command(cmd::SaveScreen); });
    QTimer::singleShot(8000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(m_app->exec(), 0);
    EXPECT_LT(m_driver.sinceTermination(), 2000);
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_TRUE(m_doc->closed());
    EXPECT_FALSE(m_doc->playback());
    EXPECT_TRUE(readAll(ini).contains("\nGrid=2"));
}

// Opening a file while recording asks first; a file that is then refused, or a No, leaves the
// recording running, and a refused file leaves a playback playing.
TEST_F(Walkthrough, OpeningAFileNeverEndsARecordingOrPlaybackUnasked)
{
    const QString folder = g_folder + QStringLiteral("/open");
    QDir().mkpath(folder);
    const QString garbage = folder + QStringLiteral("/garbage.vqk");
    {
        std::mt19937 noise(5);
        QByteArray bytes(64 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(noise() & 0xFF);
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString survey = writeSurveyFile(g_folder, 400);
    const QString truncated = folder + QStringLiteral("/truncated.vqk");
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(readAll(survey).left(60));
    }
    StallWatchdog watchdog(120000);
    startProgram();
    SurveyController* controller = m_doc->survey();
    SonarLink* link = m_doc->link();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 20; }, 10000));

    const QString recording = folder + QStringLiteral("/live.vqk");
    m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), recording);
    command(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    const QString recordingTitle = m_frame->windowTitle();
    const QString question = QStringLiteral("Stop recording to ") + recording + QStringLiteral(" and play ");

    const struct {
        const char* file;
        const char* message;
    } refused[] = {{"garbage.vqk", "ERROR: Application can not recognize this file type!"},
                   {"truncated.vqk", "File has no data!!!"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        const QString path = folder + QLatin1Char('/') + QLatin1String(r.file);
        m_driver.expectFile(QStringLiteral("Open Data File:"), path);
        m_driver.expectMessage(question + path);
        m_driver.expectMessage(QLatin1String(r.message));
        command(cmd::OpenPlayback);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 5000));
        EXPECT_FALSE(m_doc->playback());
        EXPECT_TRUE(m_doc->recording());
        EXPECT_EQ(m_frame->windowTitle(), recordingTitle);
        const qint64 size = QFile(recording).size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(recording).size() > size + 20 * 512; }, 5000));
    }

    // Declined: still recording, nothing plays.
    m_driver.expectFile(QStringLiteral("Open Data File:"), survey);
    m_driver.expectQuestionNo(question + survey);
    command(cmd::OpenPlayback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 5000));
    EXPECT_FALSE(m_doc->playback());
    EXPECT_TRUE(m_doc->recording());

    // Agreed: the recording ends at a whole record and the file plays.
    m_driver.expectFile(QStringLiteral("Open Data File:"), survey);
    m_driver.expectMessage(question + survey);
    command(cmd::OpenPlayback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 5000));
    ASSERT_TRUE(m_doc->playback());
    EXPECT_FALSE(m_doc->recording());
    EXPECT_GT(wholeRecords(readAll(recording)), 40);

    // While playing, a refused file leaves the played file playing.
    setSpeed(1);
    const QString playingTitle = m_frame->windowTitle();
    int steps = 0;
    QObject::connect(controller, &SurveyController::stepped, m_frame, [&steps](int) { ++steps; });
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        const QString path = folder + QLatin1Char('/') + QLatin1String(r.file);
        m_driver.expectFile(QStringLiteral("Open Data File:"), path);
        m_driver.expectMessage(QLatin1String(r.message));
        command(cmd::OpenPlayback);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 5000));
        EXPECT_TRUE(m_doc->playback());
        EXPECT_EQ(m_frame->windowTitle(), playingTitle);
        const int before = steps;
        EXPECT_TRUE(QTest::qWaitFor([&] { return steps > before + 20; }, 5000));
    }
}

// Records which top-level windows were shown or raised, in order.
class StackingRecorder : public QObject {
public:
    QList<QPointer<QWidget>> order;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() &&
            (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange))
            order << widget;
        return false;
    }
};

// The diagnostics window the settings ask for is put in front of the main window at start-up,
// after the main window has been shown (a window system stacks in that order).
TEST_F(Walkthrough, DiagnosticsOpenInFrontOfTheMainWindow)
{
    StackingRecorder recorder;
    qApp->installEventFilter(&recorder);
    startProgram();
    qApp->removeEventFilter(&recorder);
    CDiagDlg* diag = m_doc->diagnostics();
    ASSERT_TRUE(diag->isVisible());
    EXPECT_TRUE(m_frame->action(cmd::Diagnostics)->isChecked());
    const int frameShown = recorder.order.indexOf(m_frame);
    ASSERT_GE(frameShown, 0);
    EXPECT_GT(recorder.order.lastIndexOf(diag), frameShown);
}

TEST_F(Walkthrough, PipeReportAsksForTheSurveyAndItsNamesThenOffersThePdf)
{
    const QString source = writeSurveyFile(g_folder, 1300);
    StallWatchdog watchdog;
    startProgram();
    m_driver.expectFile(QStringLiteral("Pipe Report: choose a survey"), source);
    m_driver.expectDialog(QStringLiteral("Pipe Report"), [](QDialog& dialog) {
        if (auto* asset = dialog.findChild<QLineEdit*>(QStringLiteral("asset")))
            asset->setText(QStringLiteral("MH 9 to MH 10"));
        if (auto* direction = dialog.findChild<QComboBox*>(QStringLiteral("direction")))
            direction->setCurrentText(QStringLiteral("downstream"));
    });
    const QString pdf = PipeReportRunner::outputFolder(source) + QStringLiteral("/report.pdf");
    m_driver.expectQuestionNo(QStringLiteral("The report for the client is ") + pdf);
    command(cmd::MakePipeReport);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done() && !m_frame->pipeReport()->running(); }, 60000));
    EXPECT_TRUE(repaintsWithin(2000));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QByteArray ini = readAll(QString::fromLocal8Bit(qgetenv("VELQUIN_INI")));
    EXPECT_TRUE(ini.contains("[Pipe Report]")) << ini.constData();
    EXPECT_TRUE(ini.contains("MH 9 to MH 10")) << ini.constData();
    EXPECT_TRUE(ini.contains("downstream")) << ini.constData();
}

TEST_F(Walkthrough, TerminationAfterAnsweringAStartUpMessageEndsTheProgram)
{
    StallWatchdog watchdog(10000);
    // Answer the first box, signal at the next: start-up has not reached the main loop yet.
    m_driver.expectMessage(QStringLiteral("Failed to open document."));
    m_driver.terminateAtMessage(QString());
    startProgram({QStringLiteral("/no/such/folder/rec")});
    QTimer::singleShot(2000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(m_app->exec(), 0);
    EXPECT_LT(m_driver.sinceTermination(), 2000);
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_TRUE(m_doc->closed());
}

TEST_F(Walkthrough, FullDiskCasesEachStopTheirFileWithOneMessage)
{
    const QString folder = g_folder + QStringLiteral("/full");
    QDir().mkpath(folder);
    const QString survey = folder + QStringLiteral("/survey.vqk");
    QFile::copy(writeSurveyFile(g_folder, 200), survey);
    StallWatchdog watchdog;
    startProgram();
    SonarLink* link = m_doc->link();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 5; }, 10000));

    // Live recording at a file size limit: stops at a whole record, the link carries on.
    const QString live = folder + QStringLiteral("/live.vqk");
    {
        ScopedFileSizeLimit limit(30 * 512 + 200);
        m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), live);
        m_driver.expectMessage(QStringLiteral("Can't write to ") + live +
                               QStringLiteral(":\nFile too large"));
        command(cmd::RecordStartStop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 10000));
    }
    EXPECT_FALSE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Velquin - Real Time "));
    EXPECT_EQ(wholeRecords(readAll(live)), 30);
    const long long received = link->recordsReceived();
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > received + 20; }, 5000));

    // Conversion at the file size limit: one message naming the file, no "Conversion Complete!".
    setSpeed(0);
    {
        ScopedFileSizeLimit limit(2000);
        m_driver.expectFile(QStringLiteral("Open Data File:"), survey);
        m_driver.expectMessage(folder + QStringLiteral("/survey.xyz:\nFile too large"));
        command(cmd::ConvertToXyz);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 10000));
    }
    EXPECT_FALSE(m_doc->xyzConverting());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/survey.xyz")));

    // Copy to File at a file size limit during playback.
    setSpeed(1);
    const QString full = folder + QStringLiteral("/copy.vqk");
    {
        ScopedFileSizeLimit limit(20 * 512 + 100);
        m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), full);
        m_driver.expectMessage(QStringLiteral("Can't write to ") + full +
                               QStringLiteral(":\nFile too large"));
        command(cmd::RecordStartStop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 10000));
    }
    EXPECT_EQ(wholeRecords(readAll(full)), 20);
    EXPECT_FALSE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(),
              QStringLiteral("Velquin - Playback File [") + survey + QStringLiteral("] "));
    EXPECT_TRUE(repaintsWithin(2000));
}

} // namespace

int main(int argc, char** argv)
{
    return runShellTests(argc, argv, &g_folder);
}
