// Operator flows that end in a message: the message waits until the step that raised it has
// returned, and writes the system refuses are reported once, with the file and the reason.
#include "fake_prompter.h"
#include "running_app.h"
#include "file_size_limit.h"
#include "test_environment.h"

#include "link/io/sonar_link.h"
#include "shell/command_ids.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString g_folder;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OperatorFlow : public RunningAppTest {
protected:
    void SetUp() override { startApp(QSize(900, 600)); }
    void TearDown() override
    {
        app.reset();
        EXPECT_EQ(prompter.promptsInZone, 0) << "a dialog would have run inside a step, callback or paint";
    }
    // Plays the file into its XYZ file at the given speed (ms per record).
    void convert(const QString& source, int speed)
    {
        doc->settings().playbackSpeed = speed;
        prompter.openAnswers.push_back(source);
        ASSERT_TRUE(frame->runCommand(cmd::ConvertToXyz));
        ASSERT_TRUE(doc->xyzConverting());
    }
    bool waitForMessage(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return !prompter.messages.isEmpty(); }, ms);
    }
};

TEST_F(OperatorFlow, ConversionCompleteShowsAfterTheStepWithFlagFileAndTimerDone)
{
    const QString source = writeSurveyFile(g_folder, 20);
    const QString xyz = source.left(source.size() - 3) + QStringLiteral("xyz");
    bool converting = true, timerActive = true;
    QByteArray onDisk;
    prompter.onMessage = [&](const QString&) {
        converting = doc->xyzConverting();
        timerActive = frame->playbackTimer().isActive();
        onDisk = readAll(xyz);
    };
    convert(source, 1);
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Conversion Complete!")});
    EXPECT_FALSE(converting);
    EXPECT_FALSE(timerActive);
    EXPECT_EQ(onDisk.count("\r\n"), 20);
}

TEST_F(OperatorFlow, XyzFileAtTheSizeLimitEndsTheConversionWithOneMessageAndKeepsTheOldFile)
{
    const QString source = writeSurveyFile(g_folder, 200);
    const QString xyz = source.left(source.size() - 3) + QStringLiteral("xyz");
    {
        QFile old(xyz);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an earlier conversion\r\n");
    }
    {
        ScopedFileSizeLimit limit(2000);
        convert(source, 0);
        ASSERT_TRUE(waitForMessage());
    }
    QTest::qWait(100);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().contains(xyz)) << prompter.messages.first().toStdString();
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("File too large")));
    EXPECT_FALSE(doc->xyzConverting());
    // Half a conversion never replaces a whole file.
    EXPECT_EQ(readAll(xyz), QByteArray("an earlier conversion\r\n"));
}

TEST_F(OperatorFlow, CopyToAFullDiskStopsTheCopyAndPlaybackCarriesOn)
{
    prompter.openAnswers.push_back(writeSurveyFile(g_folder, 20));
    ASSERT_TRUE(frame->runCommand(cmd::OpenPlayback));
    const QString title = frame->windowTitle();
    prompter.saveAnswers.push_back(QStringLiteral("/dev/full"));
    ASSERT_TRUE(frame->runCommand(cmd::RecordStartStop));
    ASSERT_TRUE(doc->recording());
    doc->playbackStep();
    EXPECT_FALSE(doc->recording());
    EXPECT_EQ(frame->windowTitle(), title);
    ASSERT_TRUE(waitForMessage());
    QTest::qWait(100);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("/dev/full")));
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(doc->playback());
}

TEST_F(OperatorFlow, LiveRecordingAtTheSizeLimitStopsAtAWholeRecordAndTheLinkCarriesOn)
{
    HeadSimulator head;
    ASSERT_TRUE(head.start());
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port()));
    ASSERT_TRUE(frame->runCommand(cmd::ConnectSonarHead));
    SonarLink* link = doc->link();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > 5; }, 5000));
    const QString path = g_folder + QStringLiteral("/limited.vqk");
    {
        // Ten records and a part of the eleventh fit.
        ScopedFileSizeLimit limit(10 * 512 + 100);
        prompter.saveAnswers.push_back(path);
        ASSERT_TRUE(frame->runCommand(cmd::RecordStartStop));
        ASSERT_TRUE(waitForMessage());
    }
    EXPECT_FALSE(doc->recording());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Velquin - Real Time "));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().contains(path));
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("File too large")));
    const QByteArray file = readAll(path);
    EXPECT_EQ(file.size(), 10 * 512);
    for (int i = 0; i < file.size() / 512; ++i)
        EXPECT_EQ(file.mid(i * 512, 3), QByteArray("VQK")) << i;
    const long long received = link->recordsReceived();
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->recordsReceived() > received + 20; }, 5000));
    qunsetenv("VELQUIN_HEAD_PORT");
}

#ifdef VELQUIN_CHECK_PROMPTS
TEST(PromptCheck, ARealDialogUnderTheImageLockAborts)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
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
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    g_folder = prepareTestEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
