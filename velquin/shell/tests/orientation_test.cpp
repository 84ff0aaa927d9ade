// One orientation from the head to the report: a dent the simulator puts at a clock position is
// seen there live, stays there while recording, and velquin-report finds it there in the file.

#include "running_app.h"
#include "test_environment.h"

#include "runtime/survey/survey_controller.h"
#include "shell/command_ids.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString g_folder;

// Hours between two clock positions, the short way round.
double clockApart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 12.0);
    return std::min(d, 12.0 - d);
}

struct Mounting {
    const char* name;
    const char* iniKeys;   // the settings file's own keys; none for the defaults
    QStringList simulator; // how the simulated head is mounted
    int sonarUpDown;       // the angle sense the settings must hold throughout
};

class Orientation : public RunningAppTest, public testing::WithParamInterface<Mounting> {
protected:
    void TearDown() override { m_app.reset(); }
};

TEST_P(Orientation, DentStaysAtTheSimulatorsClockLiveRecordedAndReported)
{
    const Mounting& m = GetParam();
    const double dentClock = 2.0;
    QFile ini(QString::fromLocal8Bit(qgetenv("VELQUIN_INI")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QByteArray("[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\n"
                         "DisplayPipeShape=1\n[Pipe Figures]\nShow Pipe Figures=1\n[Sonar Settings]\n") +
              m.iniKeys);
    ini.close();

    HeadSimulator head;
    // Answered at once: three turns at a head's pace would hold the test for half a minute a case.
    ASSERT_TRUE(
        head.start(QStringList{QStringLiteral("--delay-ms"), QStringLiteral("0"), QStringLiteral("--dent"),
                               QStringLiteral("0.08"), QString::number(dentClock), QStringLiteral("50")} +
                   m.simulator));
    HeadPort port(head.port());
    startApp();
    EXPECT_EQ(m_doc->settings().sonarUpDown, m.sonarUpDown) << "as loaded";
    m_frame->runCommand(cmd::ConnectSonarHead);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_doc->connected(); }, 5000));

    const QString path = g_folder + QStringLiteral("/%1.vqk").arg(QLatin1String(m.name));
    QFile::remove(path);
    m_prompter.saveAnswers.push_back(path);
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_TRUE(m_doc->recording());
    // Three turns of the head at 400 pings a turn, and a little.
    constexpr int kRecords = 1300;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(path).size() >= kRecords * 512; }, 60000));
    m_frame->runCommand(cmd::RecordStartStop);
    ASSERT_FALSE(m_doc->recording());
    EXPECT_EQ(m_doc->settings().sonarUpDown, m.sonarUpDown) << "after recording";

    const std::optional<SectionFigures>& live = m_doc->survey()->pipeFigures().last();
    ASSERT_TRUE(live.has_value());
    ASSERT_TRUE(live->deformationClock.has_value());
    EXPECT_LT(clockApart(*live->deformationClock, dentClock), 0.5) << "live: " << *live->deformationClock;

    // Every record carries the same angle sense.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (int offset = 0; offset + 512 <= bytes.size(); offset += 512)
        ASSERT_EQ(bytes[offset + 37] & 0x40, m.sonarUpDown ? 0x40 : 0) << "record " << offset / 512;

    const QString out = g_folder + QStringLiteral("/%1-report").arg(QLatin1String(m.name));
    QDir(out).removeRecursively();
    QProcess report;
    report.start(QStringLiteral(TEST_BIN_DIR "/velquin-report"), {path, out});
    ASSERT_TRUE(report.waitForFinished(60000));
    ASSERT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    QFile sections(out + QStringLiteral("/sections.csv"));
    ASSERT_TRUE(sections.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> header = sections.readLine().trimmed().split(',');
    const int clockColumn = int(header.indexOf("deformation_clock"));
    ASSERT_GE(clockColumn, 0);
    int withDent = 0;
    while (!sections.atEnd()) {
        const QList<QByteArray> row = sections.readLine().trimmed().split(',');
        ASSERT_GT(row.size(), clockColumn);
        if (row[clockColumn].isEmpty())
            continue;
        ++withDent;
        EXPECT_LT(clockApart(row[clockColumn].toDouble(), dentClock), 0.5)
            << "section " << row[0].toStdString() << " at " << row[clockColumn].toStdString();
    }
    EXPECT_GE(withDent, 2);
    // A flip part-way would show as sediment or a gap that is not there.
    QFile observations(out + QStringLiteral("/observations.csv"));
    ASSERT_TRUE(observations.open(QIODevice::ReadOnly | QIODevice::Text));
    observations.readLine();
    while (!observations.atEnd()) {
        const QByteArray row = observations.readLine();
        EXPECT_TRUE(row.contains(",deformation_in,")) << row.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mountings, Orientation,
    testing::Values(
        Mounting{"defaults", "", {}, 1},
        Mounting{"aft",
                 "Sonar FWD/AFT=0\nSonar Up/Down=0\n",
                 {QStringLiteral("--mount"), QStringLiteral("aft")},
                 1},
        Mounting{"fwd",
                 "Sonar FWD/AFT=1\nSonar Up/Down=1\n",
                 {QStringLiteral("--mount"), QStringLiteral("fwd")},
                 0},
        Mounting{"aft_zero_down", "Zero Up/Down=1\n", {QStringLiteral("--zero"), QStringLiteral("down")}, 1},
        Mounting{"fwd_zero_down",
                 "Sonar FWD/AFT=1\nZero Up/Down=1\n",
                 {QStringLiteral("--mount"), QStringLiteral("fwd"), QStringLiteral("--zero"),
                  QStringLiteral("down")},
                 0}),
    [](const testing::TestParamInfo<Mounting>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    return runShellTests(argc, argv, &g_folder);
}
