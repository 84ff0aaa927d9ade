/*
 * Tests drive SurveyController together with a real SonarLink built from the shared fixture
 * objects, with no window. The survey file comes from the head simulator, written into each test's
 * temporary folder the first time it is asked for and reused after that. Each fixture builds the
 * link first and then the controller on top of it. It records every conversionFinished in ends.
 * TearDown destroys the controller before it shuts the link down, because the controller holds a
 * reference to the link.
 */
#include "link_test_support.h"
#include "runtime/live/sonar_link.h"
#include "runtime/survey/survey_controller.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <random>
#include <vector>

namespace {

// The simulator writes 512-byte records, so the survey file is 40 × 512 = 20480 bytes; the tests
// below assert that size.
constexpr int kSurveyRecords = 40;

// A survey of kSurveyRecords records written by the head simulator, once per run.
QByteArray readAll(const QString& path)
{
    // An unreadable file gives an empty array, so the size assertions that follow fail rather than
    // index past the end.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The simulator runs only when the folder has no survey yet, so later calls in the same test reuse
// the file.
QString surveyFile(const QString& folder)
{
    const QString path = folder + QStringLiteral("/survey.vqk");
    if (!QFile::exists(path)) {
        const pid_t sim =
            startProgram({QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"), QStringLiteral("--write-vqk"), path,
                          QStringLiteral("--records"), QString::number(kSurveyRecords)});
        // The simulator gets 30 s; if it is still running it is killed and reaped for up to 2 s.
        // When startProgram gives no positive id the path is still returned, and the size or open
        // assertions on it fail.
        if (sim > 0 && !waitForChild(sim, 30000)) {
            ::kill(sim, SIGKILL);
            waitForChild(sim, 2000);
        }
    }
    return path;
}

// The controller with a real link, driven without a window.
struct SurveyControllerTest : ::testing::Test {
    // One folder per test, removed with the fixture, so every test starts without a survey file.
    QTemporaryDir folder;
    LinkFixtureObjects objects;
    std::unique_ptr<SonarLink> link;
    std::unique_ptr<SurveyController> survey;
    // The controller keeps a reference to this angle and sets it from each played record.
    int shownTrainAngle = 0;
    // One entry per conversionFinished; the connection is direct, so entries appear during the
    // step that emits them.
    std::vector<SurveyController::ConversionEnd> ends;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours,
                                           objects.outputs, objects.hold);
        survey = std::make_unique<SurveyController>(objects.settings, objects.command, objects.image,
                                                    objects.colours, *link, objects.outputs, objects.hold,
                                                    shownTrainAngle);
        QObject::connect(survey.get(), &SurveyController::conversionFinished,
                         [this](const SurveyController::ConversionEnd& end) { ends.push_back(end); });
    }
    void TearDown() override
    {
        // The controller goes first because it holds a reference to the link; the link is shut
        // down only after that.
        survey.reset();
        link->shutdown();
        link.reset();
    }
    QString openSurvey()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        const QString path = surveyFile(folder.path());
        EXPECT_EQ(survey->openPlayback(path), SurveyController::OpenResult::Opened);
        return path;
    }
};

TEST_F(SurveyControllerTest, OpenReportsWhyAFileIsNotPlayed)
{
    QFile shortFile(folder.filePath(QStringLiteral("short.vqk")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // 99 bytes, one short of kMinimumPlaybackBytes, so the open must give NoData rather than
    // NoRecords.
    shortFile.write(QByteArray(SurveyController::kMinimumPlaybackBytes - 1, 'Y'));
    shortFile.close();
    // 200 KB of seeded noise under the right name.
    std::mt19937 noise(23);
    QByteArray randomBytes(200 * 1024, '\0');
    for (char& c : randomBytes)
        c = static_cast<char>(noise() & 0xFF);
    const QString random = folder.filePath(QStringLiteral("random.vqk"));
    ASSERT_TRUE(writeFile(random, randomBytes));
    // Whole records, but not one return header the head would send.
    QByteArray headerless = readAll(surveyFile(folder.path()));
    // 40 whole records of 512 bytes; the next loop changes one byte at offset 228 of each record,
    // so every record keeps its length but no record is one the player accepts.
    ASSERT_EQ(headerless.size(), kSurveyRecords * 512);
    for (int at = 0; at < headerless.size(); at += 512)
        headerless[at + 228] = 'X';
    const QString noHeaders = folder.filePath(QStringLiteral("noheaders.vqk"));
    ASSERT_TRUE(writeFile(noHeaders, headerless));
    const struct {
        QString path;
        SurveyController::OpenResult result;
    } cases[] = {
        {folder.filePath(QStringLiteral("notes.txt")), SurveyController::OpenResult::WrongFileType},
        {folder.filePath(QStringLiteral("missing.vqk")), SurveyController::OpenResult::CannotOpen},
        {shortFile.fileName(), SurveyController::OpenResult::NoData},
        {random, SurveyController::OpenResult::NoRecords},
        {noHeaders, SurveyController::OpenResult::NoRecords},
    };
    // Each refused open must leave playback off, matching the header's rule that any result other
    // than Opened changes nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(survey->openPlayback(c.path), c.result) << c.path.toStdString();
        EXPECT_FALSE(survey->playback());
    }
    // After five refusals the real survey still opens, which puts the link into playback too; the
    // XYZ name is taken from the played file's base name.
    const QString path = openSurvey();
    EXPECT_TRUE(survey->playback());
    EXPECT_TRUE(link->playback());
    EXPECT_TRUE(survey->playsFile(path));
    EXPECT_TRUE(survey->xyzPath().endsWith(QStringLiteral("survey.xyz"), Qt::CaseInsensitive))
        << survey->xyzPath().toStdString();
}

// The conversion ends once, at the end of the file, with every line on disk, and the timer
// stays stopped until the operator acts.
TEST_F(SurveyControllerTest, ConversionRunsToTheEndOfTheFileAndReportsOnce)
{
    // 5 ms per step, so the timer is wanted once the file opens.
    objects.settings.playbackSpeed = 5;
    openSurvey();
    ASSERT_EQ(survey->startConversion(), SurveyController::ConversionStart::Started);
    EXPECT_TRUE(survey->converting());
    // Up to 120 steps, three passes of 40 records, which leaves room for the end-of-file wrap; the
    // loop stops at the first end, so exactly one entry shows the conversion reported once.
    for (int i = 0; i < 3 * kSurveyRecords && ends.empty(); ++i)
        survey->step();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].hadFile);
    EXPECT_TRUE(ends[0].written) << ends[0].reason.toStdString();
    EXPECT_FALSE(survey->converting());
    // After a conversion the timer stays stopped until resumeTimer is called, even though playback
    // goes on.
    EXPECT_FALSE(survey->timerWanted());
    QFile xyz(survey->xyzPath());
    ASSERT_TRUE(xyz.open(QIODevice::ReadOnly));
    // At least 21 of the 40 records must have produced an XYZ line.
    EXPECT_GT(xyz.readAll().count('\n'), kSurveyRecords / 2);
    survey->resumeTimer();
    EXPECT_TRUE(survey->timerWanted());
}

// Copy to File writes each painted record whole while the playback goes on.
TEST_F(SurveyControllerTest, CopyToFileWritesWholeRecords)
{
    openSurvey();
    const QString copy = folder.filePath(QStringLiteral("copy.vqk"));
    ASSERT_TRUE(survey->startRecording(copy)) << survey->recordError().toStdString();
    // Twenty steps, half the file, so the copy ends in the middle of the survey.
    for (int i = 0; i < kSurveyRecords / 2; ++i)
        survey->step();
    const std::uint64_t bytes = survey->recordedBytes();
    survey->stopRecording();
    EXPECT_FALSE(survey->recording());
    EXPECT_GT(bytes, 0u);
    // Compared after stopRecording, so every counted byte must be on disk, and the count must be a
    // whole number of 512-byte records.
    EXPECT_EQ(static_cast<std::uint64_t>(QFile(copy).size()), bytes);
    EXPECT_EQ(bytes % 512u, 0u);
}

// Damage between the records costs only the damaged bytes: one pass paints every whole record.
TEST_F(SurveyControllerTest, DamagedStretchesAreSkippedAndTheRecordsBetweenThemPlay)
{
    const QByteArray records = readAll(surveyFile(folder.path()));
    ASSERT_EQ(records.size(), kSurveyRecords * 512);
    // 300 filler bytes before each record make each stretch of damage shorter than a record. The
    // file grows to 40 × 812 = 32480 bytes.
    const QByteArray junk(300, '\x5A');
    QByteArray damaged;
    for (int at = 0; at < records.size(); at += 512)
        damaged += junk + records.mid(at, 512);
    const QString path = folder.filePath(QStringLiteral("damaged.vqk"));
    ASSERT_TRUE(writeFile(path, damaged));
    ASSERT_EQ(survey->openPlayback(path), SurveyController::OpenResult::Opened);
    const QString copy = folder.filePath(QStringLiteral("played.vqk"));
    ASSERT_TRUE(survey->startRecording(copy));
    // One step per damaged stretch and one per record: exactly one pass.
    for (int i = 0; i < 2 * kSurveyRecords; ++i)
        survey->step();
    survey->stopRecording();
    // Exactly 20480 bytes: every record was painted once, none twice, and no filler reached the
    // copy.
    EXPECT_EQ(QFile(copy).size(), kSurveyRecords * 512);
}

TEST_F(SurveyControllerTest, HeldPlaybackDoesNotStep)
{
    openSurvey();
    int steps = 0;
    QObject::connect(survey.get(), &SurveyController::stepped, [&steps](int) { ++steps; });
    // Holding goes through the link; while held, step emits nothing and the timer is not wanted.
    link->toggleHold();
    survey->step();
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(survey->timerWanted());
    // A second toggle releases the hold, and the very next step counts.
    link->toggleHold();
    survey->step();
    EXPECT_EQ(steps, 1);
}

} // namespace

// The application object is created before any test so the Qt objects in the fixtures have one;
// InitGoogleTest takes gtest's own flags out of argc and argv.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
