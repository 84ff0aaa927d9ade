/*
 * Runs the velquin-convert tool as a child process on survey files that the sonar-head-sim
 * simulator writes into a temporary folder, and checks the XYZ text, the PNG image, the refusals
 * and the exit codes. Each test gets a fresh QTemporaryDir from the fixture. The settings path
 * inside it is passed through VELQUIN_INI, so only settings a test writes with writeIni can apply.
 * Tests that need the simulator skip when it has not been built. main creates a QCoreApplication
 * before it runs the tests.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// exitCode stays -1 unless the child ran to a normal exit within the time limit.
struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 60 s. On a timeout it kills the child, waits up to 5 s more for it to end, and
// returns the default result: exit -1 and no output.
ProcessResult run(const QString &program, const QStringList &args, const QString &ini = QString())
{
    QProcess process;
    // The whole system environment is copied so the child sees what the test process was given.
    // Only VELQUIN_INI is added, and only when ini is not empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ini.isEmpty())
        env.insert(QStringLiteral("VELQUIN_INI"), ini);
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash maps to -1, so it can never pass for a usage code of 2 or a failure code of 1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// TEST_BIN_DIR is pasted in front of the name by string-literal concatenation, so it must expand
// to a string literal.
QString tool() { return QStringLiteral(TEST_BIN_DIR "/velquin-convert"); }
QString simulator() { return QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"); }

class ConvertTest : public ::testing::Test
{
protected:
    // Autoremoved with its contents when the fixture is destroyed, so each test starts with an
    // empty folder.
    QTemporaryDir dir;
    QString ini;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the path is set here. No file is created, so a test that never calls writeIni runs
        // with a missing settings file.
        ini = dir.filePath(QStringLiteral("Velquin.INI"));
    }

    void writeIni(const QByteArray &text)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Every call writes to the same survey.vqk. EXPECT rather than ASSERT lets a simulator failure
    // be reported while the path is still returned.
    QString survey(int records)
    {
        const QString path = dir.filePath(QStringLiteral("survey.vqk"));
        const ProcessResult sim = run(simulator(), {QStringLiteral("--write-vqk"), path, QStringLiteral("--records"),
                                          QString::number(records)});
        EXPECT_EQ(sim.exitCode, 0) << sim.err.constData();
        return path;
    }
};

TEST_F(ConvertTest, OneLinePerRecordInTheXyzFormat)
{
    if (!QFile::exists(simulator()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(120);
    // With no output argument, the result is expected next to the input as survey.xyz.
    const ProcessResult r = run(tool(), {input}, ini);  // no INI file: the defaults apply
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    QFile xyz(dir.filePath(QStringLiteral("survey.xyz")));
    ASSERT_TRUE(xyz.open(QIODevice::ReadOnly));
    const QByteArray content = xyz.readAll();
    // Every line ends in carriage return and line feed.
    ASSERT_TRUE(content.endsWith("\r\n"));
    // Equal counts mean every line feed is preceded by a carriage return, so no bare LF is
    // present.
    EXPECT_EQ(content.count("\r\n"), content.count('\n'));
    QList<QByteArray> lines = content.split('\n');
    // Splitting on '\n' leaves an empty part after the final line feed. Dropping it leaves one
    // entry per record, each still ending in '\r'.
    lines.removeLast();
    ASSERT_EQ(lines.size(), 120);
    EXPECT_TRUE(lines[0].startsWith("15-JAN-2026\t10:00:00.000\t")) << lines[0].constData();

    // Each number takes one to three spaces or minus signs, then digits, a point and three
    // decimals. The size check below needs at least 7 characters, for example "  0.512" or "
    // -0.512", although the pattern alone would accept 6.
    const QRegularExpression format(QStringLiteral(
        "^\\d{2}-[A-Z]{3}-\\d{4}\\t\\d{2}:\\d{2}:\\d{2}\\.\\d{3}"
        "\\t([ -]{1,3}\\d+\\.\\d{3})\\t([ -]{1,3}\\d+\\.\\d{3})\\t([ -]{1,3}\\d+\\.\\d{3})\\r$"));
    int nearWall = 0;
    for (const QByteArray &line : lines) {
        const auto m = format.match(QString::fromLatin1(line));
        ASSERT_TRUE(m.hasMatch()) << line.constData();
        for (int i = 1; i <= 3; ++i)
            ASSERT_GE(m.captured(i).size(), 7) << line.constData();
        const double x = m.captured(1).toDouble();
        const double y = m.captured(2).toDouble();
        EXPECT_EQ(m.captured(3).toDouble(), 0.0);  // no orientation sensor: depth 0
        // A 1 m pipe around a head near its centre, seen at 1 m range.
        const double r = std::hypot(x, y);
        nearWall += r > 0.4 && r < 0.65;
    }
    // The first two shots plot the empty history; the rest lie on the wall.
    EXPECT_GE(nearWall, 110);
}

TEST_F(ConvertTest, ImageOfTheLastRecordAndExplicitOutput)
{
    if (!QFile::exists(simulator()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(400);
    // Grey table, points drawn large in pure red on a blue background.
    writeIni("[System Settings]\r\nColorTable=3\r\nBKColor=16711680\r\nProfileDispMode=1\r\n"
             "PointSize=2\r\nPointsColor=255\r\nZoom=2.0\r\n");
    const QString output = dir.filePath(QStringLiteral("out/elsewhere.xyz"));
    // The folder must exist first, because the tool does not create it. The default survey.xyz
    // must not appear when an output is named.
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const QString png = dir.filePath(QStringLiteral("image.png"));
    const ProcessResult r = run(tool(), {input, output, QStringLiteral("--image"), png}, ini);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFile::exists(output));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("survey.xyz"))));

    const QImage image(png);
    // The corners lie outside the scan disc: (0, 0) is about 707 px from the centre (500, 500),
    // beyond radius 498, so they keep the background colour.
    ASSERT_EQ(image.size(), QSize(1500, 1500));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));        // background where nothing was painted
    EXPECT_EQ(image.pixel(1499, 1499), qRgb(0, 0, 255));
    int points = 0, grey = 0;
    // Only the top-left 500×500 quadrant is scanned. It holds part of the disc, and that is enough
    // to find red points and grey pixels from colour table 3.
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

// None of these cases needs the simulator, so this test never skips.
TEST_F(ConvertTest, BadInputsFailWithAMessage)
{
    struct Case
    {
        const char *name;
        QByteArray content;  // written unless the case is "missing" or a folder
        const char *message;
    };
    const Case cases[] = {
        {"missing.vqk", QByteArray(), "Error opening file !"},
        {"folder.vqk", QByteArray(), "Error opening file !"},
        {"notes.txt", QByteArray(600, 'x'), "ERROR: Application can not recognize this file type!"},
        {"empty.vqk", QByteArray(""), "File has no data!!!"},
        {"short.vqk", QByteArray(99, 'V'), "File has no data!!!"},
        {"garbage.vqk", QByteArray(2048, 'Q'), "File has no data!!!"},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // A folder is created under a .vqk name to check that a directory is refused like a
        // missing file.
        if (QByteArray(c.name).startsWith("folder"))
            QDir().mkpath(path);
        else if (!QByteArray(c.name).startsWith("missing")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const ProcessResult r = run(tool(), {path}, ini);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.constData();
        // The default output name swaps the last three characters. For notes.txt it checks that
        // notes.xyz was not created.
        EXPECT_FALSE(QFile::exists(path.left(path.size() - 3) + QStringLiteral("xyz"))) << c.name;
    }
    // No input at all is a usage error.
    EXPECT_EQ(run(tool(), {}, ini).exitCode, 2);
}

TEST_F(ConvertTest, UnreadableInputAndUnwritableOutput)
{
    if (!QFile::exists(simulator()))
        GTEST_SKIP() << "sonar-head-sim not built";
    const QString input = survey(10);
    // Naming the input as the output must not destroy the recording.
    const qint64 size = QFileInfo(input).size();
    // With the same path as input and output, the run must fail with exit 1 and leave the input's
    // size unchanged.
    ProcessResult r = run(tool(), {input, input}, ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QFileInfo(input).size(), size);

    r = run(tool(), {input, dir.filePath(QStringLiteral("no/such/folder/out.xyz"))}, ini);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error Creating XYZ File!")) << r.err.constData();

    // The owner's read permission is removed, leaving write only. Root would still read the file,
    // so the check is skipped when running as root.
    if (::geteuid() != 0) {  // root reads any file
        QFile::setPermissions(input, QFileDevice::WriteOwner);
        r = run(tool(), {input}, ini);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error opening file !")) << r.err.constData();
    }
}

}  // namespace

// The QCoreApplication is created before gtest takes its arguments and stays alive for every test.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
