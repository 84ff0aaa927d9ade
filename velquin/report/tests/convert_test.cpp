/*
 * Runs the velquin-convert program as a child process on surveys that the sonar-head simulator
 * writes into a fresh temporary folder for each test, then checks its XYZ text, its PNG picture,
 * its exit codes and its messages. Each fixture owns a QTemporaryDir and an INI path, but the INI
 * file exists only once a test calls writeIni, so the other tests run the tool on its defaults.
 * Tests that need a survey are skipped when the simulator binary is absent. The device, FIFO and
 * link cases run on a private tmpfs and compare the folder's entries before and after. A refusal
 * must leave every entry as it was, and a success may change only the outputs it names.
 */
#include "project_version.h"
#include "tool_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// Sends every child process through runTool with the same 60000 limit, so each test gives only the
// program, its arguments and the INI path.
ProcessResult run(const QString& program, const QStringList& args, const QString& ini = QString())
{
    return runTool(program, args, ini, 60000);
}

QString tool()
{
    // The path is joined at compile time from the TEST_BIN_DIR macro, so the tool must already be
    // built into that folder.
    return QStringLiteral(TEST_BIN_DIR "/velquin-convert");
}

class ConvertTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString m_ini;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only the name is fixed here; no file is written until writeIni runs, which is why a test
        // that never calls it gets the defaults.
        m_ini = m_dir.filePath(QStringLiteral("Velquin.INI"));
    }

    void writeIni(const QByteArray& text)
    {
        QFile f(m_ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Has the simulator write a survey of the given number of records to survey.vqk, replacing any
    // earlier one. A failed simulator run is an EXPECT and not an ASSERT, so the path still comes
    // back and the converter's own error shows in the test as well.
    QString survey(int records)
    {
        const QString path = m_dir.filePath(QStringLiteral("survey.vqk"));
        const ProcessResult sim =
            run(simulatorProgram(),
                {QStringLiteral("--write-vqk"), path, QStringLiteral("--records"), QString::number(records)});
        EXPECT_EQ(sim.exitCode, 0) << sim.err.constData();
        return path;
    }
};

TEST_F(ConvertTest, OneLinePerRecordInTheXyzFormat)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(120);
    const ProcessResult r = run(tool(), {input}, m_ini); // no INI file: the defaults apply
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    // With only the input named, the output gets the input's name with .xyz in place of .vqk, in
    // the same folder.
    QFile xyz(m_dir.filePath(QStringLiteral("survey.xyz")));
    ASSERT_TRUE(xyz.open(QIODevice::ReadOnly));
    const QByteArray content = xyz.readAll();
    // Every line ends in carriage return and line feed.
    ASSERT_TRUE(content.endsWith("\r\n"));
    EXPECT_EQ(content.count("\r\n"), content.count('\n'));
    // Splitting on LF leaves an empty piece after the final CRLF. Removing it leaves one entry per
    // record, each still ending in CR, which the pattern's \r$ requires.
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), 120);
    EXPECT_TRUE(lines[0].startsWith("15-JAN-2026\t10:00:00.000\t")) << lines[0].constData();

    const QRegularExpression format(QStringLiteral(
        "^\\d{2}-[A-Z]{3}-\\d{4}\\t\\d{2}:\\d{2}:\\d{2}\\.\\d{3}"
        "\\t([ -]{1,3}\\d+\\.\\d{3})\\t([ -]{1,3}\\d+\\.\\d{3})\\t([ -]{1,3}\\d+\\.\\d{3})\\r$"));
    int nearWall = 0;
    for (const QByteArray& line : lines) {
        const auto m = format.match(QString::fromLatin1(line));
        ASSERT_TRUE(m.hasMatch()) << line.constData();
        // The pattern alone would allow a six-character field such as " 0.512". Requiring at least
        // seven means the values are padded to a fixed width, as in "  0.512" or " -0.512".
        for (int i = 1; i <= 3; ++i)
            ASSERT_GE(m.captured(i).size(), 7) << line.constData();
        const double x = m.captured(1).toDouble();
        const double y = m.captured(2).toDouble();
        EXPECT_EQ(m.captured(3).toDouble(), 0.0); // no orientation sensor: depth 0
        // A 1 m pipe around a head near its centre, seen at 1 m range.
        const double r = std::hypot(x, y);
        // Counts radii between 0.4 and 0.65 m, a band around the 0.5 m wall radius of a 1 m pipe
        // that leaves room for the head sitting off centre.
        nearWall += r > 0.4 && r < 0.65;
    }
    // The first two shots plot the empty history; the rest lie on the wall.
    EXPECT_GE(nearWall, 110);
}

TEST_F(ConvertTest, ImageOfTheLastRecordAndExplicitOutput)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(400);
    // Grey table, points drawn large in pure red on a blue background.
    writeIni("[System Settings]\r\nColorTable=3\r\nBKColor=16711680\r\nProfileDispMode=1\r\n"
             "PointSize=2\r\nPointsColor=255\r\nZoom=2.0\r\n");
    // The output is given as a second positional argument, in a subfolder that is made first.
    const QString output = m_dir.filePath(QStringLiteral("out/elsewhere.xyz"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
    const QString png = m_dir.filePath(QStringLiteral("image.png"));
    const ProcessResult r = run(tool(), {input, output, QStringLiteral("--image"), png}, m_ini);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFile::exists(output));
    // An explicit output name replaces the default name entirely, so no survey.xyz appears beside
    // the input.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("survey.xyz"))));

    const QImage image(png);
    // Cropped to the square zoom 2 paints: centre (500, 500).
    ASSERT_EQ(image.size(), QSize(1000, 1000));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255)); // background where nothing was painted
    EXPECT_EQ(image.pixel(999, 999), qRgb(0, 0, 255));
    // Only the upper-left 500 × 500 quarter is scanned. Exact red pixels count as points, and any
    // pixel with equal red, green and blue counts as grey from the grey colour table. The blue
    // background counts as neither.
    int points = 0, grey = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            const QRgb p = image.pixel(x, y);
            points += p == qRgb(255, 0, 0);
            grey += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        }
    // Zoom 2 puts the centre at (500, 500); the scan covers a disc of radius 498.
    EXPECT_GT(points, 9);
    EXPECT_GT(grey, 10000);
}

TEST_F(ConvertTest, ImageAtZoomOneIsTheSquareTheScanPaints)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(200);
    const QString png = m_dir.filePath(QStringLiteral("zoom1.png"));
    const ProcessResult r = run(tool(), {input, QStringLiteral("--image"), png}, m_ini);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Zoom 1 gives a 500 × 500 square, half the 1000 × 1000 that zoom 2 gives in the test above.
    EXPECT_EQ(QImage(png).size(), QSize(500, 500));
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT failure here ends only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST_F(ConvertTest, OutputsThatReachTheInputOrEachOtherAreRefused)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(30);
    const QByteArray original = contentOf(input);
    // Ends in a slash so that file names can be appended directly.
    const QString folder = m_dir.path() + QLatin1Char('/');
    // Other names for the survey, made the way a user makes them.
    ASSERT_EQ(::link(qPrintable(input), qPrintable(folder + "survey.xyz")), 0);
    ASSERT_EQ(::link(qPrintable(input), qPrintable(folder + "p.png")), 0);
    ASSERT_EQ(::symlink(qPrintable(input), qPrintable(folder + "s.xyz")), 0);
    writeFile(folder + "old.xyz", "old lines\n");

    struct Case {
        QStringList args;
        QString named; // the output the message must blame
    };
    // Each case must fail with exit code 1 and a message that starts with the blamed name.
    // "./survey.vqk" is the input spelled another way, and the last case gives one file as both
    // the XYZ output and the image.
    const Case cases[] = {
        {{input}, folder + "survey.xyz"},                                           // default name linked
        {{input, folder + "o.xyz", "--image", folder + "p.png"}, folder + "p.png"}, // image linked
        {{input, folder + "s.xyz"}, folder + "s.xyz"},                              // symbolic link
        {{input, folder + "./survey.vqk"}, folder + "./survey.vqk"},                // another spelling
        {{input, folder + "old.xyz", "--image", folder + "old.xyz"}, folder + "old.xyz"}, // both outputs
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(tool(), c.args, m_ini);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.startsWith((c.named + ": Can't write in this file").toLocal8Bit()))
            << qPrintable(c.args.join(' ')) << ": " << r.err.constData();
        // The survey must keep its bytes after every refusal.
        EXPECT_EQ(contentOf(input), original) << qPrintable(c.args.join(' '));
    }
    // The second case is refused as a whole, so its unlinked XYZ output o.xyz is never created:
    // the checks come before any writing.
    EXPECT_FALSE(QFile::exists(folder + "o.xyz"));
    EXPECT_EQ(contentOf(folder + "old.xyz"), QByteArray("old lines\n"));
}

// Outputs are regular files of the converter's own: a device, FIFO or folder under an output's
// name is refused before anything is written, and a link under it is replaced as a name while
// the file it points at keeps its bytes. Made on a private tmpfs; "precious" is another survey.
TEST_F(ConvertTest, OutputNamesThatAreNotRegularFilesOrAreLinks)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(30);
    struct Case {
        const char* name;
        const char* setup;
        QStringList args;
        const char* refused; // the output the message names; null: the run succeeds
        QStringList written; // outputs the run leaves as new regular files
    };
    // Arguments that ask for both the XYZ file and the image, shared by the cases whose set-up
    // targets either one.
    const QStringList both{"in.vqk", "out.xyz", "--image", "out.png"};
    const Case cases[] = {
        {"fifo", "mkfifo out.xyz", {"in.vqk", "out.xyz"}, "out.xyz: cannot write there, it is a FIFO", {}},
        {"device",
         "mknod out.xyz c 1 3",
         {"in.vqk", "out.xyz"},
         "out.xyz: cannot write there, it is a character device",
         {}},
        {"folder", "mkdir out.xyz", {"in.vqk", "out.xyz"}, "out.xyz: cannot write there, it is a folder", {}},
        {"default name a device",
         "mknod in.xyz c 1 7",
         {"in.vqk"},
         "in.xyz: cannot write there, it is a character device",
         {}},
        {"image a fifo", "mkfifo out.png", both, "out.png: cannot write there, it is a FIFO", {}},
        {"symbolic link", "ln -s precious out.xyz", {"in.vqk", "out.xyz"}, nullptr, {"out.xyz"}},
        {"hard link and symbolic link",
         "ln precious out.xyz; mknod full c 1 7; ln -s full out.png",
         both,
         nullptr,
         {"out.xyz", "out.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell set-up first copies the survey to in.vqk and to precious, then runs the case's
        // own commands. All names are relative, so they land in the tmpfs folder.
        const QString setup = QStringLiteral("cp '%1' in.vqk; cp in.vqk precious; %2").arg(input, c.setup);
        // The same set-up with "true" in place of the tool records what the set-up alone leaves,
        // as the baseline for the comparison.
        const TmpfsRun before = runOnPrivateTmpfs(setup, QStringLiteral("true"), {}, m_ini, 60000);
        TmpfsRun after = runOnPrivateTmpfs(setup, tool(), c.args, m_ini, 60000);
        // When runOnPrivateTmpfs reports that it could not run, the test is skipped with its
        // reason rather than failed.
        if (after.skipped)
            GTEST_SKIP() << after.why.toStdString();
        ASSERT_TRUE(before.entries.count("precious"));
        if (c.refused) {
            EXPECT_EQ(after.result.exitCode, 1);
            EXPECT_TRUE(after.result.err.startsWith(c.refused)) << after.result.err.constData();
            EXPECT_EQ(after.entries, before.entries) << "nothing written, nothing replaced";
            continue;
        }
        EXPECT_EQ(after.result.exitCode, 0) << after.result.err.constData();
        // Starts from the baseline and lets each written output take its new entry, which must
        // begin with "regular file|". The final comparison then requires every other entry,
        // precious included, to be unchanged and allows no extra entry.
        std::map<std::string, std::string> expected = before.entries;
        for (const QString& output : c.written) {
            EXPECT_TRUE(after.entries[output.toStdString()].rfind("regular file|", 0) == 0)
                << qPrintable(output);
            expected[output.toStdString()] = after.entries[output.toStdString()];
        }
        // The linked files keep their bytes, and no temporary file is left.
        EXPECT_EQ(after.entries, expected);
    }
}

TEST_F(ConvertTest, SimulatorSurveysFollowTheSameOutputRules)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(30);
    const struct {
        const char* name;
        const char* setup;
        bool refused;
    } cases[] = {
        {"fifo", "mkfifo out.vqk", true},
        {"device", "mknod out.vqk c 1 3", true},
        {"folder", "mkdir out.vqk", true},
        {"link to another survey", "ln -s precious out.vqk", false},
        {"hard link to another survey", "ln precious out.vqk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulator reads no input, so only precious is copied before the case's own commands.
        const QString setup = QStringLiteral("cp '%1' precious; %2").arg(input, QLatin1String(c.setup));
        const QStringList args{QStringLiteral("--write-vqk"), QStringLiteral("out.vqk"),
                               QStringLiteral("--records"), QStringLiteral("5")};
        const TmpfsRun before = runOnPrivateTmpfs(setup, QStringLiteral("true"), {}, m_ini, 60000);
        TmpfsRun after = runOnPrivateTmpfs(setup, simulatorProgram(), args, m_ini, 60000);
        if (after.skipped)
            GTEST_SKIP() << after.why.toStdString();
        ASSERT_TRUE(before.entries.count("precious"));
        EXPECT_EQ(after.entries["precious"], before.entries.at("precious"))
            << "the other survey keeps its bytes";
        if (c.refused) {
            // The simulator refuses with exit code 2, where the converter uses 1.
            EXPECT_EQ(after.result.exitCode, 2);
            EXPECT_TRUE(after.result.err.contains("out.vqk")) << after.result.err.constData();
            EXPECT_EQ(after.entries, before.entries) << "nothing written, nothing replaced";
            continue;
        }
        EXPECT_EQ(after.result.exitCode, 0) << after.result.err.constData();
        // Five records of 512 bytes each make the 2560 in the entry, in line with 10 records
        // giving 5120 bytes elsewhere.
        EXPECT_EQ(after.entries["out.vqk"].rfind("regular file|2560|", 0), 0u) << after.entries["out.vqk"];
        // Only precious and out.vqk may remain. In the hard-link case, out.vqk becomes a new file
        // while precious keeps its bytes, as checked above.
        EXPECT_EQ(after.entries.size(), 2u) << "no temporary file is left";
    }
}

TEST_F(ConvertTest, AFailedRunLeavesTheOldOutputs)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(30);
    const QString folder = m_dir.path() + QLatin1Char('/');
    writeFile(folder + "old.xyz", "old lines\n");
    // The picture cannot be saved: the XYZ file is not replaced either.
    ProcessResult r =
        run(tool(), {input, folder + "old.xyz", "--image", folder + "no/such/folder/p.png"}, m_ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Can't save the screen!")) << r.err.constData();
    EXPECT_EQ(contentOf(folder + "old.xyz"), QByteArray("old lines\n"));

    // A file without one usable record keeps its old XYZ file too.
    writeFile(folder + "junk.vqk", QByteArray(2048, 'Q'));
    writeFile(folder + "junk.xyz", "old lines\n");
    r = run(tool(), {folder + "junk.vqk"}, m_ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(contentOf(folder + "junk.xyz"), QByteArray("old lines\n"));
    // The patterns cover temporary names such as junk.xyz.something and dotted hidden names.
    // QDir::Hidden is needed for the latter to be listed at all.
    EXPECT_TRUE(QDir(folder).entryList({"*.xyz.*", ".*.xyz*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file is left behind";
}

TEST_F(ConvertTest, DamagedAndTruncatedRecordsAreCountedAndLocated)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(10);
    QByteArray bytes = contentOf(input);
    // Ten records are 5120 bytes, so each record takes 512.
    ASSERT_EQ(bytes.size(), 5120);
    // Record 3, counted from 0, starts at 3 × 512 = 1536, the first offset the tool must report.
    bytes.replace(3 * 512, 3, "XXX"); // record 3 loses its marker
    // Cutting 100 bytes leaves the tenth record, which starts at 9 × 512 = 4608, only 412 bytes
    // long.
    bytes.chop(100);                  // the last record is cut short
    writeFile(input, bytes);

    const ProcessResult r = run(tool(), {input}, m_ini);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("2 damaged or truncated records skipped, at byte 1536, 4608"))
        << r.err.constData();
    // Ten records less the two skipped ones give 8 lines, and the run still exits with 0.
    EXPECT_TRUE(r.out.startsWith("8 lines written")) << r.out.constData();
}

// Needs no simulator. Version and help exit with 0, while an unknown option or a third positional
// argument exits with 2. The text may appear on either stream, so both are searched.
TEST_F(ConvertTest, CommandLineAnswers)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* shown; // on standard output or standard error
    };
    const Case cases[] = {
        {{"--version"}, 0, "velquin-convert " PROJECT_VERSION_TEXT},
        {{"--help"}, 0, "--image"},
        {{"--bogus", "a.vqk"}, 2, "Unknown option 'bogus'"},
        {{"a.vqk", "b.xyz", "c"}, 2, "Usage:"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(tool(), c.args, m_ini);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.args.join(' '));
        EXPECT_TRUE((r.out + r.err).contains(c.shown))
            << qPrintable(c.args.join(' ')) << ": " << r.err.constData();
    }
}

TEST_F(ConvertTest, BadInputsFailWithAMessage)
{
    struct Case {
        const char* name;
        QByteArray content; // written unless the case is "missing" or a folder
        const char* message;
    };
    // Here the 0- and 99-byte files get "File has no data!!!", and the 600- and 2048-byte files
    // with no valid record get the unrecognised-type message, whatever their extension.
    const Case cases[] = {
        {"missing.vqk", QByteArray(), "Error opening file !"},
        {"folder.vqk", QByteArray(), "Error opening file !"},
        {"notes.txt", QByteArray(600, 'x'), "ERROR: Application can not recognize this file type!"},
        {"empty.vqk", QByteArray(""), "File has no data!!!"},
        {"short.vqk", QByteArray(99, 'V'), "File has no data!!!"},
        // Without one whole record it is no sonar data file, whatever its name.
        {"garbage.vqk", QByteArray(2048, 'Q'), "ERROR: Application can not recognize this file type!"},
        {"picture.vqk", QByteArray("\x89PNG\r\n\x1a\n").append(600, '\x01'),
         "ERROR: Application can not recognize this file type!"},
    };
    for (const Case& c : cases) {
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        // The case name decides the set-up: "folder" makes a directory, "missing" makes nothing,
        // and every other name is written with its content.
        if (QByteArray(c.name).startsWith("folder"))
            QDir().mkpath(path);
        else if (!QByteArray(c.name).startsWith("missing")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const ProcessResult r = run(tool(), {path}, m_ini);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.constData();
        // Swaps the three-letter extension for xyz, as in notes.txt to notes.xyz, to check that a
        // failed run leaves no output.
        EXPECT_FALSE(QFile::exists(path.left(path.size() - 3) + QStringLiteral("xyz"))) << c.name;
    }
    // No input at all is a usage error.
    EXPECT_EQ(run(tool(), {}, m_ini).exitCode, 2);
}

TEST_F(ConvertTest, UnreadableInputAndUnwritableOutput)
{
    if (!QFile::exists(simulatorProgram()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(10);
    // Naming the input as the output must not destroy the recording.
    const qint64 size = QFileInfo(input).size();
    // Giving the input as the output must fail, and only the input's size is compared afterwards.
    ProcessResult r = run(tool(), {input, input}, m_ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QFileInfo(input).size(), size);

    r = run(tool(), {input, m_dir.filePath(QStringLiteral("no/such/folder/out.xyz"))}, m_ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error Creating XYZ File!")) << r.err.constData();

    if (::geteuid() != 0) { // root reads any file
        // Leaves the owner only write permission, so the survey cannot be opened for reading.
        QFile::setPermissions(input, QFileDevice::WriteOwner);
        r = run(tool(), {input}, m_ini);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error opening file !")) << r.err.constData();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The QCoreApplication is created before gtest takes its arguments and lives through every
    // test.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
