// Operator flows that end in a message: the message waits until the step that raised it has
// returned, and writes the system refuses are reported once, with the file and the reason.
#include "fake_prompter.h"
#include "file_size_limit.h"
#include "running_app.h"
#include "test_environment.h"

#include "runtime/live/sonar_link.h"
#include "shell/command_ids.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/playback_bar.h"
#include "shell/status_panes.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The folder every test writes its files under; main passes its address to runShellTests, and the
// tests only read it.
QString g_folder;

// Texts as gtest prints them readably, trailing spaces included.
std::vector<std::string> utf8(const QStringList& texts)
{
    // The lists become std::string vectors so that a failed EXPECT_EQ prints each title in full;
    // an empty list gives an empty vector, which is how a step that expects no change is compared.
    std::vector<std::string> out;
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file and an empty one
    // compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts the application in a 900×600 window and tears it down again before the prompt
// check.
class OperatorFlow : public RunningAppTest {
protected:
    void SetUp() override { startApp(QSize(900, 600)); }
    void TearDown() override
    {
        // The application is destroyed before the check, so any prompt raised while it shuts down
        // is counted too.
        m_app.reset();
        EXPECT_EQ(m_prompter.promptsInZone, 0) << "a dialog would have run inside a step, callback or paint";
    }
    // Plays the file into its XYZ file at the given speed (ms per record).
    void convert(const QString& source, int speed)
    {
        m_doc->settings().playbackSpeed = speed;
        // Queued as the answer to the open-file prompt that the convert command raises.
        m_prompter.openAnswers.push_back(source);
        ASSERT_TRUE(m_frame->runCommand(cmd::ConvertToXyz));
        ASSERT_TRUE(m_doc->xyzConverting());
    }
    bool waitForMessage(int ms = 10000)
    {
        // True as soon as the first message arrives, false after ms (10 s by default); callers
        // that need "exactly one" then wait a little longer for a second one.
        return QTest::qWaitFor([this] { return !m_prompter.messages.isEmpty(); }, ms);
    }
};

TEST_F(OperatorFlow, ConversionCompleteShowsAfterTheStepWithFlagFileAndTimerDone)
{
    const QString source = writeSurveyFile(g_folder, 20);
    // Builds the XYZ path by swapping the last three characters of the source name, so "a.vqk"
    // gives "a.xyz"; the source's extension must therefore be exactly three characters long.
    const QString xyz = source.left(source.size() - 3) + QStringLiteral("xyz");
    // Both start true, so a message that never reaches onMessage leaves the two EXPECT_FALSE
    // checks failing.
    bool converting = true, timerActive = true;
    QByteArray onDisk;
    // Runs when the message is shown, so it captures the state at that moment: whether conversion
    // has ended, whether the timer has stopped and what is already on disk.
    m_prompter.onMessage = [&](const QString&) {
        converting = m_doc->xyzConverting();
        timerActive = m_frame->playbackBar()->playbackTimer().isActive();
        onDisk = readAll(xyz);
    };
    convert(source, 1);
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(m_prompter.messages, QStringList{QStringLiteral("Conversion Complete!")});
    EXPECT_FALSE(converting);
    EXPECT_FALSE(timerActive);
    // Twenty records give twenty CRLF-terminated lines, one per record.
    EXPECT_EQ(onDisk.count("\r\n"), 20);
}

TEST_F(OperatorFlow, XyzFileAtTheSizeLimitEndsTheConversionWithOneMessageAndKeepsTheOldFile)
{
    // Two hundred records, so the XYZ output grows well past the 2000-byte limit.
    const QString source = writeSurveyFile(g_folder, 200);
    const QString xyz = source.left(source.size() - 3) + QStringLiteral("xyz");
    {
        // The earlier file is written inside its own scope so it is closed before the conversion
        // opens the same path.
        QFile old(xyz);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an earlier conversion\r\n");
    }
    {
        // The limit lasts only until the block ends, so the message is awaited inside the block
        // while the refused write is still under the limit.
        ScopedFileSizeLimit limit(2000);
        convert(source, 0);
        ASSERT_TRUE(waitForMessage());
    }
    // The extra 100 ms gives a second message time to arrive, so the count of one below means
    // something.
    QTest::qWait(100);
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_TRUE(m_prompter.messages.first().contains(xyz)) << m_prompter.messages.first().toStdString();
    EXPECT_TRUE(m_prompter.messages.first().contains(QStringLiteral("File too large")));
    EXPECT_FALSE(m_doc->xyzConverting());
    // Half a conversion never replaces a whole file.
    EXPECT_EQ(readAll(xyz), QByteArray("an earlier conversion\r\n"));
}

TEST_F(OperatorFlow, CopyToAFullDiskStopsTheCopyAndPlaybackCarriesOn)
{
    m_prompter.openAnswers.push_back(writeSurveyFile(g_folder, 20));
    ASSERT_TRUE(m_frame->runCommand(cmd::OpenPlayback));
    // Saved so the test can check that the refused copy leaves the playback title exactly as it
    // was.
    const QString title = m_frame->windowTitle();
    const QString copy = g_folder + QStringLiteral("/full-copy.vqk");
    {
        ScopedFileSizeLimit limit(100); // no whole record fits
        m_prompter.saveAnswers.push_back(copy);
        ASSERT_TRUE(m_frame->runCommand(cmd::RecordStartStop));
        ASSERT_TRUE(m_doc->recording());
        // A single playback step writes one record, which meets the limit; recording has already
        // stopped before the limit is lifted.
        m_doc->playbackStep();
    }
    EXPECT_FALSE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(), title);
    ASSERT_TRUE(waitForMessage());
    QTest::qWait(100);
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_TRUE(m_prompter.messages.first().contains(copy));
    EXPECT_TRUE(m_prompter.messages.first().contains(QStringLiteral("File too large")));
    // An empty result covers both outcomes: no copy file was created, or it was created and left
    // empty.
    EXPECT_EQ(readAll(copy), QByteArray());
    // The failed copy does not end playback.
    EXPECT_TRUE(m_doc->playback());
}

TEST_F(OperatorFlow, LiveRecordingAtTheSizeLimitStopsAtAWholeRecordAndTheLinkCarriesOn)
{
    HeadSimulator head;
    ASSERT_TRUE(head.start());
    // The application reads the head's port from this variable when it connects.
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
    ASSERT_TRUE(m_frame->runCommand(cmd::ConnectSonarHead));
    SonarLink* link = m_doc->link();
    // More than five records means the link is streaming before recording starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 5; }, 5000));
    const QString path = g_folder + QStringLiteral("/limited.vqk");
    {
        // Ten records and a part of the eleventh fit.
        ScopedFileSizeLimit limit(10 * 512 + 100);
        m_prompter.saveAnswers.push_back(path);
        ASSERT_TRUE(m_frame->runCommand(cmd::RecordStartStop));
        ASSERT_TRUE(waitForMessage());
    }
    EXPECT_FALSE(m_doc->recording());
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Velquin - Real Time "));
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_TRUE(m_prompter.messages.first().contains(path));
    EXPECT_TRUE(m_prompter.messages.first().contains(QStringLiteral("File too large")));
    const QByteArray file = readAll(path);
    // 10 × 512 + 100 = 5220 bytes fit under the limit, yet only 5120 are kept: ten whole 512-byte
    // records, with the partial eleventh dropped.
    EXPECT_EQ(file.size(), 10 * 512);
    for (int i = 0; i < file.size() / 512; ++i)
        EXPECT_EQ(file.mid(i * 512, 3), QByteArray("VQK")) << i;
    const long long received = link->recordsReceived();
    // Twenty more records after the refusal show that the link is still receiving.
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > received + 20; }, 5000));
    qunsetenv("VELQUIN_HEAD_PORT");
}

// What the status bar says when bytes come but no record does, and when a recording gets no
// data; neither is covered by a toolbar prompt.
TEST_F(OperatorFlow, StatusBarTellsOfRepliesWithoutRecordsAndOfARecordingWithoutData)
{
    const StatusPanes& panes = m_frame->statusPanes();
    {
        HeadSimulator head;
        ASSERT_TRUE(head.start({QStringLiteral("--short-record-every"), QStringLiteral("1")}));
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
        ASSERT_TRUE(m_frame->runCommand(cmd::ConnectSonarHead));
        const QString expected = QStringLiteral("Receiving data but no valid records from IP: 127.0.0.1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return panes.text(StatusPanes::kMessage) == expected; }, 6000))
            << qPrintable(panes.text(StatusPanes::kMessage));
        EXPECT_EQ(m_doc->link()->recordsReceived(), 0);
        // A prompt of a toolbar button does not replace the warning.
        QStatusTipEvent tip(QStringLiteral("Open a file"));
        // A status tip sent to the frame must leave the status bar's temporary message empty, so
        // the warning in the panes stays visible.
        QApplication::sendEvent(m_frame, &tip);
        EXPECT_TRUE(m_frame->statusBar()->currentMessage().isEmpty());
    }
    {
        HeadSimulator head;
        ASSERT_TRUE(head.start({QStringLiteral("--silence-after"), QStringLiteral("10")}));
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
        ASSERT_TRUE(m_frame->runCommand(cmd::ConnectSonarHead));
        SonarLink* link = m_doc->link();
        // At least three records must arrive before the ping-rate pane can show a rate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() >= 3; }, 5000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return panes.text(StatusPanes::kPingRate).endsWith(" pings/s"); }, 3000));
        m_prompter.saveAnswers.push_back(g_folder + QStringLiteral("/silent.vqk"));
        ASSERT_TRUE(m_frame->runCommand(cmd::RecordStartStop));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return panes.text(StatusPanes::kMessage)
                    .startsWith(QStringLiteral("Recording \u2014 no data for "));
            },
            6000))
            << qPrintable(panes.text(StatusPanes::kMessage));
        // Once the data stops during recording, the panes raise the alarm and clear the ping rate.
        EXPECT_TRUE(panes.alarm());
        EXPECT_TRUE(panes.text(StatusPanes::kPingRate).isEmpty());
        // Recording is stopped before the simulator is destroyed at the end of the block.
        ASSERT_TRUE(m_frame->runCommand(cmd::RecordStartStop));
    }
    qunsetenv("VELQUIN_HEAD_PORT");
}

// The window title after every step that sets one, as the operator sees it change: live
// connect, record start and stop, a refused record, the watchdog's reconnect, playback, copy
// start and stop, a refused copy and the way back to real time.
TEST_F(OperatorFlow, TitleFollowsEveryStepWithTheExactTexts)
{
    // Saved here and put back at the end, so later tests see the variable as it was.
    const QByteArray noHeadPort = qgetenv("VELQUIN_HEAD_PORT");
    // Held by a pointer so the reconnect step can destroy the head partway through the test.
    auto head = std::make_unique<HeadSimulator>();
    ASSERT_TRUE(head->start());
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head->port()));
    SonarLink* link = m_doc->link();
    const QString survey = writeSurveyFile(g_folder, 20);
    const QString live = g_folder + QStringLiteral("/titled.vqk");
    const QString copy = g_folder + QStringLiteral("/titled-copy.vqk");
    const QString fullLive = g_folder + QStringLiteral("/titled-full.vqk");
    const QString fullCopy = g_folder + QStringLiteral("/titled-full-copy.vqk");
    // The same command starts or stops recording; the queued path is used only when it starts.
    const auto record = [&](const QString& path) {
        m_prompter.saveAnswers.push_back(path);
        m_frame->runCommand(cmd::RecordStartStop);
    };
    // Under a file size limit that no whole record fits, as on a full disk.
    const auto recordRefused = [&](const QString& path, bool playing) {
        ScopedFileSizeLimit limit(100);
        record(path);
        // While playing back, one step drives the refused write; live, the next arriving record
        // does, so the test waits up to 5 s.
        if (playing)
            m_doc->playbackStep();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return !m_doc->recording(); }, 5000));
    };
    const QString realTime = QStringLiteral("Velquin - Real Time");
    // Differs from realTime only by a trailing space, and the exact text is under test.
    const QString stopped = QStringLiteral("Velquin - Real Time ");
    const QString playback = QStringLiteral("Velquin - Playback File [") + survey + QStringLiteral("] ");
    const auto recordTitle = [](const QString& path) {
        return QStringLiteral("Velquin - Record to File [") + path + QStringLiteral("] ");
    };
    const auto copyTitle = [](const QString& path) {
        return QStringLiteral("Velquin - Copy to File [") + path + QStringLiteral("] ");
    };

    struct Step {
        const char* name;
        std::function<void()> act;
        QStringList titles; // each change of the title, in order; none: it stays as it was
    };
    // The steps run in order, and each relies on the state the one before it left behind.
    const Step steps[] = {
        {"connect",
         [&] {
             m_frame->runCommand(cmd::ConnectSonarHead);
             EXPECT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 5; }, 5000));
         },
         {realTime}},
        {"record start", [&] { record(live); }, {recordTitle(live)}},
        {"record stop", [&] { m_frame->runCommand(cmd::RecordStartStop); }, {stopped}},
        {"record refused by the disk",
         [&] { recordRefused(fullLive, false); },
         {recordTitle(fullLive), stopped}},
        {"record start again, replacing the file",
         [&] {
             // live already exists from the first recording, so the replace question is answered
             // Yes.
             m_prompter.yesNoAnswers.push_back(true);
             record(live);
         },
         {recordTitle(live)}},
        // The head goes away: the watchdog connects afresh, and the title keeps naming the
        // recording, which goes on.
        {"watchdog reconnect while recording",
         [&] {
             int attempts = 0;
             // Counts the link's moves to Connecting; it is disconnected before attempts goes out
             // of scope, because the lambda holds it by reference.
             const QMetaObject::Connection counting =
                 QObject::connect(link, &SonarLink::linkStateChanged, [&attempts](LinkState state) {
                     attempts += state == LinkState::Connecting ? 1 : 0;
                 });
             // Destroying the simulator takes the head away, and the link's watchdog starts
             // connecting again.
             head.reset();
             EXPECT_TRUE(QTest::qWaitFor([&] { return attempts > 0; }, 5000));
             QObject::disconnect(counting);
             EXPECT_TRUE(m_doc->recording());
         },
         {}},
        {"playback while recording",
         [&] {
             m_prompter.openAnswers.push_back(survey);
             m_prompter.yesNoAnswers.push_back(true); // stop recording and play
             m_frame->runCommand(cmd::OpenPlayback);
             // The question asked before playback could stop the recording.
             EXPECT_TRUE(m_prompter.questions.last().startsWith(QStringLiteral("Stop recording to ")));
         },
         {stopped, playback}},
        {"copy start", [&] { record(copy); }, {copyTitle(copy)}},
        {"copy stop", [&] { m_frame->runCommand(cmd::RecordStartStop); }, {playback}},
        {"copy refused by the disk", [&] { recordRefused(fullCopy, true); }, {copyTitle(fullCopy), playback}},
        {"back to real time", [&] { m_frame->runCommand(cmd::ConnectSonarHead); }, {realTime}},
    };

    // Records every title change; it is cleared before each step so it holds only that step's
    // changes.
    QSignalSpy changes(m_frame, &QWidget::windowTitleChanged);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString before = m_frame->windowTitle();
        changes.clear();
        step.act();
        // A late or missing change shows in the comparison below.
        (void)QTest::qWaitFor([&] { return changes.size() >= std::max<qsizetype>(step.titles.size(), 1); },
                              step.titles.isEmpty() ? 1500 : 5000);
        QStringList seen;
        for (const QList<QVariant>& change : changes)
            seen << change.at(0).toString();
        EXPECT_EQ(utf8(seen), utf8(step.titles));
        // The final title is the last expected one, or the title from before the step when no
        // change is expected.
        EXPECT_EQ(m_frame->windowTitle().toStdString(),
                  (step.titles.isEmpty() ? before : step.titles.last()).toStdString());
    }
    // The two refused writes, each told once.
    (void)QTest::qWaitFor([&] { return m_prompter.messages.size() >= 2; }, 5000);
    ASSERT_EQ(m_prompter.messages.size(), 2) << m_prompter.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(m_prompter.messages.at(0).startsWith(QStringLiteral("Can't write to ") + fullLive + ':'));
    EXPECT_TRUE(m_prompter.messages.at(1).startsWith(QStringLiteral("Can't write to ") + fullCopy + ':'));
    qputenv("VELQUIN_HEAD_PORT", noHeadPort);
}

#ifdef VELQUIN_CHECK_PROMPTS
TEST(PromptCheck, ARealDialogUnderTheImageLockAborts)
{
    // The "threadsafe" style runs the death test in a freshly started copy of the test binary
    // instead of forking this process, which has other threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The mutex the ImageLock holds while the prompt is attempted.
    std::mutex image;
    EXPECT_DEATH(
        {
            QtUiPrompter prompter(nullptr);
            ImageLock lock(image);
            prompter.message(QStringLiteral("never shown"), UiPrompter::Icon::Warning);
        },
        "operator prompt inside");
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Runs every test above, with g_folder as the folder the tests write into.
    return runShellTests(argc, argv, &g_folder);
}
