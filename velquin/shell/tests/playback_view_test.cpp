/*
 * Tests how the running shell behaves during playback: the file's train angle is drawn while the
 * shape stays on the head, played records clear a silent head's no-data flag, keys reach the view
 * after the position slider is released, the System menu entries follow their View-menu commands,
 * and a recording keeps the train angle that is shown. Each test starts the application through
 * RunningAppTest at 1000 by 700. File dialogs are answered from the prompter's queued answers.
 * Commands go through runCommand, and records advance only by explicit playbackStep calls.
 */
#include "fake_prompter.h"
#include "running_app.h"
#include "test_environment.h"

#include "display/view_geometry.h"
#include "link/switch_command.h"
#include "shell/command_ids.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/pelorin_view.h"
#include "shell/playback_bar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Filled in by runShellTests in main; the survey files and recordings written here go under it.
QString g_folder;

class PlaybackView : public RunningAppTest {
protected:
    void SetUp() override { startApp(QSize(1000, 700)); }
    // Destroys the running application at the end of each test, so no test's window, link or
    // playback reaches the next.
    void TearDown() override { m_app.reset(); }

    // The path must be queued on the prompter before OpenPlayback runs, because the Open dialog
    // takes the next queued answer. Playback speed is set to 0 first, and the test fails here
    // unless the document is in playback afterwards.
    void openForPlayback(const QString& path)
    {
        m_doc->settings().playbackSpeed = 0;
        m_prompter.openAnswers.push_back(path);
        m_frame->runCommand(cmd::OpenPlayback);
        ASSERT_TRUE(m_doc->playback());
    }
    // The entry of a command in the System menu (a second entry of a View-menu command).
    QAction* systemMenuEntry(int id) const
    {
        // Looks only in the top-level menu titled "&System" and returns its first non-submenu
        // entry whose data equals the id. Returns nullptr when there is no such menu or entry.
        for (QAction* top : m_frame->menuBar()->actions()) {
            if (!top->menu() || top->text() != QStringLiteral("&System"))
                continue;
            for (QAction* item : top->menu()->actions())
                if (!item->menu() && item->data().toInt() == id)
                    return item;
        }
        return nullptr;
    }
};

TEST_F(PlaybackView, PlayedSectorIsDrawnAtTheFilesTrainAngleWithTheShapeStillOnTheHead)
{
    // A 90-degree sector centred on 90 degrees; the live train shows 360.
    const QString sector = writeSurveyFile(
        g_folder, 60,
        {QStringLiteral("--sector"), QStringLiteral("90"), QStringLiteral("--train"), QStringLiteral("90")},
        QStringLiteral("sector.vqk"));
    // The live angle must differ from 90, so the later check can show that the file's angle was
    // taken over.
    ASSERT_NE(m_doc->trainAngle(), 90);
    m_frame->view()->restoreImage();
    const SonarSettings& s = m_doc->settings();
    // Where the shape sits relative to the middle of the picture, in pixels.
    const auto shapeOnPicture = [&] {
        const QSize view = m_frame->view()->size();
        return view_geometry::shapeCentre(s.circleOffsetX, s.circleOffsetY, view.width(), view.height(),
                                          s.zoom, s.range, QPoint(), QPoint(), 0.0) -
               QPoint(view.width() / 2, view.height() / 2);
    };
    const QPoint onHead = shapeOnPicture();
    // The height is taken before playback, so the wait below can see the bar take its room.
    const int viewHeight = m_frame->view()->height();
    openForPlayback(sector);
    for (int i = 0; i < 5; ++i)
        m_doc->playbackStep();
    EXPECT_EQ(m_doc->trainAngle(), 90);
    const ViewStatus& status = m_frame->view()->status();
    EXPECT_EQ(status.trainAngle, 90.0);
    EXPECT_EQ(status.sectorWidth, 30);
    // The playback bar takes its height from the view; the shape stays where the head is.
    ASSERT_TRUE(m_frame->playbackBar()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->view()->height() < viewHeight; }, 3000));
    EXPECT_EQ(shapeOnPicture(), onHead);
}

TEST_F(PlaybackView, PlayedRecordsClearTheNoDataOfASilentHead)
{
    // Port 0 lets the system pick a free port. The server never writes, so the connected head
    // sends nothing.
    QTcpServer silentHead;
    ASSERT_TRUE(silentHead.listen(QHostAddress::LocalHost, 0));
    HeadPort port(silentHead.serverPort());
    m_frame->runCommand(cmd::ConnectSonarHead);
    // The watchdog marks a connected head that sends nothing within a second.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_doc->viewStatus().noData; }, 4000));

    openForPlayback(writeSurveyFile(g_folder, 20));
    // A single played record is enough to clear the flag, both in the document's status and in the
    // view's.
    m_doc->playbackStep();
    EXPECT_FALSE(m_doc->viewStatus().noData);
    EXPECT_FALSE(m_frame->view()->status().noData);
}

TEST_F(PlaybackView, AfterTheFilePositionSliderSingleKeysReachTheView)
{
    openForPlayback(writeSurveyFile(g_folder, 20));
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    ASSERT_TRUE(m_frame->playbackBar()->positionSlider()->isVisible());
    m_frame->playbackBar()->positionSlider()->setFocus();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return m_frame->playbackBar()->positionSlider()->hasFocus(); }, 2000));
    // Releasing the slider must hand focus back to the view. The plain 'h' key can then reach the
    // view and hold playback.
    m_frame->playbackBar()->positionReleased(40);
    ASSERT_EQ(QApplication::focusWidget(), m_frame->view());
    ASSERT_FALSE(m_doc->held());
    QTest::keyClick(QApplication::focusWidget(), 'h');
    EXPECT_TRUE(m_doc->held());
}

TEST_F(PlaybackView, SystemMenuEntriesAreTheViewMenuCommands)
{
    // Each entry is triggered twice, so both directions of the toggle are compared with the
    // View-menu action.
    for (int id : {int(cmd::Diagnostics), int(cmd::ShowSonarSettings)}) {
        QAction* entry = systemMenuEntry(id);
        ASSERT_NE(entry, nullptr) << id;
        m_frame->refreshActions();
        EXPECT_EQ(entry->isChecked(), m_frame->action(id)->isChecked()) << id;
        entry->trigger();
        EXPECT_EQ(entry->isChecked(), m_frame->action(id)->isChecked()) << id;
        entry->trigger();
        EXPECT_EQ(entry->isChecked(), m_frame->action(id)->isChecked()) << id;
    }
    EXPECT_EQ(systemMenuEntry(cmd::Diagnostics)->text(), QStringLiteral("&Diagnostics..."));
    EXPECT_EQ(systemMenuEntry(cmd::ShowSonarSettings)->text(), QStringLiteral("Show S&onar Settings..."));

    // The settings panel cannot be shown during playback, from either menu.
    openForPlayback(writeSurveyFile(g_folder, 20));
    m_frame->refreshActions();
    EXPECT_FALSE(m_frame->action(cmd::ShowSonarSettings)->isEnabled());
    EXPECT_FALSE(systemMenuEntry(cmd::ShowSonarSettings)->isEnabled());
    systemMenuEntry(cmd::ShowSonarSettings)->trigger();
    EXPECT_FALSE(m_doc->panelVisible());
}

TEST_F(PlaybackView, RecordedTrainAngleIsTheOneShown)
{
    HeadSimulator head;
    ASSERT_TRUE(head.start());
    HeadPort port(head.port());
    // Aft mounting: recording turns Sonar Up/Down on, which mirrors a derived angle.
    m_doc->settings().sonarFwdAft = 0;
    m_doc->settings().sonarUpDown = 0;
    m_frame->runCommand(cmd::ConnectSonarHead);
    m_doc->settings().sonarFwdAft = 0;
    m_doc->settings().sonarUpDown = 0;
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_doc->connected(); }, 3000));
    m_doc->keyIn(SonarControls::KeyInKind::Train, QStringLiteral("270"));
    const int shown = m_doc->trainAngle();
    // For example, 270 keyed in: mirroring leaves multiples of 180 unchanged, so only such an
    // angle shows whether the recording altered it.
    ASSERT_NE(shown % 180, 0); // an angle that mirroring changes

    const QString path = g_folder + QStringLiteral("/train.vqk");
    m_prompter.saveAnswers.push_back(path);
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(path).size() >= 5 * 512; }, 5000));
    m_frame->runCommand(cmd::RecordStartStop);
    EXPECT_EQ(m_doc->trainAngle(), shown);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 5 * 512);
    // Only whole 512-byte records are checked, and byte 40 of each must be the shown angle divided
    // by 3. For example, 270 gives 90.
    for (int offset = 0; offset + 512 <= bytes.size(); offset += 512)
        ASSERT_EQ(std::uint8_t(bytes[offset + 40]), shown / 3) << offset / 512;
}

} // namespace

int main(int argc, char** argv)
{
    return runShellTests(argc, argv, &g_folder);
}
