/*
 * Drives the running shell through its main window, with FakePrompter standing in for every
 * dialog, file chooser and message box. The tests cover hot keys, keyboard entry, playback,
 * recording, conversion, pipe reports, screen saves, full screen, head connection states, setting
 * dialogs, menus and start-up from the command line. Each MainWindow test gets an app started at
 * 1000 x 700 by its RunningAppTest base. Before it runs a command, it queues the answers the
 * command will ask for in m_prompter. Afterwards it reads back the document, the frame and the
 * texts the prompter collected. Survey files are written into g_folder, which main fills through
 * runShellTests.
 */
#include "fake_prompter.h"
#include "running_app.h"
#include "test_environment.h"

#include "display/overlay_context.h"
#include "display/sonar_image.h"
#include "display/view_geometry.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/ini_file.h"
#include "link/switch_command.h"
#include "runtime/live/sonar_link.h"
#include "shell/capture_flow.h"
#include "shell/command_ids.h"
#include "shell/command_table.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/help_dlg.h"
#include "shell/key_in_dlg.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/pelorin_view.h"
#include "shell/pipe_report_runner.h"
#include "shell/playback_bar.h"
#include "shell/recent_files.h"
#include "shell/small_dialogs.h"
#include "shell/status_panes.h"
#include "shell/up_down_field.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTime>
#include <QToolBar>
#include <QTreeWidget>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <random>

namespace {

// Folder for every file the tests write; filled through the pointer main hands to runShellTests.
QString g_folder;

// Fixture for most tests here; m_app, m_frame, m_doc and m_prompter come from its base.
class MainWindow : public RunningAppTest {
protected:
    void SetUp() override { startApp(QSize(1000, 700)); }
    void TearDown() override
    {
        // The app is destroyed before the check, so prompts raised while it shuts down are counted
        // too.
        m_app.reset();
        EXPECT_EQ(m_prompter.promptsInZone, 0) << "a dialog would have run inside a step, callback or paint";
    }

    // The picture is taken once the dialog is gone, from the event loop.
    void saveScreen()
    {
        ASSERT_TRUE(m_frame->runCommand(cmd::SaveScreen));
        // runCommand only starts the capture. Waiting up to five seconds for pending() to clear
        // makes the file exist before the caller reads it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_frame->capture().pending(); }, 5000));
    }

    // Types into the keyboard-entry dialog the way an operator would.
    void keyIn(char key, const QString& text)
    {
        // The key goes to the view, which must open the document's keyboard-entry dialog. An
        // ASSERT inside this void helper ends only the helper, not the calling test.
        QTest::keyClick(m_frame->view(), key);
        CKeyInDlg* dialog = m_doc->keyInDialog();
        ASSERT_TRUE(dialog->isVisible());
        QTest::keyClicks(dialog->editField(), text);
        QTest::keyClick(dialog->editField(), Qt::Key_Return);
    }
};

// F2 and F1 step the range index up and down, and F4 and F3 step the gain by 1 dB. Starting at
// index 4 and gain 6: F2 gives index 5 with range code 20, two F1 give 3, F4 gives 7, and two F3
// give 5. The panel's fields must show the result.
TEST_F(MainWindow, HotKeysStepRangeAndGain)
{
    m_doc->settings().rangeIndex = 4;
    m_doc->settings().gain = 6;
    // The command's gain is set as well, since the gain assertions read command(), not settings().
    m_doc->command().setGain(6);
    QTest::keyClick(m_frame, Qt::Key_F2);
    EXPECT_EQ(m_doc->settings().rangeIndex, 5);
    EXPECT_EQ(m_doc->command().rangeCode(), 20);
    QTest::keyClick(m_frame, Qt::Key_F1);
    QTest::keyClick(m_frame, Qt::Key_F1);
    EXPECT_EQ(m_doc->settings().rangeIndex, 3);
    QTest::keyClick(m_frame, Qt::Key_F4);
    EXPECT_EQ(m_doc->command().gain(), 7);
    QTest::keyClick(m_frame, Qt::Key_F3);
    QTest::keyClick(m_frame, Qt::Key_F3);
    EXPECT_EQ(m_doc->command().gain(), 5);
    // Index 3 reads 0.75 m in the panel, and gain 5 reads "5 dB".
    EXPECT_EQ(m_doc->panel()->rangeField()->text(), QStringLiteral("0.75 m"));
    EXPECT_EQ(m_doc->panel()->gainField()->text(), QStringLiteral("5 dB"));
}

// F5 and F6 change the circle only while it is drawn, within 0.1 to 12 m.
TEST_F(MainWindow, CircleHotKeysActOnlyWhileTheShapeIsShown)
{
    SonarSettings& s = m_doc->settings();
    // With displayPipeShape at 0, F6 must leave the diameter as it is.
    s.displayPipeShape = 0;
    s.circleDiameter = 1.0;
    QTest::keyClick(m_frame, Qt::Key_F6);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 1.0);
    s.displayPipeShape = 1;
    // Each F6 adds 0.01 m and each F5 takes 0.01 m away: 1.0 goes to 1.01, then two F5 give 0.99.
    QTest::keyClick(m_frame, Qt::Key_F6);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 1.01);
    QTest::keyClick(m_frame, Qt::Key_F5);
    QTest::keyClick(m_frame, Qt::Key_F5);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 0.99);
    // At the 12 m top, and at the 0.1 m bottom below, one more step changes nothing.
    s.circleDiameter = 12.0;
    QTest::keyClick(m_frame, Qt::Key_F6);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 12.0);
    s.circleDiameter = 0.1;
    QTest::keyClick(m_frame, Qt::Key_F5);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 0.1);
}

// At index 0 RangeDown cannot go lower, yet the command still refills the image with bkColor at
// once rather than leaving a clear pending. The pixel at (700, 700), painted white first, must
// then read 0x203040, and the range code stays 2.
TEST_F(MainWindow, RangeDownAtSmallestStillClearsTheImage)
{
    m_doc->settings().rangeIndex = 0;
    m_doc->settings().bkColor = 0x203040;
    // The image is reached only through with(), which hands the lambda the SonarImage and returns
    // the lambda's result, as used in the check below.
    m_doc->image().with([](SonarImage& image) { image.clear(0xFFFFFF); });
    ASSERT_TRUE(m_frame->runCommand(cmd::RangeDown));
    EXPECT_EQ(m_doc->settings().rangeIndex, 0);
    EXPECT_EQ(m_doc->command().rangeCode(), 2);
    EXPECT_EQ(m_doc->image().with([](SonarImage& image) { return image.colourAt(700, 700); }), 0x203040u);
    EXPECT_FALSE(m_doc->clearPending());
}

// Each view key opens the keyboard-entry box with the prompt for the display unit; Return hands the entry to
// the document, puts the box away, and the panel shows the new value. The entry rules themselves (rounding,
// limits, wrapping) are SonarControls' own.
TEST_F(MainWindow, KeyInThroughTheViewKeys)
{
    CKeyInDlg* dialog = m_doc->keyInDialog();
    // Units 1 is feet, so the range prompt lists feet values; entering 18 selects range index 9.
    m_doc->settings().units = 1;
    QTest::keyClick(m_frame->view(), 'r');
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->prompt(), QStringLiteral("Range (0.375, 0.75, 1.5, 2.25, 3,..,18) ft "));
    QTest::keyClicks(dialog->editField(), QStringLiteral("18"));
    QTest::keyClick(dialog->editField(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_doc->settings().rangeIndex, 9);

    m_doc->settings().units = 0;
    // Back in metres, a sector of 90 degrees is held as 30 in the command, a factor of 3 between
    // what is typed and what is sent.
    keyIn('s', QStringLiteral("90"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_doc->command().sectorWidth(), 30);
    EXPECT_EQ(m_doc->panel()->sectorField()->text(), QStringLiteral("90 deg."));
    keyIn('t', QStringLiteral("36")); // on the head's 9-degree grid
    // The default aft head turns the other way: 36 degrees is the head's 324.
    EXPECT_EQ(m_doc->command().train(), 120 - 12);
    // Gain is entered in dB as typed: 20 in gives 20 in the command and "20 dB" in the panel.
    keyIn('g', QStringLiteral("20"));
    EXPECT_EQ(m_doc->command().gain(), 20);
    EXPECT_EQ(m_doc->panel()->gainField()->text(), QStringLiteral("20 dB"));
}

// Opening a 20-record survey puts the document into playback. From then on, the range and settings
// actions are disabled, F2 leaves the range index alone, and 'r' opens no entry box.
TEST_F(MainWindow, SteppingRefusedDuringPlayback)
{
    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 20));
    ASSERT_TRUE(m_frame->runCommand(cmd::OpenPlayback));
    ASSERT_TRUE(m_doc->playback());
    // refreshActions is called so that the enabled states reflect playback before they are read.
    m_frame->refreshActions();
    EXPECT_FALSE(m_frame->action(cmd::RangeUp)->isEnabled());
    EXPECT_FALSE(m_frame->action(cmd::ShowSonarSettings)->isEnabled());
    const int index = m_doc->settings().rangeIndex;
    QTest::keyClick(m_frame, Qt::Key_F2);
    EXPECT_EQ(m_doc->settings().rangeIndex, index);
    QTest::keyClick(m_frame->view(), 'r');
    EXPECT_FALSE(m_doc->keyInDialog()->isVisible());
}

// Seeded noise, the same every run.
QByteArray noiseBytes(int size)
{
    // Only the low byte of each 32-bit draw is kept, so every byte value can occur.
    std::mt19937 noise(4);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(noise() & 0xFF);
    return bytes;
}

// One row of the OpenErrors table. It holds the bytes to write (a null array means the file is
// removed and not created again), the name inside g_folder, the fixed message, and the system's
// reason that follows the path. The reason defaults to empty, so most cases expect only message,
// newline and path.
struct OpenErrorCase {
    const char* name;
    QByteArray content; // null: the file does not exist
    const char* fileName;
    const char* message;
    const char* reason = "";
};

// Parameterised over OpenErrorCase while keeping the MainWindow app fixture and its TearDown
// check.
class OpenErrors : public MainWindow, public testing::WithParamInterface<OpenErrorCase> {};

TEST_P(OpenErrors, RefusedWithTheMessage)
{
    const OpenErrorCase& c = GetParam();
    const QString path = g_folder + QLatin1Char('/') + QString::fromLatin1(c.fileName);
    // Removing first makes the missing case hold even if an earlier run left the file there, and
    // gives the other cases a fresh file.
    QFile::remove(path);
    if (!c.content.isNull()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
    }
    m_prompter.openAnswers.push_back(path);
    // The result of runCommand is not checked. What matters is one message, no playback, and both
    // playback timers stopped.
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_EQ(m_prompter.messages.size(), 1);
    // The fixed text, then the file, then the system's reason where there is one.
    EXPECT_EQ(m_prompter.messages.first(),
              QString::fromLatin1(c.message) + QLatin1Char('\n') + path + QString::fromLatin1(c.reason));
    EXPECT_FALSE(m_doc->playback());
    EXPECT_FALSE(m_frame->playbackBar()->playbackTimer().isActive());
    EXPECT_FALSE(m_frame->playbackBar()->idleTimer().isActive());
}

// Expected outcomes by case. 600 bytes in a .txt file are refused as an unknown type. A missing
// .vqk gives the open error plus the system's reason. 99 bytes is too short, while 100 bytes of
// 'x' pass the length check but hold no record. 200 KiB of seeded noise holds no record either.
// Each case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenErrors,
    testing::Values(OpenErrorCase{"wrong_type", QByteArray(600, 'V'), "data.txt",
                                  "ERROR: Application can not recognize this file type!"},
                    OpenErrorCase{"missing", QByteArray(), "missing.vqk", "Error opening file !   ",
                                  ":\nNo such file or directory"},
                    OpenErrorCase{"short_99", QByteArray(99, 'V'), "short.vqk", "File has no data!!!  "},
                    // Past the length check, but not one record to play.
                    OpenErrorCase{"no_record_100", QByteArray(100, 'x'), "hundred.vqk",
                                  "ERROR: Application can not recognize this file type!"},
                    OpenErrorCase{"random_200k", noiseBytes(200 * 1024), "random.vqk",
                                  "ERROR: Application can not recognize this file type!"}),
    [](const testing::TestParamInfo<OpenErrorCase>& info) { return std::string(info.param.name); });

// playbackSpeed is the delay per record in ms. At 0, records are played from the idle timer as
// fast as the loop allows; from 1 to 50, the playback timer runs at that interval. Sixty down
// steps from 0 stop at 50 with the meter at 0. Hold stops both timers. After resuming, one up step
// gives 49 ms with the meter at 1, so the meter reads 50 minus the delay.
TEST_F(MainWindow, PlaybackPacingFollowsTheSpeedControl)
{
    m_doc->settings().playbackSpeed = 0;
    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 20));
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    EXPECT_TRUE(m_frame->playbackBar()->isVisibleTo(m_frame));
    // The title carries the played file's full path in brackets, followed by a space.
    EXPECT_EQ(m_frame->windowTitle(),
              QStringLiteral("Velquin - Playback File [") + m_doc->playbackPath() + QStringLiteral("] "));
    // Speed 0: idle-time playback, no timer.
    EXPECT_TRUE(m_frame->playbackBar()->idleTimer().isActive());
    EXPECT_FALSE(m_frame->playbackBar()->playbackTimer().isActive());
    // Two idle steps give the first loop time; a loaded machine may take longer than a blink.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_doc->loopTimeMs() > 0.0; }, 5000));

    // The lower arrow slows playback down, to at most 50 ms per record.
    for (int i = 0; i < 60; ++i)
        m_frame->playbackBar()->speedControl()->step(-1);
    // Sixty steps are more than the fifty needed, so this also checks that 50 is a hard limit.
    EXPECT_EQ(m_doc->settings().playbackSpeed, 50);
    EXPECT_EQ(m_frame->playbackBar()->speedMeter()->value(), 0);
    EXPECT_TRUE(m_frame->playbackBar()->playbackTimer().isActive());
    EXPECT_EQ(m_frame->playbackBar()->playbackTimer().interval(), 50);
    EXPECT_FALSE(m_frame->playbackBar()->idleTimer().isActive());

    // Held: nothing plays, and no timer spins.
    m_frame->runCommand(cmd::Hold);
    EXPECT_FALSE(m_frame->playbackBar()->playbackTimer().isActive());
    EXPECT_FALSE(m_frame->playbackBar()->idleTimer().isActive());
    // A second Hold resumes playback, and the up step then restarts the timer at 49 ms.
    m_frame->runCommand(cmd::Hold);
    m_frame->playbackBar()->speedControl()->step(+1);
    EXPECT_EQ(m_frame->playbackBar()->playbackTimer().interval(), 49);
    EXPECT_EQ(m_frame->playbackBar()->speedMeter()->value(), 1);
}

// positionReleased takes a slider value where the maximum, 100, is the end of the file. On a
// 200-record file, 50 seeks to the middle, and the step after it leaves the slider within one of
// 50. While the thumb is held, a step must not move the slider the operator is dragging. Releasing
// at 100 wraps to the start.
TEST_F(MainWindow, PositionSliderSeeksAndThumbHeldStopsUpdates)
{
    m_doc->settings().playbackSpeed = 0;
    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 200));
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    m_frame->playbackBar()->positionReleased(50);
    // The slider is only updated from the new position once a record has been played, hence the
    // step.
    m_doc->playbackStep();
    EXPECT_GE(m_frame->playbackBar()->positionSlider()->value(), 49);
    EXPECT_LE(m_frame->playbackBar()->positionSlider()->value(), 51);
    m_doc->setThumbHeld(true);
    m_frame->playbackBar()->positionSlider()->setValue(5);
    m_doc->playbackStep();
    EXPECT_EQ(m_frame->playbackBar()->positionSlider()->value(), 5);
    m_doc->setThumbHeld(false);
    // The maximum wraps to the start of the file.
    m_frame->playbackBar()->positionReleased(100);
    m_doc->playbackStep();
    EXPECT_LE(m_frame->playbackBar()->positionSlider()->value(), 1);
}

// The File menu offers the four files played last, newest first, each once; choosing one plays it.
TEST_F(MainWindow, RecentFilesInTheFileMenu)
{
    // Five files are played, each one prepended so that played stays newest first: recent4,
    // recent3, recent2, recent1, recent0.
    QStringList played;
    for (int i = 0; i < 5; ++i) {
        played.prepend(writeSurveyFile(g_folder, 10, {}, QStringLiteral("recent%1.vqk").arg(i)));
        m_prompter.openAnswers.push_back(played.first());
        ASSERT_TRUE(m_frame->runCommand(cmd::OpenPlayback));
        ASSERT_EQ(m_doc->playbackPath(), played.first());
    }
    // Replaying recent2 moves it to the front without a second copy. The list keeps four, so
    // recent0 drops out: recent2, recent4, recent3, recent1.
    m_prompter.openAnswers.push_back(played.at(2));
    m_frame->runCommand(cmd::OpenPlayback);
    played.move(2, 0);
    EXPECT_EQ(m_frame->recentFiles().files(), played.mid(0, 4));
    // Kept beside the settings file VELQUIN_INI names, not in the user's own configuration.
    const QString beside = QFileInfo(QString::fromLocal8Bit(qgetenv("VELQUIN_INI"))).absolutePath() +
                           QStringLiteral("/Velquin-recent.ini");
    EXPECT_EQ(RecentFiles::recentFilesPath(), beside);
    EXPECT_TRUE(QFileInfo(beside).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                                   QStringLiteral("/Ombrix/Velquin.conf")));

    // The File menu is the first menu-bar entry. aboutToShow is emitted by hand because the recent
    // entries are built when the menu is about to open.
    QMenu* file = m_frame->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QStringList entries;
    QAction* second = nullptr;
    for (QAction* a : file->actions()) {
        // Recent entries are told apart by a status tip ending in .vqk and by having no command id
        // in data(); command actions carry their id there.
        if (!a->statusTip().endsWith(QStringLiteral(".vqk")) || a->data().isValid())
            continue;
        entries << a->text();
        // second keeps the &2 entry, recent4, which played holds at index 1 after the move.
        if (entries.size() == 2)
            second = a;
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("&1 recent2.vqk"), QStringLiteral("&2 recent4.vqk"),
                                    QStringLiteral("&3 recent3.vqk"), QStringLiteral("&4 recent1.vqk")}));
    ASSERT_NE(second, nullptr);
    // Above Exit, as in every program with such a list.
    EXPECT_LT(file->actions().indexOf(second), file->actions().indexOf(m_frame->action(cmd::Exit)));
    // Triggering it plays recent4 and moves it to the head of the list.
    second->trigger();
    EXPECT_EQ(m_doc->playbackPath(), played.at(1));
    EXPECT_EQ(m_frame->recentFiles().files().first(), played.at(1));
    // Opened again, the entries are not doubled.
    emit file->aboutToShow();
    // Building the menu a second time must leave exactly four recent entries, not eight.
    int count = 0;
    for (QAction* a : file->actions())
        count += a->statusTip().endsWith(QStringLiteral(".vqk")) && !a->data().isValid() ? 1 : 0;
    EXPECT_EQ(count, 4);
}

// Choosing the file being played as the copy target is refused with one message, and nothing is
// recorded. With another name, each of five playback steps appends the played 512-byte record.
// copy.vqk must therefore equal the source's first 5 * 512 = 2560 bytes.
TEST_F(MainWindow, RecordingDuringPlaybackCopiesTheRecords)
{
    const QString source = writeSurveyFile(g_folder, 20);
    m_prompter.openAnswers.push_back(source);
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    // The file being played cannot be the copy.
    m_prompter.saveAnswers.push_back(source);
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_EQ(m_prompter.messages.first(),
              QStringLiteral("Can't write in this file ...\nThis file is used as playback!   "));
    EXPECT_FALSE(m_doc->recording());

    const QString copy = g_folder + QStringLiteral("/copy.vqk");
    m_prompter.saveAnswers.push_back(copy);
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(),
              QStringLiteral("Velquin - Copy to File [") + copy + QStringLiteral("] "));
    for (int i = 0; i < 5; ++i)
        m_doc->playbackStep();
    m_frame->runCommand(cmd::RecordStartStop);
    EXPECT_FALSE(m_doc->recording());
    QFile a(source), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // 512 bytes per record is the size writeSurveyFile's files have, as the cut-file test also
    // asserts.
    EXPECT_EQ(b.size(), 5 * 512);
    EXPECT_EQ(b.readAll(), a.read(5 * 512));
}

// ConvertToXyz keeps running after runCommand returns, so the completion message is polled for up
// to five seconds.
TEST_F(MainWindow, ConvertWritesOneLinePerRecordAndReportsCompletion)
{
    m_doc->settings().playbackSpeed = 0;
    const QString source = writeSurveyFile(g_folder, 20);
    m_prompter.openAnswers.push_back(source);
    m_frame->runCommand(cmd::ConvertToXyz);
    ASSERT_TRUE(m_doc->xyzConverting());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_prompter.messages.isEmpty(); }, 5000));
    EXPECT_EQ(m_prompter.messages, QStringList{QStringLiteral("Conversion Complete!")});
    // source.left(size - 3) keeps "name.", so the output is name.xyz beside the survey; 20 records
    // give 20 lines.
    QFile xyz(source.left(source.size() - 3) + QStringLiteral("xyz"));
    ASSERT_TRUE(xyz.open(QIODevice::ReadOnly));
    EXPECT_EQ(xyz.readAll().count('\n'), 20);
}

// A 1300-record survey is reported with its details dialog filled in by the modal fake. The window
// takes commands while the report runs, and the finished signal is awaited for up to a minute. By
// the section comment below, 1300 records are three whole turns and a quarter.
TEST_F(MainWindow, PipeReportRunsBesideTheWindowAndSaysWhereItWrote)
{
    const QString source = writeSurveyFile(g_folder, 1300);
    const QString folder = PipeReportRunner::outputFolder(source);
    QSignalSpy finished(m_frame->pipeReport(), &PipeReportRunner::finished);
    m_prompter.openAnswers.push_back(source);
    int dialogs = 0;
    // Fields are found by object name. A missing field returns false, as Cancel would, so no
    // report runs and the later checks fail.
    m_prompter.modal = [&dialogs](QDialog& dialog) {
        ++dialogs;
        auto* asset = dialog.findChild<QLineEdit*>(QStringLiteral("asset"));
        auto* run = dialog.findChild<QLineEdit*>(QStringLiteral("run"));
        auto* direction = dialog.findChild<QComboBox*>(QStringLiteral("direction"));
        if (!asset || !run || !direction)
            return false;
        asset->setText(QStringLiteral("MH 3 to MH 4"));
        run->setText(QStringLiteral("Run 7"));
        direction->setCurrentText(QStringLiteral("upstream"));
        auto* client = dialog.findChild<QLineEdit*>(QStringLiteral("client"));
        auto* note = dialog.findChild<QLineEdit*>(QStringLiteral("note"));
        if (!client || !note)
            return false;
        client->setText(QStringLiteral("Northwater"));
        note->setText(QStringLiteral("low flow"));
        return true;
    };
    m_frame->runCommand(cmd::MakePipeReport);
    EXPECT_EQ(m_prompter.lastRequest.title, QStringLiteral("Pipe Report: choose a survey"));
    EXPECT_EQ(dialogs, 1);
    // A short report may already have finished at this point, so either state is accepted.
    EXPECT_TRUE(m_frame->pipeReport()->running() || finished.count() == 1);
    // The window keeps working while the report runs.
    m_frame->runCommand(cmd::ZoomIn);
    // count() is checked first because wait() only sees a signal emitted after it is called.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    // Where it went, and whether to open report.pdf (the fake answers No).
    EXPECT_TRUE(m_prompter.messages.isEmpty()) << m_prompter.messages.join(QLatin1Char('|')).toStdString();
    // With no error, the outcome is one question; the fake answers No from its empty yes/no queue.
    ASSERT_EQ(m_prompter.questions.size(), 1);
    EXPECT_TRUE(m_prompter.questions.at(0).startsWith(QStringLiteral("Pipe report written to ") + folder))
        << m_prompter.questions.at(0).toStdString();
    // Three whole turns; the last quarter turn is no section.
    EXPECT_TRUE(m_prompter.questions.at(0).contains(QStringLiteral("3 sections")))
        << m_prompter.questions.at(0).toStdString();
    EXPECT_TRUE(m_prompter.questions.at(0).contains(folder + QStringLiteral("/report.pdf")));
    // Each named output must exist in the folder that outputFolder(source) gives.
    for (const char* name :
         {"sections.csv", "observations.csv", "points.ply", "profile.png", "worst.png", "report.pdf"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;
    QFile pdf(folder + QStringLiteral("/report.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // "%PDF-" is the header every PDF file starts with.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // The dialog's entries are saved to the settings file that VELQUIN_INI names, under the Pipe
    // Report section.
    IniFile ini;
    ASSERT_TRUE(ini.load(QString::fromLocal8Bit(qgetenv("VELQUIN_INI"))));
    EXPECT_EQ(ini.readString(QStringLiteral("Pipe Report"), QStringLiteral("Asset"), QString()),
              QStringLiteral("MH 3 to MH 4"));
    EXPECT_EQ(ini.readString(QStringLiteral("Pipe Report"), QStringLiteral("Run"), QString()),
              QStringLiteral("Run 7"));
    EXPECT_EQ(ini.readString(QStringLiteral("Pipe Report"), QStringLiteral("Direction"), QString()),
              QStringLiteral("upstream"));
    EXPECT_EQ(ini.readString(QStringLiteral("Pipe Report"), QStringLiteral("Client"), QString()),
              QStringLiteral("Northwater"));
    EXPECT_EQ(ini.readString(QStringLiteral("Pipe Report"), QStringLiteral("Note"), QString()),
              QStringLiteral("low flow"));

    // The next report starts from what was given last; cancelling the dialog runs nothing.
    m_prompter.openAnswers.push_back(source);
    // The second dialog is checked for last run's values and then cancelled, so running() stays
    // false and finished is not emitted again.
    m_prompter.modal = [](QDialog& dialog) {
        auto* asset = dialog.findChild<QLineEdit*>(QStringLiteral("asset"));
        auto* direction = dialog.findChild<QComboBox*>(QStringLiteral("direction"));
        EXPECT_TRUE(asset && asset->text() == QStringLiteral("MH 3 to MH 4"));
        EXPECT_TRUE(direction && direction->currentText() == QStringLiteral("upstream"));
        auto* client = dialog.findChild<QLineEdit*>(QStringLiteral("client"));
        EXPECT_TRUE(client && client->text() == QStringLiteral("Northwater"));
        return false;
    };
    m_frame->runCommand(cmd::MakePipeReport);
    EXPECT_FALSE(m_frame->pipeReport()->running());
    EXPECT_EQ(finished.count(), 1);

    // A file that cannot be reported: the reason, once.
    m_prompter.modal = [](QDialog&) { return true; };
    m_prompter.questions.clear();
    // A zero-byte file passes the dialog but fails in the report. The failure arrives as the
    // second finished signal, one message with the path, and no question.
    const QString empty = g_folder + QStringLiteral("/empty.vqk");
    // Opening the temporary QFile write-only creates the empty file; its destructor closes it.
    QFile(empty).open(QIODevice::WriteOnly);
    m_prompter.openAnswers.push_back(empty);
    m_frame->runCommand(cmd::MakePipeReport);
    ASSERT_TRUE(finished.count() == 2 || finished.wait(60000));
    EXPECT_EQ(m_prompter.messages, QStringList{empty + QStringLiteral(": File has no data!!!")});
    EXPECT_TRUE(m_prompter.questions.isEmpty());
}

// The live recording never waits for a pipe report: the longest gap between recorded records
// while a report of a long survey runs, its pictures and report.pdf included, stays far below
// what drawing the report on the window's thread takes (most of a second at 100,000 records).
TEST_F(MainWindow, RecordingKeepsItsPaceWhileAPipeReportRuns)
{
    // 60,000 records make a report that takes seconds to draw. The size check confirms the whole
    // file was written.
    const QString source = writeSurveyFile(g_folder, 60000);
    ASSERT_GE(QFileInfo(source).size(), 60000 * 512);
    // The earlier value is kept and written back after the report, so later tests see the value
    // they started with.
    const QByteArray noHeadPort = qgetenv("VELQUIN_HEAD_PORT");
    HeadSimulator head;
    // Answering at once, so the report's few seconds hold enough records to show a gap.
    ASSERT_TRUE(head.start({QStringLiteral("--delay-ms"), QStringLiteral("0")}));
    // The app connects to the port found in VELQUIN_HEAD_PORT, so the simulator's port is put
    // there before ConnectSonarHead.
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
    m_frame->runCommand(cmd::ConnectSonarHead);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_doc->connected(); }, 5000));
    const QString recording = g_folder + QStringLiteral("/during-report.vqk");
    m_prompter.saveAnswers.push_back(recording);
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());

    QSignalSpy finished(m_frame->pipeReport(), &PipeReportRunner::finished);
    m_prompter.openAnswers.push_back(source);
    m_prompter.modal = [](QDialog&) { return true; };
    m_prompter.questions.clear();
    m_frame->runCommand(cmd::MakePipeReport);
    ASSERT_TRUE(m_frame->pipeReport()->running());
    // atStart and atEnd bound the bytes recorded while the report ran.
    const qint64 atStart = QFileInfo(recording).size();
    ASSERT_TRUE(finished.wait(120000));
    const qint64 atEnd = QFileInfo(recording).size();
    m_frame->runCommand(cmd::RecordStartStop);
    qputenv("VELQUIN_HEAD_PORT", noHeadPort);
    ASSERT_EQ(m_prompter.questions.size(), 1) << m_prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFile::exists(PipeReportRunner::outputFolder(source) + QStringLiteral("/report.pdf")));

    // Time of day of each record written while the report ran, in milliseconds.
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // atStart is rounded down to a record boundary, so reading starts at a whole record: 51300
    // becomes 51200.
    ASSERT_TRUE(file.seek(atStart - atStart % 512));
    const QByteArray during = file.read(atEnd - (atStart - atStart % 512));
    // More than 100 records must have been written, or the gap measure would mean little.
    ASSERT_GT(during.size(), 100 * 512);
    qint64 longest = 0;
    qint64 previous = -1;
    for (int at = 0; at + 512 <= during.size(); at += 512) {
        // Each record holds its time of day as hh:mm:ss at byte 20 and the milliseconds as three
        // digits at byte 29.
        const QTime time =
            QTime::fromString(QString::fromLatin1(during.mid(at + 20, 8)), QStringLiteral("hh:mm:ss"));
        ASSERT_TRUE(time.isValid()) << at / 512;
        const qint64 ms = time.msecsSinceStartOfDay() + during.mid(at + 29, 3).toInt();
        // The first record only sets previous; each later one adds its gap from the one before.
        if (previous >= 0)
            longest = std::max(longest, ms - previous);
        previous = ms;
    }
    // RecordProperty stores the longest gap in the test's XML output, so it can be followed across
    // runs.
    RecordProperty("longest_gap_ms", int(longest));
    EXPECT_LT(longest, 400) << "records " << during.size() / 512;
}

// A recording cut short loops in playback; the operator hears once, with the file and where.
TEST_F(MainWindow, PlaybackOfACutFileSaysOnceWhereItIsDamaged)
{
    // The copy keeps 19 whole records plus 200 bytes of the twentieth. 19 * 512 = 9728, the byte
    // where the damaged record starts and the one the message names.
    QFile source(writeSurveyFile(g_folder, 20));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    ASSERT_EQ(whole.size(), 20 * 512);
    const QString cut = g_folder + QStringLiteral("/cut.vqk");
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(19 * 512 + 200));
    }
    m_doc->settings().playbackSpeed = 0;
    m_prompter.openAnswers.push_back(cut);
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    // With 19 good records per pass, 70 steps run through the file more than three times, yet the
    // message is given once.
    for (int i = 0; i < 70; ++i) // three times round
        m_doc->playbackStep();
    // The short wait lets queued events run before the messages are read.
    QTest::qWait(50);
    EXPECT_EQ(m_prompter.messages,
              QStringList{cut + QStringLiteral(":\nthe file ends in a damaged record at byte 9728")});
    EXPECT_TRUE(m_doc->playback());
}

// ShowPipeFigures toggles the read-out and saves it as Show Pipe Figures, 1 or 0, in the settings
// file. Until a whole section has played, the read-out says waiting. 850 steps of a 900-record
// file cover whole sections, and in feet the simulated 1 m pipe reads 3.28 '.
TEST_F(MainWindow, PipeFiguresReadOutFollowsTheLastWholeSection)
{
    m_doc->settings().playbackSpeed = 0;
    m_doc->settings().units = 1;
    // The simulated pipe's size, whatever an earlier test left in the settings file.
    m_doc->settings().pipeShape = 0;
    m_doc->settings().circleDiameter = 1.0;
    m_frame->runCommand(cmd::ShowPipeFigures);
    EXPECT_TRUE(m_frame->action(cmd::ShowPipeFigures)->isChecked());
    IniFile ini;
    ASSERT_TRUE(ini.load(QString::fromLocal8Bit(qgetenv("VELQUIN_INI"))));
    EXPECT_EQ(ini.readInt(QStringLiteral("Pipe Figures"), QStringLiteral("Show Pipe Figures"), 0), 1);
    // Shown only with the pipe shape overlay.
    EXPECT_TRUE(m_doc->viewStatus().pipeFigures.startsWith(QStringLiteral("Pipe: waiting")));
    // The figures need the pipe shape overlay. DisplayOverlay switches it, so it is run only when
    // the overlay is off.
    if (!m_doc->settings().displayPipeShape)
        m_frame->runCommand(cmd::DisplayOverlay);

    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 900));
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    for (int i = 0; i < 850; ++i)
        m_doc->playbackStep();
    // The simulated 1 m pipe in feet: 3.28 '.
    const QString text = m_doc->viewStatus().pipeFigures;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Mean: 3.28 ', Min: 3.2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", Ovality: 0."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", Fill: 0.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", Capacity loss: "))) << text.toStdString();

    m_frame->runCommand(cmd::ShowPipeFigures);
    EXPECT_TRUE(m_doc->viewStatus().pipeFigures.isEmpty());
    ASSERT_TRUE(ini.load(QString::fromLocal8Bit(qgetenv("VELQUIN_INI"))));
    EXPECT_EQ(ini.readInt(QStringLiteral("Pipe Figures"), QStringLiteral("Show Pipe Figures"), 1), 0);
}

// Only .tiff, .gif and .png are written; a .jpeg name gives "Invalid File Format" and no file.
// Each written picture must decode and be the size of the window, with or without its frame.
TEST_F(MainWindow, SaveScreenExtensionRules)
{
    const QString jpeg = g_folder + QStringLiteral("/x.jpeg");
    m_prompter.saveAnswers.push_back(jpeg);
    saveScreen();
    EXPECT_EQ(m_prompter.messages, QStringList{QStringLiteral("Invalid File Format")});
    EXPECT_FALSE(QFile::exists(jpeg));
    EXPECT_EQ(m_prompter.lastRequest.title, QStringLiteral("Save Image As:"));

    m_prompter.messages.clear();
    for (const char* name : {"x.tiff", "x.gif", "x.png"}) {
        const QString path = g_folder + QLatin1Char('/') + QString::fromLatin1(name);
        m_prompter.saveAnswers.push_back(path);
        saveScreen();
        QImageReader reader(path);
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << name;
        // With a window system the frame is included; offscreen there is only the window.
        EXPECT_TRUE(image.size() == m_frame->frameGeometry().size() || image.size() == m_frame->size())
            << name;
    }
    EXPECT_EQ(QImageReader(g_folder + QStringLiteral("/x.tiff")).format(), QByteArray("tiff"));
    EXPECT_EQ(QImageReader(g_folder + QStringLiteral("/x.gif")).format(), QByteArray("gif"));
    EXPECT_TRUE(m_prompter.messages.isEmpty());
}

// The picture waits for the dialog to go; a second Save Screen meanwhile asks nothing, and a
// window closed meanwhile writes nothing.
TEST_F(MainWindow, SaveScreenWhileOneWaitsAndOnClose)
{
    const QString first = g_folder + QStringLiteral("/first.png");
    const QString second = g_folder + QStringLiteral("/second.png");
    // Two answers are queued. A second Save Screen while the first waits must not take one, so
    // exactly one answer remains.
    m_prompter.saveAnswers = {first, second};
    ASSERT_TRUE(m_frame->runCommand(cmd::SaveScreen));
    EXPECT_TRUE(m_frame->capture().pending());
    EXPECT_FALSE(QFile::exists(first));
    m_frame->runCommand(cmd::SaveScreen);
    EXPECT_EQ(m_prompter.saveAnswers.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_frame->capture().pending(); }, 5000));
    EXPECT_TRUE(QImageReader(first).canRead());

    m_frame->runCommand(cmd::SaveScreen);
    ASSERT_TRUE(m_frame->capture().pending());
    // Closing the window drops the pending capture at once. Waiting twice kSettleMs then shows
    // that no file appears later.
    m_frame->close();
    EXPECT_FALSE(m_frame->capture().pending());
    QTest::qWait(2 * CaptureFlow::kSettleMs);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(m_prompter.messages.isEmpty()) << m_prompter.messages.join(QLatin1Char('|')).toStdString();
}

// Full screen is the window system's own, and the window comes back as it was: maximised, or
// where and as large as it stood.
TEST_F(MainWindow, FullScreenTwiceRestoresMenuAndToolbar)
{
    // Run once from maximised and once from normal. Toggling twice must bring back the window
    // state and, for a normal window, the exact geometry.
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        if (maximised)
            m_frame->showMaximized();
        else
            m_frame->showNormal();
        QApplication::processEvents();
        // State and geometry are read after processEvents, so they hold what the window system has
        // applied.
        const Qt::WindowStates before = m_frame->windowState();
        const QRect geometry = m_frame->geometry();
        m_frame->runCommand(cmd::FullScreen);
        EXPECT_TRUE(m_doc->fullScreen());
        EXPECT_TRUE(m_frame->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(m_frame->menuBar()->isVisible());
        EXPECT_FALSE(m_frame->mainToolBar()->isVisible());
        EXPECT_TRUE(m_frame->action(cmd::FullScreen)->isChecked());
        m_frame->runCommand(cmd::FullScreen);
        QApplication::processEvents();
        EXPECT_FALSE(m_doc->fullScreen());
        EXPECT_TRUE(m_frame->menuBar()->isVisible());
        EXPECT_TRUE(m_frame->mainToolBar()->isVisible());
        EXPECT_EQ(m_frame->windowState(), before);
        if (!maximised) {
            EXPECT_EQ(m_frame->geometry(), geometry);
        }
    }
}

// Where the pipe shape sits relative to the middle of the picture, in pixels.
QPoint shapeOnPicture(const CMainFrame& frame, const SonarSettings& s)
{
    // shapeCentre gives the shape's centre in view pixels from the settings' offsets, zoom and
    // range. Subtracting the view's middle makes results from views of different sizes comparable.
    const QSize view = frame.view()->size();
    return view_geometry::shapeCentre(s.circleOffsetX, s.circleOffsetY, view.width(), view.height(), s.zoom,
                                      s.range, QPoint(), QPoint(), 0.0) -
           QPoint(view.width() / 2, view.height() / 2);
}

// Without its menu the full screen must still be left by the keys the help names and by the
// context menu, and the pipe shape stays on the head while the view changes size.
TEST_F(MainWindow, FullScreenIsLeftByEscapeF11AndTheContextMenuWithTheShapeOnTheHead)
{
    // The window must be active for key clicks on the view to reach it.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    m_doc->settings().displayPipeShape = 1;
    m_frame->view()->restoreImage();
    QApplication::processEvents();
    m_frame->view()->setFocus();
    QApplication::processEvents();
    // Off the centre, as an operator moves it onto a pipe that is.
    m_doc->settings().circleOffsetX += 40 * m_doc->settings().range;
    m_doc->settings().circleOffsetY -= 25 * m_doc->settings().range;
    const QPoint onHead = shapeOnPicture(*m_frame, m_doc->settings());
    const QSize windowed = m_frame->view()->size();

    QTest::keyClick(m_frame->view(), Qt::Key_F11);
    ASSERT_TRUE(m_doc->fullScreen());
    // The view changes size only after the window system resizes it, so the check waits up to
    // three seconds before comparing where the shape is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->view()->size() != windowed; }, 3000));
    EXPECT_EQ(shapeOnPicture(*m_frame, m_doc->settings()), onHead);
    m_frame->view()->setFocus();
    QTest::keyClick(m_frame->view(), Qt::Key_Escape);
    EXPECT_FALSE(m_doc->fullScreen());
    EXPECT_TRUE(m_frame->menuBar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->view()->size() == windowed; }, 3000));
    EXPECT_EQ(shapeOnPicture(*m_frame, m_doc->settings()), onHead);

    // Esc ends a view mode first; F11 and the context menu go both ways.
    QTest::keyClick(m_frame->view(), Qt::Key_F11);
    ASSERT_TRUE(m_doc->fullScreen());
    m_frame->runCommand(cmd::MoveShape);
    ASSERT_TRUE(m_frame->view()->moveShapeMode());
    m_frame->view()->setFocus();
    // With move-shape mode on, Escape ends that mode and stays in full screen.
    QTest::keyClick(m_frame->view(), Qt::Key_Escape);
    EXPECT_FALSE(m_frame->view()->moveShapeMode());
    EXPECT_TRUE(m_doc->fullScreen());
    QTest::keyClick(m_frame->view(), Qt::Key_F11);
    EXPECT_FALSE(m_doc->fullScreen());
    // The context menu must offer the same FullScreen action, so triggering that action is what
    // the menu item does.
    ASSERT_TRUE(m_frame->contextMenu()->actions().contains(m_frame->action(cmd::FullScreen)));
    m_frame->action(cmd::FullScreen)->trigger();
    EXPECT_TRUE(m_doc->fullScreen());
    m_frame->action(cmd::FullScreen)->trigger();
    EXPECT_FALSE(m_doc->fullScreen());
}

// A head that dies is told steadily in the status bar, and the measured times stop looking live.
TEST_F(MainWindow, LostHeadShowsSteadilyAndItsTimesReadDash)
{
    // Kept so the environment can be put back for later tests.
    const QByteArray noHeadPort = qgetenv("VELQUIN_HEAD_PORT");
    auto head = std::make_unique<HeadSimulator>();
    ASSERT_TRUE(head->start());
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head->port()));
    m_frame->runCommand(cmd::ConnectSonarHead);
    SonarLink* link = m_doc->link();
    // More than 30 records show the link is live before the head is stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 30; }, 10000));
    CDiagDlg* diag = m_doc->diagnostics();
    m_doc->refreshDiagnostics();
    EXPECT_EQ(m_frame->statusPanes().text(0), QStringLiteral("Ready"));
    EXPECT_TRUE(diag->valueText(DiagModel::ShotRate).contains(QStringLiteral("Hz")))
        << diag->valueText(DiagModel::ShotRate).toStdString();

    // Destroying the simulator stops the program, and with it the connection.
    head.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->statusPanes().text(0) == QStringLiteral("No Connection"); }, 3000))
        << m_frame->statusPanes().text(0).toStdString();
    EXPECT_EQ(diag->valueText(DiagModel::ShotRate), QStringLiteral(":   -"));
    EXPECT_EQ(diag->valueText(DiagModel::LoopTime), QStringLiteral(":   -"));
    // Through the reconnect attempts and the view's blinking, the text stays.
    QStringList seen;
    QElapsedTimer watching;
    watching.start();
    // For 2.5 seconds the status text is sampled every 50 ms and each change is recorded, so any
    // other text would show up in seen.
    while (watching.elapsed() < 2500) {
        QTest::qWait(50);
        if (seen.isEmpty() || seen.last() != m_frame->statusPanes().text(0))
            seen << m_frame->statusPanes().text(0);
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("No Connection")});
    EXPECT_EQ(diag->valueText(DiagModel::ShotRate), QStringLiteral(":   -"));
    qputenv("VELQUIN_HEAD_PORT", noHeadPort);
}

// A head that stays connected but sends nothing is named with its address.
TEST_F(MainWindow, SilentHeadShowsNoDataWithItsAddress)
{
    const QByteArray noHeadPort = qgetenv("VELQUIN_HEAD_PORT");
    HeadSimulator head;
    // --never-answer keeps the connection open but sends nothing; within four seconds pane 0 must
    // name the address.
    ASSERT_TRUE(head.start({QStringLiteral("--never-answer")}));
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
    m_frame->runCommand(cmd::ConnectSonarHead);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_frame->statusPanes().text(0) == QStringLiteral("No Data at IP: 127.0.0.1"); }, 4000))
        << m_frame->statusPanes().text(0).toStdString();
    EXPECT_EQ(m_doc->diagnostics()->valueText(DiagModel::ShotRate), QStringLiteral(":   -"));
    qputenv("VELQUIN_HEAD_PORT", noHeadPort);
}

// The cursor read-outs follow a range change while the mouse stays still.
TEST_F(MainWindow, CursorReadoutsFollowARangeChangeWithoutAMouseMove)
{
    // A point 120 px right of and 80 px above the view's centre. Pane 17 holds the cursor read-out
    // for that point.
    const QPoint at = QPoint(m_frame->view()->width() / 2 + 120, m_frame->view()->height() / 2 - 80);
    const auto moveTo = [&] {
        QMouseEvent move(QEvent::MouseMove, at, m_frame->view()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m_frame->view(), &move);
    };
    moveTo();
    const QString before = m_frame->statusPanes().text(17);
    ASSERT_FALSE(before.isEmpty());
    const int index = m_doc->settings().rangeIndex;
    // Range goes down unless the index is already 0, so the index always changes.
    m_frame->runCommand(index > 0 ? cmd::RangeDown : cmd::RangeUp);
    ASSERT_NE(m_doc->settings().rangeIndex, index);
    // Read without moving the mouse, so the range change itself must have refreshed the pane.
    const QString after = m_frame->statusPanes().text(17);
    EXPECT_NE(after, before);
    moveTo(); // what the same position reads now
    EXPECT_EQ(m_frame->statusPanes().text(17), after);
}

TEST_F(MainWindow, StatusPanesStartWithoutOrientation)
{
    // With no orientation data, pane 1 holds only the Pitch label and panes 2, 5 and 8 read n/a.
    m_frame->statusUpdate();
    EXPECT_EQ(m_frame->statusPanes().text(1), QStringLiteral("Pitch:"));
    EXPECT_EQ(m_frame->statusPanes().text(2), QStringLiteral("n/a"));
    EXPECT_EQ(m_frame->statusPanes().text(5), QStringLiteral("n/a"));
    EXPECT_EQ(m_frame->statusPanes().text(8), QStringLiteral("n/a"));
    // Nobody listens at the head's port here.
    EXPECT_EQ(m_frame->statusPanes().text(0), QStringLiteral("No Connection"));
}

TEST_F(MainWindow, DiagnosticsAndPanelToggleWithCheckMarks)
{
    // The diagnostics window starts shown. Each Diagnostics command switches it, and the action's
    // check mark follows.
    ASSERT_TRUE(m_doc->diagnostics()->isVisible());
    // No head: no rate to measure.
    EXPECT_EQ(m_doc->diagnostics()->valueText(DiagModel::ShotRate), QStringLiteral(":   -"));
    m_frame->runCommand(cmd::Diagnostics);
    EXPECT_FALSE(m_doc->diagnostics()->isVisible());
    EXPECT_FALSE(m_frame->action(cmd::Diagnostics)->isChecked());
    m_frame->runCommand(cmd::Diagnostics);
    EXPECT_TRUE(m_doc->diagnostics()->isVisible());
    EXPECT_TRUE(m_frame->action(cmd::Diagnostics)->isChecked());

    // The panel's starting state is not assumed; only the switch and the matching check mark are
    // tested.
    const bool shown = m_doc->panelVisible();
    m_frame->runCommand(cmd::ShowSonarSettings);
    EXPECT_NE(m_doc->panelVisible(), shown);
    EXPECT_EQ(m_frame->action(cmd::ShowSonarSettings)->isChecked(), m_doc->panelVisible());
}

TEST_F(MainWindow, MinimumRangeAndPipeDialogsParseLikeTheOperatorTyped)
{
    // The fake fills only the profile minimum range dialog and refuses any other. 0.125 is stored
    // as 0.12 and sent as 12, hundredths of a metre.
    m_prompter.modal = [](QDialog& dialog) {
        auto* ppmr = qobject_cast<CPPMRDlg*>(&dialog);
        if (!ppmr)
            return false;
        // accept() runs the dialog's own checks; result() tells whether it really closed as
        // Accepted.
        ppmr->field()->edit()->setText(QStringLiteral("0.125"));
        ppmr->accept();
        return dialog.result() == QDialog::Accepted;
    };
    m_frame->runCommand(cmd::MinimumRange);
    EXPECT_DOUBLE_EQ(m_doc->settings().ppMinRange, 0.12);
    EXPECT_EQ(m_doc->command().profileMinRange(), 12);

    m_doc->settings().units = 0;
    m_prompter.modal = [](QDialog& dialog) {
        auto* pipe = qobject_cast<CCircleDiameterDlg*>(&dialog);
        if (!pipe)
            return false;
        // 15 m is above the 12 m the circle allows, so 12 is stored; the horseshoe button sets
        // pipeShape to 1.
        pipe->diameterField()->edit()->setText(QStringLiteral("15"));
        pipe->horseShoeButton()->click();
        pipe->accept();
        return dialog.result() == QDialog::Accepted;
    };
    m_frame->runCommand(cmd::PipeParameter);
    EXPECT_DOUBLE_EQ(m_doc->settings().circleDiameter, 12.0);
    EXPECT_EQ(m_doc->settings().pipeShape, 1);

    // A wrong sound velocity keeps the dialog open with the message.
    m_prompter.modal = [](QDialog& dialog) {
        auto* sound = qobject_cast<CSoundVDlg*>(&dialog);
        if (!sound)
            return false;
        // 1700 lies outside 1400 to 1600, so accept is refused with one message. pressDefault then
        // puts in 1500, which is accepted.
        sound->field()->edit()->setText(QStringLiteral("1700"));
        sound->accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        sound->pressDefault();
        sound->accept();
        return dialog.result() == QDialog::Accepted;
    };
    // 1450 is set first, so the final 1500 can only come from the default button.
    m_doc->settings().speedOfSound = 1450.0;
    m_frame->runCommand(cmd::SoundVelocity);
    EXPECT_EQ(
        m_prompter.messages,
        QStringList{QStringLiteral("Wrong Input!!! Make sure the input is between 1400.0 and 1600.0   ")});
    EXPECT_DOUBLE_EQ(m_doc->settings().speedOfSound, 1500.0);
}

// Each setting command shows its dialog over the main window; cancelled, the settings stay.
TEST_F(MainWindow, SettingDialogsBelongToTheWindowAndCancelKeepsTheSettings)
{
    SonarSettings& s = m_doc->settings();
    s.ipAddress = QStringLiteral("10.0.0.5");
    s.speedOfSound = 1480.0;
    s.ppMinRange = 0.3;
    s.circleDiameter = 1.5;
    s.pipeShape = 0;
    // The COM port is not set here, so its current value is kept for the comparison.
    const int sonarPort = s.sonarComPort;
    QStringList shown;
    // Every dialog is cancelled, and its class and parent are recorded. Cancelling must change
    // none of the six values checked below.
    m_prompter.modal = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), m_frame) << dialog.metaObject()->className();
        shown << QString::fromLatin1(dialog.metaObject()->className());
        return false;
    };
    for (int id :
         {cmd::IpAddress, cmd::SoundVelocity, cmd::MinimumRange, cmd::PipeParameter, cmd::ComPortSetup})
        EXPECT_TRUE(m_frame->runCommand(id)) << id;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("CIPAddressDlg"), QStringLiteral("CSoundVDlg"),
                                  QStringLiteral("CPPMRDlg"), QStringLiteral("CCircleDiameterDlg"),
                                  QStringLiteral("CComPortDlg")}));
    EXPECT_EQ(s.ipAddress, QStringLiteral("10.0.0.5"));
    EXPECT_DOUBLE_EQ(s.speedOfSound, 1480.0);
    EXPECT_DOUBLE_EQ(s.ppMinRange, 0.3);
    EXPECT_DOUBLE_EQ(s.circleDiameter, 1.5);
    EXPECT_EQ(s.pipeShape, 0);
    EXPECT_EQ(s.sonarComPort, sonarPort);
    EXPECT_TRUE(m_prompter.messages.isEmpty()) << m_prompter.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindow, IpAddressDialogShowsShortAddressesEmpty)
{
    // A three-part address is not split into fields, so the first field must be empty. The fake
    // then types 10 to 13 into the four fields, which are joined with dots.
    m_doc->settings().ipAddress = QStringLiteral("1.2.3.");
    m_prompter.modal = [](QDialog& dialog) {
        auto* ip = qobject_cast<CIPAddressDlg*>(&dialog);
        EXPECT_TRUE(ip && ip->field(0)->text().isEmpty());
        if (!ip)
            return false;
        for (int i = 0; i < 4; ++i)
            ip->field(i)->setText(QString::number(10 + i));
        ip->accept();
        return true;
    };
    m_frame->runCommand(cmd::IpAddress);
    EXPECT_EQ(m_doc->settings().ipAddress, QStringLiteral("10.11.12.13"));
}

TEST_F(MainWindow, HelpListsEveryRowAndRefusesASecondWindow)
{
    int opened = 0;
    // Help opens through runModal. The fake checks the list, shows the dialog to lay it out, and
    // tries a second Help while the first is open.
    m_prompter.modal = [this, &opened](QDialog& dialog) {
        auto* help = qobject_cast<CHelpDlg*>(&dialog);
        if (!help)
            return false;
        ++opened;
        QTreeWidget* list = help->list();
        // The program's own rows plus the Pipe Run panel's hot key after the circle diameter's.
        EXPECT_EQ(list->topLevelItemCount(), 41);
        EXPECT_EQ(list->topLevelItem(9)->text(2), QStringLiteral("Inccrease Circle Diameter 0.01 m"));
        EXPECT_EQ(list->topLevelItem(10)->text(1), QStringLiteral("F7"));
        EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("–"));
        EXPECT_EQ(list->topLevelItem(40)->text(1), QStringLiteral("F11"));
        // Every command and hot key is shown whole: the style elides a text that does not fit
        // between the cell's two text margins.
        help->show();
        QApplication::processEvents();
        const QFontMetrics metrics(list->font());
        // The margins are (PM_FocusFrameHMargin + 1) on each side: for a style whose margin is 2,
        // that is 2 * (2 + 1) = 6 pixels added to the text width.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            for (int column : {0, 1}) {
                const QString text = list->topLevelItem(i)->text(column);
                EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(text) + margins)
                    << text.toStdString();
            }
        }
        EXPECT_TRUE(m_frame->action(cmd::Help)->isChecked());
        m_frame->runCommand(cmd::Help); // ignored while open
        return true;
    };
    // After the dialog returns, exactly one has been opened and the check mark is cleared again.
    m_frame->runCommand(cmd::Help);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(m_frame->action(cmd::Help)->isChecked());
}

// A 1280 x 720 screen: the tool windows open clear of the gauges and the Pipe Run panel, the
// figures line is whole beside the gauges, and the Hot Keys list shows every row unscrolled.
TEST_F(MainWindow, SmallScreenHidesNothingTheOperatorWatches)
{
    const QRect screen(0, 0, 1280, 720);
    // The window is given the whole 1280 x 720 screen, and the Pipe Run dock is shown if it was
    // hidden.
    m_frame->setGeometry(screen);
    if (!m_frame->pipeRunDock()->isVisible())
        m_frame->runCommand(cmd::ShowPipeRun);
    // Where the settings file's built-in place puts the settings window, and where the
    // diagnostics window used to open.
    m_doc->panel()->move(1000, 80);
    m_doc->diagnostics()->move(10, 150);
    m_doc->panel()->show();
    m_doc->diagnostics()->show();
    QApplication::processEvents();
    // placeToolWindows must move both tool windows inside the screen, clear of the gauges, the
    // dock and each other.
    m_frame->placeToolWindows();
    QApplication::processEvents();
    // The dock's rectangle in global coordinates, to compare with the tool windows' frame
    // geometry.
    const QRect run(m_frame->pipeRunDock()->mapToGlobal(QPoint(0, 0)), m_frame->pipeRunDock()->size());
    ASSERT_TRUE(m_frame->pipeRunDock()->isVisible());
    for (const QWidget* tool :
         {static_cast<QWidget*>(m_doc->panel()), static_cast<QWidget*>(m_doc->diagnostics())}) {
        const QRect at = tool->frameGeometry();
        SCOPED_TRACE(tool->windowTitle().toStdString());
        EXPECT_FALSE(at.intersects(m_frame->gaugesOnScreen()));
        EXPECT_FALSE(at.intersects(run));
        EXPECT_TRUE(screen.contains(at));
    }
    EXPECT_FALSE(m_doc->panel()->frameGeometry().intersects(m_doc->diagnostics()->frameGeometry()));
    // Put back where the settings file says at a connect: moved clear again.
    m_doc->panel()->move(1000, 80);
    // settingsWindowPlaced is emitted by hand, as at a connect; the frame must again move the
    // panel clear of the dock.
    emit m_doc->settingsWindowPlaced();
    EXPECT_FALSE(m_doc->panel()->frameGeometry().intersects(run));

    // The longest figures line, in inches: in the view a 1280 x 720 screen leaves beside the
    // Pipe Run panel, in a narrower one, and in a wide one.
    const QString figures = QStringLiteral(
        "Mean: 118.1 '', Min: 117.3 '', Ovality: 12.5 %, Fill: 23.6 '', Capacity loss: 15.2 %");
    // figuresLine places the line for a view w x 640. At widths 790 and 600 it starts right of
    // kPrdPanelRight and ends at least 10 px inside the right edge. On a 2400 px view it sits at x
    // = 1200 - 160 = 1040, y = 640 - 75 = 565, in view_paint::arial(20).
    const int h = 640;
    for (const int w : {790, 600}) {
        SCOPED_TRACE(w);
        const overlays::FiguresLine narrow = overlays::figuresLine(figures, w, h);
        EXPECT_GE(narrow.at.x(), overlays::kPrdPanelRight);
        EXPECT_LE(narrow.at.x() + QFontMetrics(narrow.font).horizontalAdvance(figures), w - 10);
        EXPECT_EQ(narrow.at.y(), h - 75);
    }
    const overlays::FiguresLine wide = overlays::figuresLine(figures, 2400, h);
    EXPECT_EQ(wide.at, QPoint(2400 / 2 - 160, h - 75));
    EXPECT_EQ(wide.font, view_paint::arial(20));

    CHelpDlg help(m_frame);
    // fitTo must keep the whole dialog on the screen with no vertical scroll bar, and the last
    // row, F11, inside the viewport.
    help.fitTo(screen);
    help.show();
    QApplication::processEvents();
    QTreeWidget* list = help.list();
    EXPECT_LE(help.frameGeometry().height(), screen.height());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    const QTreeWidgetItem* last = list->topLevelItem(list->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(1), QStringLiteral("F11"));
    EXPECT_LE(list->visualItemRect(last).bottom(), list->viewport()->height());
}

TEST_F(MainWindow, EveryMenuCommandHasOneSharedAction)
{
    QSet<int> ids;
    for (QAction* a : m_frame->menuBar()->actions()) {
        // walk descends into submenus and gathers the id of every action that has one in data().
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* item : menu->actions()) {
                if (item->menu())
                    walk(item->menu());
                else if (item->data().isValid())
                    ids.insert(item->data().toInt());
            }
        };
        if (a->menu())
            walk(a->menu());
    }
    // Command ids that must appear somewhere in the menus. Each must also be the id of the frame's
    // shared action, so the menus and the toolbar use one QAction per command.
    for (int id :
         {32804, 32805, 32806, 32790, 32956, 32817, 32958, 32959, 32868, 57665, 32791, 32813, 32814, 32825,
          32781, 32788, 32822, 32823, 32827, 32799, 32824, 32882, 32927, 32961, 32771, 32779, 32880, 32894,
          32896, 32952, 32953, 32902, 32904, 32892, 32951, 32885, 32905, 32883, 32897, 32901, 32886, 32907,
          32906, 32828, 32830, 32881, 32831, 32833, 32796, 32798, 32924, 32801, 32888, 32889, 32890, 32891,
          32842, 32844, 32912, 32911, 32914, 32955, 32850, 32854, 32847, 57664}) {
        EXPECT_TRUE(ids.contains(id)) << id;
        EXPECT_EQ(m_frame->action(id)->data().toInt(), id);
    }
    m_frame->refreshActions();
    EXPECT_FALSE(m_frame->action(cmd::Calibrate)->isEnabled());
    const QList<QAction*> tools = m_frame->mainToolBar()->actions();
    // actions() counts the toolbar's separators too, so 22 includes them.
    ASSERT_EQ(tools.size(), 22);
    EXPECT_EQ(tools.first(), m_frame->action(cmd::ConnectSonarHead));
    EXPECT_EQ(tools.last(), m_frame->action(cmd::Help));
}

// Every item of the real menus, the toolbar and the context menu reaches a handler; Calibrate
// alone has none and stays disabled.
TEST_F(MainWindow, EveryOfferedCommandHasAHandler)
{
    QList<QAction*> offered = m_frame->mainToolBar()->actions() + m_frame->contextMenu()->actions();
    for (QAction* a : m_frame->menuBar()->actions())
        offered << a;
    // The list grows while it is looped over, so submenus' actions are appended and visited in
    // turn. An index loop keeps working as it grows, where iterators into a growing QList could be
    // invalidated.
    for (int i = 0; i < offered.size(); ++i) {
        if (QMenu* menu = offered.at(i)->menu())
            offered << menu->actions();
    }
    int checked = 0;
    // Submenu entries and actions without an id, such as separators and recent files, are skipped.
    for (const QAction* item : std::as_const(offered)) {
        if (item->menu() || !item->data().isValid())
            continue;
        const int id = item->data().toInt();
        EXPECT_EQ(m_frame->commands().contains(id), id != cmd::Calibrate) << id;
        ++checked;
    }
    // More than 100 checked items show that the walk really found the menus.
    EXPECT_GT(checked, 100);
    // The command table is checked too, so commands that sit in no menu are covered.
    for (const CommandInfo& info : commandTable())
        EXPECT_EQ(m_frame->commands().contains(info.id), info.id != cmd::Calibrate) << info.text;
    m_frame->refreshActions();
    EXPECT_FALSE(m_frame->runCommand(cmd::Calibrate));
    // An id with no handler, 12345, must be refused as well.
    EXPECT_FALSE(m_frame->runCommand(12345));
}

TEST_F(MainWindow, PlayedBackShotsGoOutAsDatagrams)
{
    // A receiver on a loopback port the system picks becomes the UDP target. With only XYZ output
    // on, three playback steps must send at least one datagram.
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    m_doc->settings().outputUdpAddress = QStringLiteral("127.0.0.1");
    m_doc->settings().outputUdpPort = receiver.localPort();
    m_doc->settings().enableUdpOutputXyz = 1;
    m_doc->settings().enableUdpOutputPrd = 0;
    m_doc->settings().playbackSpeed = 50; // stepped by hand below
    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 20));
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    for (int i = 0; i < 3; ++i)
        m_doc->playbackStep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 2000));
    // Only the first pending datagram is read, in a buffer sized by pendingDatagramSize.
    QByteArray datagram(static_cast<int>(receiver.pendingDatagramSize()), 0);
    receiver.readDatagram(datagram.data(), datagram.size());
    // date,time.ms,x,y,z with CR LF, the date being the played record's.
    EXPECT_TRUE(datagram.endsWith("\r\n")) << datagram.toStdString();
    EXPECT_EQ(datagram.count(','), 4) << datagram.toStdString();
    EXPECT_TRUE(datagram.startsWith(m_doc->dateText().toLatin1() + ',')) << datagram.toStdString();
}

TEST_F(MainWindow, UdpTogglesExcludeEachOther)
{
    // With both outputs on, the first toggle turns range-bearing off. The second turns it back on
    // and XYZ off, so the two are never on together after a toggle.
    m_doc->settings().enableUdpOutputXyz = 1;
    m_doc->settings().enableUdpOutputPrd = 1;
    m_frame->runCommand(cmd::UdpRangeBearingOutput);
    EXPECT_EQ(m_doc->settings().enableUdpOutputPrd, 0);
    EXPECT_EQ(m_doc->settings().enableUdpOutputXyz, 1);
    m_frame->runCommand(cmd::UdpRangeBearingOutput);
    EXPECT_EQ(m_doc->settings().enableUdpOutputPrd, 1);
    EXPECT_EQ(m_doc->settings().enableUdpOutputXyz, 0);
    EXPECT_TRUE(m_frame->action(cmd::UdpRangeBearingOutput)->isChecked());
}

// Fixture without a running app: each test builds its own CPelorinApp on m_prompter.
class CommandLine : public testing::Test {
protected:
    FakePrompter m_prompter;
};

TEST_F(CommandLine, RecordsIntoTheNameBeforeTheFirstDot)
{
    // Recording goes to the argument's name up to the first dot, plus .vqk: cmdline.dat becomes
    // cmdline.vqk.
    const QString argument = g_folder + QStringLiteral("/cmdline.dat");
    const QString target = g_folder + QStringLiteral("/cmdline.vqk");
    // Removed so the first start finds no file and asks nothing.
    QFile::remove(target);
    {
        // The app lives in a scope, so it is destroyed before the file's existence is checked.
        CPelorinApp app(&m_prompter);
        ASSERT_TRUE(app.initInstance({argument}, false));
        EXPECT_TRUE(app.document()->recording());
        EXPECT_EQ(app.document()->recordPath(), target);
        EXPECT_TRUE(m_prompter.questions.isEmpty());
    }
    ASSERT_TRUE(QFile::exists(target));

    // An existing file asks first; No keeps the display running without recording.
    m_prompter.yesNoAnswers.push_back(false);
    {
        // The second start finds the cmdline.vqk made by the first and asks once; the queued No
        // leaves the display running without recording.
        CPelorinApp app(&m_prompter);
        ASSERT_TRUE(app.initInstance({argument}, false));
        EXPECT_FALSE(app.document()->recording());
        ASSERT_EQ(m_prompter.questions.size(), 1);
        EXPECT_EQ(m_prompter.questions.first(),
                  target + QStringLiteral(" already exists !\nDo you want to replace it?   "));
    }
}

TEST_F(CommandLine, TerminationSignalClosesLikeExitAndSavesSettings)
{
    // SIGTERM must close the main window as Exit does and save the settings: the gain of 17 set
    // here must be found in the settings file afterwards.
    CPelorinApp app(&m_prompter);
    ASSERT_TRUE(app.initInstance({}, false));
    app.mainFrame()->show();
    app.document()->settings().gain = 17;
    app.document()->command().setGain(17);
    const QString ini = QString::fromLocal8Bit(qgetenv("VELQUIN_INI"));
    // std::raise delivers SIGTERM to this process; the window's closing is awaited for up to three
    // seconds.
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.mainFrame()->isVisible(); }, 3000));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Gain=17"));
}

} // namespace

int main(int argc, char** argv)
{
    // runShellTests fills g_folder and runs the tests; its result is the process's exit code.
    return runShellTests(argc, argv, &g_folder);
}
