// Surveys written by the real simulator binary, read back through the program's own playback
// decoding and XYZ conversion: dents, bulges and squeezed horse shoes land where the options
// put them, in the program's coordinates (12 o'clock = +y, 3 o'clock = +x).

#include "document/playback_stepper.h"
#include "document/sonar_settings.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"
#include "report/profile_track.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

const QString kSim = QStringLiteral(TEST_BIN_DIR "/sonar-head-sim");
constexpr double kPi = 3.14159265358979323846;
constexpr double kOffsetX = 0.05; // m, head right of the pipe centre
constexpr double kOffsetY = -0.03;

// A profile point about the pipe centre.
struct PipePoint {
    long long record = 0;
    double distance = 0; // m, external distance of the record
    double radius = 0;   // m from the pipe centre
    double clock = 0;    // hours, 0..12
    double x = 0, y = 0; // m, about the pipe centre
};

QStringList quietPipe()
{
    return {QStringLiteral("--noise"),    QStringLiteral("0"),          QStringLiteral("--debris"),
            QStringLiteral("0"),          QStringLiteral("--offset-x"), QString::number(kOffsetX),
            QStringLiteral("--offset-y"), QString::number(kOffsetY),    QStringLiteral("--with-orientation"),
            QStringLiteral("--records"),  QStringLiteral("1200")};
}

// Writes a survey with the simulator and plays it back; the points keyed by record.
std::map<long long, PipePoint> survey(const QString& path, const QStringList& args)
{
    QProcess sim;
    sim.start(kSim, QStringList{QStringLiteral("--write-vqk"), path} + quietPipe() + args);
    if (!sim.waitForFinished(60000) || sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0) {
        ADD_FAILURE() << "sonar-head-sim " << args.join(' ').toStdString() << ": "
                      << sim.readAllStandardError().toStdString();
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    SonarSettings settings;
    SwitchCommand command;
    applyLoadedSettings(settings, command);
    std::map<long long, PipePoint> points;
    ProfileTrack track(settings, command, [&points](const SectionPoint& s) {
        if (!s.hasRange)
            return;
        PipePoint p;
        p.record = s.record;
        p.distance = s.z;
        p.x = s.x + kOffsetX;
        p.y = s.y + kOffsetY;
        p.radius = std::hypot(p.x, p.y);
        p.clock = std::fmod(std::atan2(p.x, p.y) * 180.0 / kPi / 30.0 + 12.0, 12.0);
        points[s.record] = p;
    });
    PlaybackStepper stepper(&file);
    for (qint64 steps = 0; steps <= file.size(); ++steps) {
        if (stepper.step(track).wrapped)
            break;
    }
    return points;
}

double clockDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 12.0);
    return std::min(d, 12.0 - d);
}

TEST(SimulatedPipe, DentsAndBulgesLandAtTheirDepthClockAndStretch)
{
    struct Case {
        const char* what;
        QStringList shape; // the pipe without the dent
        QStringList dent;
        double depth;    // m, > 0 inward
        double clock;    // hours
        double arc;      // degrees
        double from, to; // m of external distance holding the dent
    } cases[] = {
        {"dent at 2 o'clock", {}, {"--dent", "0.06", "2", "40"}, 0.06, 2.0, 40.0, -1e9, 1e9},
        {"outward bulge at half past seven",
         {},
         {"--dent", "-0.04", "7.5", "60"},
         -0.04,
         7.5,
         60.0,
         -1e9,
         1e9},
        // One turn is 400 records of 1 cm: the dent is there in the second turn only.
        {"dent in one stretch of the run",
         {},
         {"--dent", "0.08", "9", "50", "--dent-along", "5", "9"},
         0.08,
         9.0,
         50.0,
         5.0,
         9.0},
        {"dent below the springing line of a horse shoe",
         {"--shape", "horseshoe", "--width", "1.2", "--height", "1.1"},
         {"--dent", "0.05", "4", "30"},
         0.05,
         4.0,
         30.0,
         -1e9,
         1e9},
        {"dent at the crown of a squeezed horse shoe with sediment",
         {"--shape", "horseshoe", "--width", "1.2", "--height", "1.1", "--oval", "1.3", "1.0", "--fill",
          "0.1"},
         {"--dent", "0.03", "11.5", "40"},
         0.03,
         11.5,
         40.0,
         -1e9,
         1e9},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto clean = survey(dir.filePath(QStringLiteral("clean.vqk")), c.shape);
        const auto dented = survey(dir.filePath(QStringLiteral("dented.vqk")), c.shape + c.dent);
        ASSERT_GT(clean.size(), 1000u);
        ASSERT_EQ(dented.size(), clean.size());

        const PipePoint* deepest = nullptr;
        double deepestDeparture = 0;
        int inStretch = 0;
        for (const auto& [record, p] : dented) {
            const auto wall = clean.find(record);
            ASSERT_NE(wall, clean.end()) << record;
            // The head's ray and the pipe's radius differ by a few degrees: the departure along
            // the ray is the dent's radial depth to within a millimetre.
            const double departure = wall->second.radius - p.radius;
            const bool inArc = clockDistance(wall->second.clock, c.clock) * 30.0 < c.arc / 2.0;
            // The point's range is two records older than its distance: keep clear of the ends.
            const bool along = p.distance >= c.from + 0.03 && p.distance <= c.to;
            const bool outside = p.distance < c.from || p.distance > c.to + 0.03;
            if (!inArc || outside) {
                EXPECT_NEAR(departure, 0.0, 0.001) << "record " << record << " at " << p.clock << " h";
            }
            if (inArc && along && std::fabs(departure) > std::fabs(deepestDeparture)) {
                deepestDeparture = departure;
                deepest = &p;
            }
            if (inArc && along)
                ++inStretch;
        }
        ASSERT_NE(deepest, nullptr);
        EXPECT_GT(inStretch, 10);
        EXPECT_NEAR(deepestDeparture, c.depth, 0.003) << "record " << deepest->record;
        EXPECT_LT(clockDistance(deepest->clock, c.clock), 0.1) << deepest->clock << " h";
    }
}

TEST(SimulatedPipe, SqueezedHorseShoeWithSedimentKeepsItsOverallSizes)
{
    // 1.2 m wide, 1.1 m high, squeezed to 1.3 x 1.0: the arch centre lies 0.6 / 1.1 of the height
    // below the crown, and 0.1 m of sediment lies level above the invert.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto points = survey(dir.filePath(QStringLiteral("horseshoe.vqk")),
                               {"--shape", "horseshoe", "--width", "1.2", "--height", "1.1", "--oval", "1.3",
                                "1.0", "--fill", "0.1"});
    ASSERT_GT(points.size(), 1000u);
    const double crown = 1.0 * 0.6 / 1.1;
    const double invert = crown - 1.0;
    double top = -1e9, bottom = 1e9, left = 1e9, right = -1e9;
    int onSediment = 0;
    for (const auto& [record, p] : points) {
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
        if (std::fabs(p.y) < 0.02) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        if (std::fabs(p.y - (invert + 0.1)) < 0.002)
            ++onSediment;
    }
    EXPECT_NEAR(top, crown, 0.002);
    EXPECT_NEAR(bottom, invert + 0.1, 0.002);
    EXPECT_NEAR(left, -0.65, 0.002);
    EXPECT_NEAR(right, 0.65, 0.002);
    EXPECT_GT(onSediment, 100); // a level surface, not a point
}

TEST(SimulatedPipe, RefusesMalformedDents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("refused.vqk"));
    const QStringList refused[] = {
        {"--dent", "0.05", "2"},         {"--dent", "0.05", "2", "0"},
        {"--dent", "0.05", "two", "40"}, {"--dent", "0.05", "2", "40", "--dent-along", "4", "3"},
        {"--dent-along", "1", "2"},
    };
    for (const QStringList& args : refused) {
        QProcess sim;
        sim.start(kSim, QStringList{QStringLiteral("--write-vqk"), path} + args);
        ASSERT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(path)) << args.join(' ').toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
