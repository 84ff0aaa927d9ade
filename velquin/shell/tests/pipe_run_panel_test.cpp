#include "running_app.h"
#include "test_environment.h"
#include "truth_survey.h"

#include "display/deviation_colours.h"
#include "document/ini_file.h"
#include "report/pipe_report.h"
#include "runtime/survey/survey_controller.h"
#include "shell/command_ids.h"
#include "shell/pipe_run_panel.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString g_folder;

// A 1 m pipe with a 60 mm dent over 40 degrees at 2 o'clock along the whole run.
constexpr double kDentMm = 60;
constexpr int kDentRow = 20;  // 2:00 in tenths of an hour from the crown
constexpr int kCleanRow = 80; // 8:00, opposite

QString dentedSurvey()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    truth::Pipe pipe;
    pipe.dents.push_back({kDentMm / 1000, 2.0, 40});
    truth::Plan plan;
    plan.turns = 10;
    plan.stepDeg = 1.2;
    QString error;
    const QString name = g_folder + QStringLiteral("/dent.vqk");
    if (truth::writeSurvey(name, pipe, plan, &error))
        path = name;
    return path;
}

class PipeRunPanelTest : public RunningAppTest {
protected:
    void SetUp() override
    {
        startApp(QSize(1400, 800));
        m_doc->settings().playbackSpeed = 0;
        m_doc->settings().circleDiameter = 1.0;
        m_doc->settings().pipeShape = 0;
        if (!m_doc->settings().displayPipeShape)
            m_frame->runCommand(cmd::DisplayOverlay);
        // The settings file lives on from test to test.
        if (!m_doc->showPipeRun())
            m_frame->runCommand(cmd::ShowPipeRun);
        m_panel = m_frame->pipeRunPanel();
    }
    void TearDown() override
    {
        m_app.reset();
        EXPECT_EQ(m_prompter.promptsInZone, 0) << "a dialog would have run inside a step, callback or paint";
    }

    // Opens the dented survey and plays it once through, letting queued sections arrive.
    void playDentedSurvey()
    {
        const QString survey = dentedSurvey();
        ASSERT_FALSE(survey.isEmpty());
        m_prompter.openAnswers.push_back(survey);
        m_frame->runCommand(cmd::OpenPlayback);
        ASSERT_TRUE(m_doc->playback());
        QApplication::processEvents();
        truth::Plan plan;
        plan.turns = 10;
        plan.stepDeg = 1.2;
        m_records = truth::recordCount(plan);
        for (int i = 0; i < m_records - 1; ++i) {
            m_doc->playbackStep();
            if (i % 64 == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
    }

    PipeRunPanel* m_panel = nullptr;
    int m_records = 0;
};

TEST_F(PipeRunPanelTest, CommandShowsTheDockAndKeepsItInTheSettingsFile)
{
    ASSERT_NE(m_panel, nullptr);
    EXPECT_TRUE(m_frame->pipeRunDock()->isVisible());
    m_frame->refreshActions();
    EXPECT_TRUE(m_frame->action(cmd::ShowPipeRun)->isChecked());
    EXPECT_EQ(m_frame->action(cmd::ShowPipeRun)->shortcut(), QKeySequence(Qt::Key_F7));
    IniFile ini;
    const QString path = QString::fromLocal8Bit(qgetenv("VELQUIN_INI"));
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.readInt(QStringLiteral("Pipe Run"), QStringLiteral("Show Pipe Run"), 0), 1);

    // Without the pipe shape there is nothing to measure against.
    m_frame->runCommand(cmd::DisplayOverlay);
    QApplication::processEvents();
    EXPECT_TRUE(m_panel->note()->isVisible());
    EXPECT_FALSE(m_panel->chart()->isVisible());
    EXPECT_EQ(m_panel->note()->text(),
              QStringLiteral("Set the pipe shape (Pipe Shape menu) to see deviations"));
    m_frame->runCommand(cmd::DisplayOverlay);
    QApplication::processEvents();
    EXPECT_FALSE(m_panel->note()->isVisible());

    QTest::keyClick(m_frame, Qt::Key_F7);
    EXPECT_FALSE(m_frame->pipeRunDock()->isVisible());
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.readInt(QStringLiteral("Pipe Run"), QStringLiteral("Show Pipe Run"), 1), 0);
    // The rest of the settings file is still there.
    EXPECT_TRUE(ini.contains(QStringLiteral("System Settings"), QStringLiteral("IP Address")));
}

TEST_F(PipeRunPanelTest, PlaybackOfADentedSurveyMapsTheDentAndSeeksToASection)
{
    ASSERT_NO_FATAL_FAILURE(playDentedSurvey());
    const PipeRunMap& map = m_panel->map();
    // Ten turns: the leading partial turn (the profile lags two records) is no section.
    ASSERT_GE(map.size(), 8);
    ASSERT_LE(map.size(), 10);
    for (int i = 0; i < map.size(); ++i) {
        const RunColumn& c = map.column(i);
        ASSERT_TRUE(c.chainage.has_value());
        EXPECT_GE(c.seekOffset, 0);
        if (i > 0) {
            EXPECT_GT(*c.chainage, *map.column(i - 1).chainage);
        }
        ASSERT_TRUE(c.figures.maxDeformationMm.has_value()) << i;
        EXPECT_NEAR(std::fabs(*c.figures.maxDeformationMm), kDentMm, 8) << i;
        EXPECT_NEAR(c.figures.deformationClock.value_or(0), 2.0, 0.5) << i;
        EXPECT_LT(c.deviationMm[kDentRow], -kDentMm / 2) << i;
        EXPECT_LT(std::fabs(c.deviationMm[kCleanRow]), 8.0f) << i;
    }

    // One dent along the whole run, listed as the operator reads it.
    QListWidget* list = m_panel->observationList();
    ASSERT_EQ(list->count(), 1);
    const QString line = list->item(0)->text();
    const QRegularExpression form(
        QStringLiteral("^10\\.\\d m, (1:[345]\\d|2:[0-2]\\d), dent (5[2-9]|6[0-8]) mm over \\d+\u00b0$"));
    EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();

    // The file wraps: the same sections are not added twice.
    const int before = map.size();
    for (int i = 0; i < m_records / 2; ++i)
        m_doc->playbackStep();
    QApplication::processEvents();
    EXPECT_EQ(map.size(), before);
    EXPECT_EQ(list->count(), 1);

    // A hover names the place, the clock and the departure.
    const int k = 2;
    const QString hover = m_panel->chart()->hoverText(m_panel->chart()->cellCentre(k, kDentRow));
    EXPECT_TRUE(
        hover.startsWith(QString::number(*map.column(k).chainage, 'f', 3) + QStringLiteral(" m, 2:00, -")))
        << hover.toStdString();
    EXPECT_TRUE(hover.contains(QStringLiteral("Mean: "))) << hover.toStdString();

    // A click plays from that section's first record, and the marker follows.
    PipeRunFeed& feed = m_doc->survey()->pipeRunFeed();
    QSignalSpy played(&feed, &PipeRunFeed::playedOffset);
    QTest::mouseClick(m_panel->chart(), Qt::LeftButton, {}, m_panel->chart()->cellCentre(k, kDentRow));
    m_doc->playbackStep();
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played.at(0).at(0).toLongLong(), map.column(k).seekOffset);
    EXPECT_EQ(m_panel->chart()->marker(), k);

    // A double click on the observation plays from its first section.
    played.clear();
    QListWidgetItem* item = list->item(0);
    const QRect itemRect = list->visualItemRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
    m_doc->playbackStep();
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played.at(0).at(0).toLongLong(), map.column(0).seekOffset);
}

// Hidden half-way, the panel keeps its run and goes on measuring; each section is named by its
// first record's number in the file, as velquin-report names it.
TEST_F(PipeRunPanelTest, RunIsKeptWhileHiddenAndNamesTheFilesRecords)
{
    const QString survey = dentedSurvey();
    ASSERT_FALSE(survey.isEmpty());
    // Played once before, so a count since start-up would differ from the file's numbers.
    m_prompter.openAnswers.push_back(survey);
    m_frame->runCommand(cmd::OpenPlayback);
    ASSERT_TRUE(m_doc->playback());
    truth::Plan plan;
    plan.turns = 10;
    plan.stepDeg = 1.2;
    const int records = truth::recordCount(plan);
    for (int i = 0; i < records / 3; ++i)
        m_doc->playbackStep();
    m_prompter.openAnswers.push_back(survey);
    m_frame->runCommand(cmd::OpenPlayback);
    QApplication::processEvents();
    const PipeRunMap& map = m_panel->map();
    ASSERT_EQ(map.size(), 0);

    for (int i = 0; i < records - 1; ++i) {
        if (i == records / 2) {
            QApplication::processEvents();
            ASSERT_GE(map.size(), 3);
            m_frame->runCommand(cmd::ShowPipeRun);
            ASSERT_FALSE(m_frame->pipeRunDock()->isVisible());
        }
        m_doc->playbackStep();
        if (i % 64 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    m_frame->runCommand(cmd::ShowPipeRun);
    ASSERT_TRUE(m_frame->pipeRunDock()->isVisible());
    QApplication::processEvents();

    PipeReportRequest request;
    request.input = survey;
    request.outDir = g_folder + QStringLiteral("/kept-report");
    request.settings = m_doc->settings();
    const PipeReport report = runPipeReport(request);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    ASSERT_GE(map.size(), int(report.sections.size()) - 1);
    ASSERT_LE(map.size(), int(report.sections.size()));
    for (int i = 0; i < map.size(); ++i)
        EXPECT_EQ(map.column(i).firstRecord, report.sections.at(std::size_t(i)).firstRecord) << i;
}

// Sections reach the panel only from the event loop, after the step that measured them.
TEST_F(PipeRunPanelTest, SectionsArriveAfterTheStepNotInsideIt)
{
    const QString survey = dentedSurvey();
    ASSERT_FALSE(survey.isEmpty());
    m_prompter.openAnswers.push_back(survey);
    m_frame->runCommand(cmd::OpenPlayback);
    QApplication::processEvents();
    QSignalSpy measured(&m_doc->survey()->pipeRunFeed(), &PipeRunFeed::sectionMeasured);
    for (int i = 0; i < 3000 && measured.isEmpty(); ++i)
        m_doc->playbackStep();
    ASSERT_EQ(measured.count(), 1);
    EXPECT_EQ(m_panel->map().size(), 0);
    QApplication::processEvents();
    EXPECT_EQ(m_panel->map().size(), 1);
}

// What the operator sees: the dent at 2 o'clock in the inward colour, the far wall near white.
TEST_F(PipeRunPanelTest, ScreenshotShowsTheDentAtItsClockPosition)
{
    ASSERT_NO_FATAL_FAILURE(playDentedSurvey());
    const PipeRunMap& map = m_panel->map();
    ASSERT_GE(map.size(), 3);
    const QImage shot = m_panel->chart()->grab().toImage();
    const QString saved = g_folder + QStringLiteral("/pipe_run_panel.png");
    shot.save(saved);
    // The observation's marker sits on its first section; the position marker on a column's middle.
    const int marked = map.indexOfNumber(map.observations().at(0).firstSection);
    const QPoint leftEdge(m_panel->chart()->columnWidth() / 2, 0);
    int checked = 0;
    for (int k = 0; k < map.size(); ++k) {
        if (std::abs(k - marked) <= 3)
            continue;
        ++checked;
        const QColor dent = shot.pixelColor(m_panel->chart()->cellCentre(k, kDentRow) - leftEdge);
        const QColor clean = shot.pixelColor(m_panel->chart()->cellCentre(k, kCleanRow) - leftEdge);
        EXPECT_EQ(dent.rgb(),
                  deviation_colours::colourOf(map.column(k).deviationMm[kDentRow], map.fullScaleMm()))
            << k;
        // Inward is red: far more red than blue at the dent; the clean wall stays near white.
        EXPECT_GT(dent.red(), 150) << k;
        EXPECT_LT(dent.blue(), 110) << k;
        EXPECT_GT(clean.red(), 200) << k;
        EXPECT_GT(clean.green(), 200) << k;
        EXPECT_GT(clean.blue(), 200) << k;
    }
    EXPECT_GE(checked, 4);
}

TEST(DeviationColours, InwardAndOutwardDivergeFromANearWhiteNominal)
{
    using namespace deviation_colours;
    const QColor nominal = QColor::fromRgb(colourOf(0));
    EXPECT_GT(nominal.lightness(), 230);
    const QColor in = QColor::fromRgb(colourOf(-50));
    const QColor out = QColor::fromRgb(colourOf(50));
    EXPECT_GT(in.red(), in.blue() + 80);
    EXPECT_GT(out.blue(), out.red() + 80);
    // Deeper is darker, and the scale saturates.
    EXPECT_LT(QColor::fromRgb(colourOf(-40)).lightness(), QColor::fromRgb(colourOf(-10)).lightness());
    EXPECT_EQ(colourOf(-500), colourOf(-50));
    EXPECT_EQ(colourOf(std::nan("")), kNoWall);
    for (double mm = -60; mm <= 60; mm += 1) {
        EXPECT_NE(colourOf(mm), kNoWall);
        EXPECT_NE(colourOf(mm), kSediment);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runShellTests(argc, argv, &g_folder);
}
