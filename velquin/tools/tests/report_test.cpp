// The pipe report against simulator surveys whose truth the test computes from the
// pipe geometry, and the velquin-report tool as a user runs it.

#include "pipe_report.h"
#include "tool_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives every run in this file a 120 s limit, through the shared runTool.
ProcessResult run(const QString& program, const QStringList& args, const QString& ini = QString())
{
    return runTool(program, args, ini, 120000);
}

QString tool()
{
    return QStringLiteral(TEST_BIN_DIR "/velquin-report");
}

// The pipe of one case, as the simulator builds it and the test measures it.
struct Truth {
    double width = 1.0;  // m, horizontal diameter
    double height = 1.0; // m, vertical diameter
    double fill = 0;     // m of sediment

    // Diameters through the centre, sampled by bearing like the report samples them.
    void diameters(double& mean, double& min) const
    {
        // Samples 180 bearings one degree apart over half a turn, since each diameter spans two
        // opposite bearings. The ellipse's polar radius is ab/hypot(b cos φ, a sin φ). For 1.04 ×
        // 0.96 this gives 1.04 at 0° and 0.96 at 90°, so min becomes 0.96. min starts at 1e9 so
        // the first sample replaces it.
        const double a = width / 2, b = height / 2;
        mean = 0;
        min = 1e9;
        for (int k = 0; k < 180; ++k) {
            const double phi = k * kPi / 180;
            const double r = a * b / std::hypot(b * std::cos(phi), a * std::sin(phi));
            mean += 2 * r;
            min = std::min(min, 2 * r);
        }
        mean /= 180;
    }
    double ovality() const
    {
        double mean, min;
        diameters(mean, min);
        // The mean's excess over the least diameter, in percent. A round pipe gives 0, and 1.04 ×
        // 0.96 gives close to 4.
        return 100 * (mean - min) / mean;
    }
    // Against the fitted circle: sediment, or the flatter invert of an oval, whose
    // fitted radius is close to the mean of its half axes.
    double fillDepth() const { return fill > 0 ? fill : std::max(0.0, (width - height) / 4); }
    // Without fill, this is the ellipse area πab. With fill, the pipe is taken as a circle of
    // radius width/2. For r = 0.5 and h = 0.15 the segment is 0.25·acos(0.7) − 0.35·√0.1275 ≈
    // 0.0739, leaving 0.7854 − 0.0739 ≈ 0.7115 m².
    double area() const
    {
        const double a = width / 2, b = height / 2;
        if (fill <= 0)
            return kPi * a * b;
        // Circular pipe: the segment under the sediment's surface is lost.
        const double r = a, h = fill;
        const double segment = r * r * std::acos((r - h) / r) - (r - h) * std::sqrt(2 * r * h - h * h);
        return kPi * r * r - segment;
    }
};

struct AccuracyCase {
    const char* what;
    QStringList simArgs;
    Truth truth;
};

class ReportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The simulator gets --write-vqk and the path, followed by the case's own arguments.
    QString survey(const QString& name, const QStringList& extra)
    {
        const QString path = dir.filePath(name);
        const ProcessResult sim =
            run(simulatorProgram(), QStringList{QStringLiteral("--write-vqk"), path} + extra);
        EXPECT_EQ(sim.exitCode, 0) << sim.err.constData();
        return path;
    }
};

TEST_F(ReportTest, FiguresMatchThePipeGeometry)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    // Default noise (2 mm), three debris echoes, head off the pipe centre unless said.
    const AccuracyCase cases[] = {
        {"round, 360 degrees", {}, {1.0, 1.0, 0}},
        {"round, head far off centre", {"--offset-x", "0.18", "--offset-y", "0.12"}, {1.0, 1.0, 0}},
        {"oval 4 %", {"--oval", "1.04", "0.96"}, {1.04, 0.96, 0}},
        {"15 cm of sediment in 1 m", {"--fill", "0.15"}, {1.0, 1.0, 0.15}},
        {"round, sector scanning", {"--sector", "348"}, {1.0, 1.0, 0}},
        {"oval, sector scanning, off centre",
         {"--oval", "1.04", "0.96", "--sector", "348", "--offset-x", "-0.1"},
         {1.04, 0.96, 0}},
        {"sediment, 2 m range, seed 7",
         {"--fill", "0.15", "--range-code", "20", "--seed", "7"},
         {1.0, 1.0, 0.15}},
    };
    // The index names both the survey file and the output folder of each case, so the cases never
    // share files.
    int index = 0;
    for (const AccuracyCase& c : cases) {
        SCOPED_TRACE(c.what);
        PipeReportRequest request;
        request.input =
            survey(QStringLiteral("case%1.vqk").arg(index), c.simArgs + QStringList{"--records", "2400"});
        request.outDir = dir.filePath(QStringLiteral("case%1").arg(index++));
        // The test never writes this file, so no user settings reach the report.
        request.iniPath = dir.filePath(QStringLiteral("none.INI"));
        // The mean of width and height, which is 1.0 m for every case listed.
        request.nominalDiameter = (c.truth.width + c.truth.height) / 2;
        const PipeReport report = runPipeReport(request);
        ASSERT_TRUE(report.ok) << report.error.toStdString();

        double mean, min;
        c.truth.diameters(mean, min);
        const double nominalArea = report.nominal.area();
        int whole = 0;
        for (const SectionResult& s : report.sections) {
            // Sections with coverage under 300 are left out of both the checks and the count of
            // whole sections.
            if (s.coverage < 300)
                continue;
            ++whole;
            SCOPED_TRACE(s.number);
            const SectionFigures& f = s.figures;
            // The figures are optional. All four must be present before they are dereferenced
            // below.
            ASSERT_TRUE(f.meanDiameter && f.ovality && f.fillDepth && f.area);
            // The tolerances are 1 % of the mean diameter, 0.5 ovality points, 15 mm of fill, and
            // 1 % of the nominal area (about 0.0079 m² for a 1 m circle).
            EXPECT_NEAR(*f.meanDiameter, mean, 0.01 * mean);
            EXPECT_NEAR(*f.ovality, c.truth.ovality(), 0.5);
            EXPECT_NEAR(*f.fillDepth, c.truth.fillDepth(), 0.015);
            EXPECT_NEAR(*f.area, c.truth.area(), 0.01 * nominalArea);
            std::printf(
                "%-36s section %d: mean %.4f (%.4f) ovality %.2f (%.2f) fill %.4f (%.2f) area %.4f (%.4f)\n",
                c.what, s.number, *f.meanDiameter, mean, *f.ovality, c.truth.ovality(), *f.fillDepth,
                c.truth.fillDepth(), *f.area, c.truth.area());
        }
        // With 2400 records, every case must yield at least four sections that pass the coverage
        // filter.
        EXPECT_GE(whole, 4);
    }
}

TEST_F(ReportTest, ToolWritesTheFourOutputs)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    // The 0.12 m of sediment lies above the 0.1 m fill limit passed below, so sections get flagged
    // for fill. The distance step gives each record its own external distance.
    const QString input = survey(QStringLiteral("run.vqk"), {"--records", "1300", "--with-orientation",
                                                             "--distance-step", "0.05", "--fill", "0.12"});
    const QString out = dir.filePath(QStringLiteral("report"));
    const ProcessResult r = run(tool(), {input, out, QStringLiteral("--fill-limit"), QStringLiteral("0.1")},
                                dir.filePath(QStringLiteral("none.INI")));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("4 sections, worst ovality ")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("flagged")) << r.out.constData();

    QFile csv(QDir(out).filePath(QStringLiteral("sections.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    ASSERT_GE(rows.size(), 5);
    // The first row must equal the header constant exactly.
    EXPECT_EQ(rows.at(0), QByteArray(kSectionsCsvHeader));
    // Section 2 is a whole turn from record 403 (the first 2 records carry no point
    // yet) at the external distance of that record: 1.0 + 0.05 per record.
    const QList<QByteArray> second = rows.at(2).split(',');
    ASSERT_EQ(second.size(), 20);
    EXPECT_EQ(second.at(0), "2");
    EXPECT_EQ(second.at(3), "15-JAN-2026");
    EXPECT_NEAR(second.at(5).toDouble(), 1.0 + 0.05 * (second.at(1).toDouble() - 1), 1e-3);
    EXPECT_EQ(second.at(7), "360.0");
    EXPECT_EQ(second.at(19), "fill");
    // The last section's row ends with "coverage".
    EXPECT_TRUE(rows.at(4).endsWith("coverage"));

    QFile ply(QDir(out).filePath(QStringLiteral("points.ply")));
    ASSERT_TRUE(ply.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = ply.readAll().split('\n');
    int vertices = 0, header = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // The count follows the 15-character prefix "element vertex ".
        if (lines.at(i).startsWith("element vertex "))
            vertices = lines.at(i).mid(15).toInt();
        if (lines.at(i) == "end_header")
            header = i + 1;
    }
    EXPECT_GT(vertices, 1200);
    // Every line after end_header, less the empty part after the last line feed, is one vertex of
    // four space-separated values.
    EXPECT_EQ(lines.size() - 1 - header, vertices); // the last split part is empty
    EXPECT_EQ(lines.at(header).split(' ').size(), 4);

    for (const char* name : {"profile.png", "worst.png"}) {
        const QImage image(QDir(out).filePath(QLatin1String(name)));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 700) << name;
    }
}

// Neither this test nor its cases need the simulator.
TEST_F(ReportTest, ToolRefusesFilesItCannotReport)
{
    const QString empty = dir.filePath(QStringLiteral("empty.vqk"));
    // The temporary QFile closes at the end of the statement, leaving an empty file.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString zeros = dir.filePath(QStringLiteral("zeros.vqk"));
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, '\0'));
    }
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // An empty .txt still gets the type message, not the no-data one, so the type is judged before
    // the contents.
    QFile(text).open(QIODevice::WriteOnly);
    const QString unreadable = dir.filePath(QStringLiteral("locked.vqk"));
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(600, 'V'));
    }
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    // As root, the locked file is read, and its 600 bytes of 'V' hold no record.
    const bool root = ::geteuid() == 0; // root reads the file anyway

    struct Case {
        const char* what;
        QString input;
        const char* message;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("missing.vqk")), "Error opening file !"},
        {"wrong type", text, "ERROR: Application can not recognize this file type!"},
        {"empty", empty, "File has no data!!!"},
        {"no record in it", zeros, "File has no data!!!"},
        {"unreadable", unreadable, root ? "File has no data!!!" : "Error opening file !"},
    };
    for (const Case& c : cases) {
        // Each case writes to its own folder, named after the first word of its description, such
        // as out-wrong or out-no.
        const QString out = dir.filePath(
            QStringLiteral("out-%1").arg(QString::fromLatin1(c.what).section(QLatin1Char(' '), 0, 0)));
        const ProcessResult r = run(tool(), {c.input, out}, dir.filePath(QStringLiteral("none.INI")));
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.constData();
        // A refused input must leave no sections.csv behind.
        EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("sections.csv")))) << c.what;
    }
}

TEST_F(ReportTest, ToolNeverWritesOverItsInput)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(QStringLiteral("run.vqk"), {"--records", "500"});
    const QString out = dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(QDir().mkpath(out));
    // An output name that is the input under another name.
    ASSERT_TRUE(QFile::link(input, QDir(out).filePath(QStringLiteral("profile.png"))));
    const qint64 size = QFileInfo(input).size();
    const ProcessResult r = run(tool(), {input, out}, dir.filePath(QStringLiteral("none.INI")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("This file is used as playback")) << r.err.constData();
    EXPECT_EQ(QFileInfo(input).size(), size);
}

// Every output is checked before anything is written: a device, FIFO or folder under one of
// the four names is refused, a link under one is replaced as a name and what it points at
// ("precious", another survey) keeps its bytes. Made on a private tmpfs, the report folder
// being the tmpfs itself.
TEST_F(ReportTest, OutputNamesThatAreNotRegularFilesOrAreLinks)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(QStringLiteral("run.vqk"), {"--records", "500"});
    const QStringList outputs{"sections.csv", "points.ply", "profile.png", "worst.png"};
    struct Case {
        const char* name;
        const char* setup;
        const char* refused; // the start of the message; null: the run succeeds
    };
    // Each refused case puts one non-regular file under an output name. The links case uses a
    // symbolic link to precious, a hard link to a copy of it, and a symbolic link to a character
    // device.
    const Case cases[] = {
        {"fifo", "mkfifo sections.csv", "./sections.csv: cannot write there, it is a FIFO"},
        {"last output a device", "mknod worst.png c 1 3",
         "./worst.png: cannot write there, it is a character device"},
        {"folder", "mkdir points.ply", "./points.ply: cannot write there, it is a folder"},
        {"links",
         "ln -s precious sections.csv; cp precious other; ln other points.ply; mknod full c 1 7; ln -s full "
         "profile.png",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run starts a fresh tmpfs, copies the survey in as in.vqk, keeps a second copy as
        // precious, then runs the case's commands.
        const QString setup = QStringLiteral("cp '%1' in.vqk; cp in.vqk precious; %2").arg(input, c.setup);
        const QString ini = dir.filePath(QStringLiteral("none.INI"));
        // Running true instead of the tool records the folder exactly as the setup left it, to
        // compare against.
        const TmpfsRun before = runOnPrivateTmpfs(setup, QStringLiteral("true"), {}, ini, 120000);
        TmpfsRun after = runOnPrivateTmpfs(setup, tool(), {"in.vqk", "."}, ini, 120000);
        // Only the tool's run is checked for a skip, for example when no private tmpfs can be
        // made.
        if (after.skipped)
            GTEST_SKIP() << after.why.toStdString();
        ASSERT_TRUE(before.entries.count("precious"));
        if (c.refused) {
            EXPECT_EQ(after.result.exitCode, 1);
            EXPECT_TRUE(after.result.err.contains(c.refused)) << after.result.err.constData();
            EXPECT_EQ(after.entries, before.entries) << "nothing written, nothing replaced";
            continue;
        }
        EXPECT_EQ(after.result.exitCode, 0) << after.result.err.constData();
        // Only the four outputs may differ from the setup, and each must now be a regular file. A
        // change to precious or other, or any extra entry such as a temporary file, makes the maps
        // differ.
        std::map<std::string, std::string> expected = before.entries;
        for (const QString& output : outputs) {
            EXPECT_TRUE(after.entries[output.toStdString()].rfind("regular file|", 0) == 0)
                << qPrintable(output);
            expected[output.toStdString()] = after.entries[output.toStdString()];
        }
        EXPECT_EQ(after.entries, expected) << "the linked files keep their bytes, no temporary file is left";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
