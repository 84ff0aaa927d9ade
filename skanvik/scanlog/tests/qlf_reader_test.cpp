#include "qlf_convert_run.h"
#include "scan_fixture.h"
#include "scanlog/qlf_format.h"
#include "scanlog/qlf_reader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each tag line is followed by one value line. The capture range of steps 10 to 12 gives three
// steps per scan, which several tests below rely on.
const QByteArray kHeader =
    "[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n[model]\nRZT-K7\n[frontStep]\n384\n"
    "[minDistance]\n20\n[maxDistance]\n5600\n[motorSpeed]\n600\n[totalSteps]\n1024\n"
    "[captureMode]\nGE_Capture_mode\n[scanMsec]\n100\n[startStep]\n10\n[endStep]\n12\n"
    "[serialNumber]\nH1\n";

// Six lines: tag and value for the time stamp, the log time and the scan data. The fixed log time
// keeps the expected messages stable.
QByteArray block(const QByteArray& data, const QByteArray& timestamp = "5")
{
    return "[timestamp]\n" + timestamp + "\n[logtime]\n2026-12-15 01:02:03.456\n[scan]\n" + data + "\n";
}

// One malformed file, the number of scans that must still be read, and the first message: either
// errorString() or the first damage formatted as "line N: what".
struct Damage {
    const char* what;
    QByteArray content;
    int goodScans;
    const char* message;
};

// text is taken by value, so the kHeader it is called with stays unchanged; replace() edits the
// copy at every occurrence of from.
QByteArray replaced(QByteArray text, const char* from, const char* to)
{
    return text.replace(from, to);
}

const Damage kDamages[] = {
    {"empty file", "", 0, "line 1: expected \"[appName]\", found end of file"},
    {"carriage returns", replaced(kHeader, "\n", "\r\n"), 0,
     "line 1: carriage return before the line feed (lines end with a line feed only)"},
    {"items swapped",
     replaced(kHeader, "[minDistance]\n20\n[maxDistance]", "[maxDistance]\n20\n[minDistance]"), 0,
     "line 9: expected \"[minDistance]\", found \"[maxDistance]\""},
    {"not a number", replaced(kHeader, "384", "38x"), 0,
     "line 8: expected an integer value of [frontStep], found \"38x\""},
    {"number too large", replaced(kHeader, "5600", "99999999999"), 0,
     "line 12: expected an integer value of [maxDistance], found \"99999999999\""},
    {"unknown mode", replaced(kHeader, "GE_Capture", "XX_Capture"), 0,
     "line 18: expected a capture mode name (GD_Capture_mode .. NE_Capture_mode), found "
     "\"XX_Capture_mode\""},
    {"header cut short", kHeader.left(kHeader.indexOf("[serialNumber]") + 15), 0,
     "line 26: expected the value of [serialNumber], found end of file"},
    {"block without time stamp", kHeader + "[scan]\n1|2\n", 0,
     "line 27: expected \"[timestamp]\", found \"[scan]\""},
    {"bad time stamp", kHeader + block("1|2", "12.5"), 0,
     "line 28: expected an integer value of [timestamp], found \"12.5\""},
    {"bad log time", kHeader + replaced(block("1|2"), "2026-12-15 01:02:03.456", "yesterday"), 0,
     "line 30: expected a time \"yyyy-MM-dd HH:mm:ss.zzz\", found \"yesterday\""},
    {"bad intensity", kHeader + block("1|2") + block("12|x"), 1,
     "line 38: step 0: expected an intensity, found \"x\""},
    {"missing intensity", kHeader + block("12;13|4"), 0,
     "line 32: step 0: expected \"|\" and an intensity after the distance, found \"12\""},
    {"last line cut short", kHeader + block("1|2") + block("1200|3").chopped(1), 1,
     "line 38: line not ended by a line feed (file cut short?)"},
    {"overlong tag line", kHeader + QByteArray(5 * 1024 * 1024, '1') + "\n", 0,
     "line 27: line longer than 4194304 bytes"},
    {"capture range backwards", replaced(kHeader, "[endStep]\n12", "[endStep]\n9"), 0,
     "line 24: expected a capture range of 1 to 10000 steps, found [startStep] 10 and [endStep] 9"},
    {"capture range wider than a step number", replaced(kHeader, "[endStep]\n12", "[endStep]\n10010"), 0,
     "line 24: expected a capture range of 1 to 10000 steps, found [startStep] 10 and [endStep] 10010"},
    {"overlong scan cut short", kHeader + block("1|2") + block(QByteArray("1|2;").repeated(100)).chopped(1),
     1, "line 38: line not ended by a line feed (file cut short?)"},
    {"block cut short", kHeader + block("1|2").left(block("1|2").indexOf("[scan]")), 0,
     "line 31: expected \"[scan]\", found end of file"},
};

// gtest calls this to print a parameter, so a failure names the case by its description instead of
// dumping the file bytes.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.what;
}

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, SaysWhereAndWhatWasExpected)
{
    const Damage& d = GetParam();
    QBuffer buffer;
    buffer.setData(d.content);
    buffer.open(QIODevice::ReadOnly);
    QlfReader reader(&buffer);
    int scans = 0;
    // Scans are only read after a good header, because header damage ends the file.
    if (reader.readHeader()) {
        QlfScan scan;
        while (reader.readScan(&scan))
            ++scans;
    }
    EXPECT_EQ(scans, d.goodScans);
    // Damage in the header ends the reading; damage in a scan block is a stretch passed over.
    QString said = reader.errorString();
    // When no error ended the reading, the first recorded damage is rebuilt in the same "line N:
    // ..." form that errorString() uses, so both kinds compare against one string.
    if (!reader.hasError() && !reader.damages().empty())
        said = QStringLiteral("line %1: %2")
                   .arg(reader.damages().front().line)
                   .arg(reader.damages().front().what);
    EXPECT_EQ(said.toStdString(), d.message);
}

TEST(DamagedScans, ReadingGoesOnAtTheNextScan)
{
    // Each kind of damage inside a block, followed by two good scans: both are read, and the
    // stretch is reported with where reading went on.
    const struct {
        const char* what;
        QByteArray damaged;
        const char* message;
    } cases[] = {
        {"a wrong character in a data line", block("1|2;3|x4"),
         "step 1: expected an intensity, found \"x4\""},
        {"a bad time stamp", block("1|2", "1x"), "expected an integer value of [timestamp], found \"1x\""},
        {"a lost line", block("1|2").replace("[logtime]\n", ""),
         "expected \"[logtime]\", found \"2026-12-15 01:02:03.456\""},
        {"a NUL byte in a tag", QByteArray("[time\0stamp]\n5\n", 13),
         "expected \"[timestamp]\", found \"[time\\x00stamp]\""},
        {"an overlong line", QByteArray(5 * 1024 * 1024, 'z') + "\n", "line longer than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = kHeader + block("1|2", "10");
        QBuffer buffer;
        buffer.setData(before + c.damaged + block("3|4", "20") + block("5|6", "30"));
        buffer.open(QIODevice::ReadOnly);
        QlfReader reader(&buffer);
        ASSERT_TRUE(reader.readHeader());
        std::vector<qint64> stamps;
        QlfScan scan;
        while (reader.readScan(&scan))
            stamps.push_back(scan.timestamp);
        EXPECT_EQ(stamps, (std::vector<qint64>{10, 20, 30}));
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        ASSERT_EQ(reader.damages().size(), 1u);
        // The single damaged block counts as one stretch as well as one damage entry.
        EXPECT_EQ(reader.damagedStretches(), 1);
        EXPECT_EQ(reader.damages().front().what.toStdString(), c.message);
        // Reading resumes at the [timestamp] line after the damaged text. For a six-line damaged
        // block that is 32 + 6 + 1 = 39; the lost-line case has five lines and gives 38.
        const int nextScanLine = static_cast<int>(before.count('\n') + c.damaged.count('\n')) + 1;
        EXPECT_EQ(reader.damages().front().resumedAt, nextScanLine);
    }
}

// Names are caseN by index because gtest test names may only hold letters, digits and underscores,
// which the descriptions do not.
INSTANTIATE_TEST_SUITE_P(Qlf, DamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The expected intensities stay empty for the modes that carry distances only.
struct LineCase {
    int mode;
    const char* line;
    std::vector<zsd::EchoList> distances;
    std::vector<zsd::EchoList> intensities;
};

TEST(DataLine, ReadsEachLayoutBack)
{
    // Modes 1, 3, 5 and 7 carry distances only, and modes 6 and 8 carry a '|' intensity per echo.
    // Empty steps in modes 3 and 7 and the '&'-joined echoes in mode 8 are read back as empty and
    // multi-echo lists.
    const LineCase cases[] = {
        {1, "1200;0;-1187", {{1200}, {0}, {-1187}}, {}},
        {5, "", {}, {}},
        {6, "0|7;5|0", {{0}, {5}}, {{7}, {0}}},
        {3, "1200;;987", {{1200}, {}, {987}}, {}},
        {7, ";", {{}, {}}, {}},
        {8, "1|4&2|5&3|0;;9|9", {{1, 2, 3}, {}, {9}}, {{4, 5, 0}, {}, {9}}},
    };
    for (const LineCase& c : cases) {
        std::vector<zsd::EchoList> d, i;
        QString error;
        // Exactly as many steps as allowed is a complete scan.
        const int fields = static_cast<int>(c.distances.size());
        // The case's own step count is passed as the limit, so a scan exactly that wide must not
        // be reported as TooLong.
        ASSERT_EQ(qlf::parseDataLine(c.line, c.mode, fields, &d, &i, &error), qlf::DataLine::Ok)
            << c.line << error.toStdString();
        EXPECT_EQ(d, c.distances) << c.line;
        EXPECT_EQ(i, c.intensities) << c.line;
        // maxDataLineLength must be an upper bound on every accepted line for its mode and step
        // count.
        EXPECT_LE(qstrlen(c.line), qlf::maxDataLineLength(c.mode, fields)) << c.line;
    }
    // Each line is malformed for its mode. The limit is kMaxSteps, so the refusal comes from the
    // content and not the width, and the message must name the step.
    const std::pair<int, const char*> refused[] = {{1, "1;;2"}, {4, "1|2&"}, {3, "1|2"},       {2, "1|2|3"},
                                                   {1, "+5"},   {1, " 5"},   {1, "2147483648"}};
    for (const auto& [mode, line] : refused) {
        std::vector<zsd::EchoList> d, i;
        QString error;
        EXPECT_EQ(qlf::parseDataLine(line, mode, qlf::kMaxSteps, &d, &i, &error), qlf::DataLine::Damaged)
            << line;
        EXPECT_TRUE(error.startsWith(QStringLiteral("step "))) << line;
    }
    struct Long {
        int mode;
        int fields;
        const char* line;
        const char* error;
    };
    // TooLong is kept apart from Damaged: it covers more steps than the limit or more than three
    // echoes in one step. A limit of 0 refuses even a single value.
    const Long tooLong[] = {
        {1, 3, "1;2;3;4", "more than 3 steps"},
        {3, 2, ";;", "more than 2 steps"},
        {1, 0, "5", "more than 0 steps"},
        {8, 5, "1|1&2|2&3|3&4|4", "step 0: more than 3 echoes"},
        {7, 5, "1;1&2&3&4&5", "step 1: more than 3 echoes"},
    };
    for (const Long& c : tooLong) {
        std::vector<zsd::EchoList> d, i;
        QString error;
        EXPECT_EQ(qlf::parseDataLine(c.line, c.mode, c.fields, &d, &i, &error), qlf::DataLine::TooLong)
            << c.line;
        EXPECT_EQ(error.toStdString(), c.error);
    }
    // The byte bound holds the widest values of every echo of every step.
    const QByteArray widest = "-2147483648|-2147483648&-2147483648|-2147483648&-2147483648|-2147483648";
    const QByteArray line = widest + ";" + widest;
    std::vector<zsd::EchoList> d, i;
    QString error;
    ASSERT_EQ(qlf::parseDataLine(line, 4, 2, &d, &i, &error), qlf::DataLine::Ok) << error.toStdString();
    EXPECT_LE(line.size(), qlf::maxDataLineLength(4, 2));
    // One more widest step would pass the bound, so the bound leaves no room beyond the two steps
    // it was asked for.
    EXPECT_GT(line.size() + widest.size(), qlf::maxDataLineLength(4, 2)) << "the bound is tight";
}

TEST(QlfReader, AScanLongerThanTheCaptureRangeIsSkippedAndReadingGoesOn)
{
    // The header's range holds three steps; the recorder's files are at most that wide.
    const QByteArray farTooLong = QByteArray("1|2;").repeated(2000000).chopped(1);
    // NE allows several echoes per step, so the four-echo line is over the echo limit rather than
    // malformed.
    const QByteArray echoHeader = replaced(kHeader, "GE_Capture_mode", "NE_Capture_mode");
    struct Case {
        const char* what;
        QByteArray header;
        QByteArray line;
    };
    const Case cases[] = {
        {"one step more than the range", kHeader, "1|2;3|4;5|6;7|8"},
        {"two million steps", kHeader, farTooLong},
        {"four echoes", echoHeader, "1|2;3|4&5|6&7|8&9|9"},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.header + block("1|2", "5") + block(c.line, "6") + block(c.line, "7") +
                       block("3|4;5|6;7|8", "8"));
        buffer.open(QIODevice::ReadOnly);
        QlfReader reader(&buffer);
        ASSERT_TRUE(reader.readHeader());
        std::vector<qint64> timestamps;
        QlfScan scan;
        while (reader.readScan(&scan))
            timestamps.push_back(scan.timestamp);
        EXPECT_FALSE(reader.hasError()) << c.what << ": " << reader.errorString().toStdString();
        EXPECT_EQ(timestamps, (std::vector<qint64>{5, 8})) << c.what;
        // scan still holds the last scan read, stamp 8, which shows the skipped scans never
        // overwrote it.
        EXPECT_EQ(scan.intensities.steps, (std::vector<zsd::EchoList>{{4}, {6}, {8}})) << c.what;
        EXPECT_EQ(reader.skippedScans(), 2) << c.what;
        EXPECT_EQ(reader.skippedLines(), (std::vector<int>{38, 44})) << c.what;
    }
}

TEST(QlfReader, HeaderAndScansOfAGoodFile)
{
    QBuffer buffer;
    // The lowest 32-bit value as the time stamp must read back exactly.
    buffer.setData(kHeader + block("1|2;3|4;5|6", "-2147483648"));
    buffer.open(QIODevice::ReadOnly);
    QlfReader reader(&buffer);
    ASSERT_TRUE(reader.readHeader()) << reader.errorString().toStdString();
    const QlfHeader& h = reader.header();
    EXPECT_EQ(h.appName, QStringLiteral("Skanvik Console"));
    EXPECT_EQ(h.parameter.maxDistance, 5600);
    EXPECT_EQ(h.parameter.totalSteps, 1024);
    // GE_Capture_mode in kHeader is mode number 2.
    EXPECT_EQ(h.captureMode, 2);
    EXPECT_EQ(h.scanMsec, 100);
    EXPECT_EQ(h.endStep, 12);
    QlfScan scan;
    ASSERT_TRUE(reader.readScan(&scan));
    EXPECT_EQ(scan.timestamp, -2147483648LL);
    EXPECT_EQ(scan.logtime, QByteArray("2026-12-15 01:02:03.456"));
    EXPECT_EQ(scan.intensities.steps, (std::vector<zsd::EchoList>{{2}, {4}, {6}}));
    // Index 2 of the range that starts at step 10 is step 12.
    EXPECT_EQ(scan.distances.converter.stepOf(2), 12);
    EXPECT_EQ(scan.distances.converter.frontStep(), 384);
    EXPECT_FALSE(reader.readScan(&scan));
    EXPECT_FALSE(reader.hasError());
}

ToolRun runTool(const QStringList& args)
{
    return runQlfConvert(args, 30000);
}

TEST(QlfConvert, ExitCodesAndMessages)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.qlf"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.qlf"));
    const QString disguised = dir.filePath(QStringLiteral("log.csv"));
    for (const auto& [path, content] :
         {std::pair{good, kHeader + block("1|2;3|4") + block("5|6")},
          std::pair{damaged, kHeader + block("5|6") + block("7") + block("8|9")},
          std::pair{disguised, kHeader}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QString csv = dir.filePath(QStringLiteral("out.csv"));

    struct Case {
        QStringList args;
        int exitCode;
        QString inError;
    };
    // Exit code 2 marks a usage error and 1 a refusal or a damaged input; each expected text must
    // appear in run.err.
    const Case cases[] = {
        {{}, 2, QStringLiteral("Usage: qlf-convert")},
        {{good, dir.filePath(QStringLiteral("out.txt"))},
         1,
         QStringLiteral("Unknown output format \".txt\"")},
        {{good, dir.filePath(QStringLiteral("out.qlf"))}, 1, QStringLiteral("Unknown output format")},
        {{dir.filePath(QStringLiteral("none.qlf")), csv}, 1, QStringLiteral("Cannot open ")},
        {{disguised, disguised}, 1, QStringLiteral("is the input file")},
        {{damaged, dir.filePath(QStringLiteral("part.xy"))},
         1,
         QStringLiteral("line 38: step 0: expected \"|\" and an intensity after the distance, found \"7\"; "
                        "read on from the next scan at line 39.")},
        {{good, dir.filePath(QStringLiteral("nowhere/out.csv"))}, 1, QStringLiteral("Cannot create ")},
        {{QStringLiteral("--overview"), dir.filePath(QStringLiteral("night.png"))},
         2,
         QStringLiteral("Usage: ")},
        {{QStringLiteral("--overview"), dir.filePath(QStringLiteral("night.png")), damaged},
         1,
         QStringLiteral("2 scans drawn in ")},
        {{QStringLiteral("--overview"), csv, good}, 1, QStringLiteral("its name must end in .png")},
        {{QStringLiteral("--overview"), dir.filePath(QStringLiteral("nowhere/night.png")), good},
         1,
         QStringLiteral("Cannot create ")},
        {{good, csv}, 0, QString()},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.err.contains(c.inError)) << run.err.toStdString();
        }
    }
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Both scans carry the default time stamp 5. Each step takes six columns, its single echo
    // followed by zeros for two more echo slots, and every row ends with a comma.
    EXPECT_EQ(out.readAll().toStdString(),
              "Timestamp,Distance0,Intensity0,Distance1,Intensity1,Distance2,Intensity2,\n"
              "5,1,2,0,0,0,0,3,4,0,0,0,0,\n5,5,6,0,0,0,0,\n");
    // Naming the input as the output was refused without truncating or rewriting the input.
    EXPECT_EQ(readBytes(disguised), kHeader) << "the input stays untouched";

    // The scans before and after the damage are kept.
    QFile part(dir.filePath(QStringLiteral("part.xy")));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // part.xy gets one line per kept scan: the scans before and after the damaged block give 2.
    EXPECT_EQ(part.readAll().count('\n'), 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Constructed before any test runs, so Qt code that needs a QCoreApplication instance has one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
