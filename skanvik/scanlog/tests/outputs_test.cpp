/*
 * Tests the scan log writers end to end: RztLogHandler writes CSV, XY or XLS output according to
 * the file ending, and each test either compares exact bytes or reads the workbook back through a
 * strict and a lenient reader from the fixture. Every log first gets the same header from
 * writeHeader, whose values reappear in the workbook's Info sheet. Later tests drive XlsWorkbook
 * and saveBiff8Workbook directly to cover shared strings, sheet names, cell limits and the
 * format's total size limit.
 */
#include "scan_fixture.h"
#include "scanlog/qlf_conversion.h"
#include "scanlog/rzt_log_handler.h"
#include "scanlog/xls_workbook.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Its values come back in the Info sheet check, e.g. frontStep 384 reads back as #384.0.
zsd::SensorParameter parameter()
{
    zsd::SensorParameter p;
    p.model = QStringLiteral("RZT-K7");
    p.minDistance = 20;
    p.maxDistance = 5600;
    p.totalSteps = 1024;
    p.frontStep = 384;
    p.motorSpeed = 600;
    return p;
}

// Each header writer returns 0 on success. The scanMsec of 100 and endStep of 4 reappear in the
// Info rows expected below.
void writeHeader(RztLogHandler& log, int mode)
{
    log.setFlush(true);
    log.setCaptureMode(mode);
    EXPECT_EQ(log.writeSensorParameters(parameter()), 0);
    EXPECT_EQ(log.writeCaptureMode(mode), 0);
    EXPECT_EQ(log.writeScanMsec(100), 0);
    EXPECT_EQ(log.writeStartStep(0), 0);
    EXPECT_EQ(log.writeEndStep(4), 0);
    EXPECT_EQ(log.writeSerialNumber(QStringLiteral("H77")), 0);
}

TEST(CsvOutput, FirstLineThenOneLinePerScanEveryValueFollowedByAComma)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.CSV"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    writeHeader(log, 4);
    // Each step takes three distance/intensity pairs, with missing values written as 0. The first
    // row is timestamp 1000, then 1200,310,1450,95,0,0 for step 0 and 987,0,0,0,0,0 for step 1.
    EXPECT_EQ(log.writeScan(scanOf({{1200, 1450}, {987}}), scanOf({{310, 95}}), 1000), 10);
    // Trace: step 0 gives 1,5,2,6,3,7 and drops the fourth echo 4 with its intensity 8. Step 1 has
    // no distances, yet its intensity 9 is still written after a 0 distance.
    EXPECT_EQ(log.writeScan(scanOf({{1, 2, 3, 4}, {}}), scanOf({{5, 6, 7, 8}, {9}}), -3), 10);
    ASSERT_TRUE(log.close());
    EXPECT_EQ(readBytes(path).toStdString(),
              std::string("Timestamp,Distance0,Intensity0,Distance1,Intensity1,Distance2,Intensity2,\n"
                          "1000,1200,310,1450,95,0,0,987,0,0,0,0,0,\n"
                          "-3,1,5,2,6,3,7,0,9,0,0,0,0,\n"));
}

TEST(CsvOutput, ScanWithoutAnOpenFileIsRefused)
{
    QTemporaryDir dir;
    RztLogHandler log;
    // The folder "missing" does not exist, so create fails. The handler stays NotCreated and
    // answers writeScan with -1.
    EXPECT_FALSE(log.create(dir.filePath(QStringLiteral("missing/run.csv"))));
    EXPECT_EQ(log.lastError(), QStringLiteral("File could not be created."));
    EXPECT_EQ(log.state(), RztLogHandler::State::NotCreated);
    EXPECT_EQ(log.writeScan(scanOf({{1}}), scanOf({}), 0), -1);
    EXPECT_EQ(log.lastError(), QStringLiteral("Create log file first!"));
}

TEST(XyOutput, PointsOfEveryEchoUpToThreeWithClampedSteps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.xy"));
    // Steps 1, 3, 5 (clamped to 3) at 45 degrees each.
    const zsd::Converter converter(0, 8, 1, 3, 2);
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    writeHeader(log, 8);
    // Trace: step 1 at 45° puts 1000 at (707.107;707.107) with intensity 5, and 2000 with no
    // intensity gets 0. The empty middle step adds nothing. The last step, clamped to 3, lies at
    // 135°: -3 and 0 both become (0;0) with intensities 1 and 2, 1000 becomes (-707.107;707.107),
    // and the fourth echo 99 is dropped.
    EXPECT_EQ(log.writeScan(scanOf({{1000, 2000}, {}, {-3, 0, 1000, 99}}, converter),
                            scanOf({{5}, {8}, {1, 2}}), 77),
              10);
    ASSERT_TRUE(log.close());
    EXPECT_EQ(readBytes(path).toStdString(), std::string("77:(707.107;707.107;5),(1414.21;1414.21;0),"
                                                         "(0;0;1),(0;0;2),(-707.107;707.107;0),\n"));
}

// Example: stepsOf(5, 1000) gives {1000,1100,1200}, {1001,1101,1201} and so on, so echo e of step
// s is base + 100e + s. The expected rows below recompute this.
std::vector<zsd::EchoList> stepsOf(int count, int base)
{
    std::vector<zsd::EchoList> steps;
    for (int s = 0; s < count; ++s)
        steps.push_back(zsd::EchoList{base + s, base + 100 + s, base + 200 + s});
    return steps;
}

// The strict reader's form of a number cell: "#" and one decimal, e.g. number(-7) is "#-7.0".
QString number(double v)
{
    return QStringLiteral("#") + QString::number(v, 'f', 1);
}

TEST(XlsOutput, InfoAndEchoSheetsReadBackByStrictAndLenientReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.xls"));
    {
        RztLogHandler log;
        ASSERT_TRUE(log.create(path));
        writeHeader(log, 4);
        for (int k = 0; k < 3; ++k) {
            auto distances = stepsOf(5, 1000 * k);
            // 1 << 30 is 1073741824. Echo 3 of this step reads back 0.
            distances[4] = {-7, 1 << 30}; // beyond the compact number form, and no third echo
            EXPECT_EQ(log.writeScan(scanOf(distances), scanOf({{k + 1, 50}}), k), 0);
        }
        // The workbook is only saved when the handler is closed or destroyed, so nothing exists on
        // disk yet.
        EXPECT_FALSE(QFile::exists(path)) << "the workbook reaches the disk only on close";
    } // the destructor saves

    const QList<SheetCells> sheets = readWithXlrd(path);
    // One Info sheet plus one sheet for each of the three echoes.
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Info"));
    const QList<QStringList> info = {{"[model]", "RZT-K7"},
                                     {"[frontStep]", "#384.0"},
                                     {"[minDistance]", "#20.0"},
                                     {"[maxDistance]", "#5600.0"},
                                     {"[motorSpeed]", "#600.0"},
                                     {"[totalSteps]", "#1024.0"},
                                     {"[captureMode]", "HE_Capture_mode"},
                                     {"[scanMsec]", "#100.0"},
                                     {"[startStep]", "#0.0"},
                                     {"[endStep]", "#4.0"},
                                     {"[serialNumber]", "H77"}};
    EXPECT_EQ(sheets[0].rows, info);

    for (int e = 1; e <= 3; ++e) {
        const SheetCells& sheet = sheets[e];
        EXPECT_EQ(sheet.name, QStringLiteral("Echo %1").arg(e));
        ASSERT_EQ(sheet.rows.size(), 6);
        EXPECT_EQ(sheet.rows[0], (QStringList{"Step N", "Distance0", "Itensity0", "Distance1", "Itensity1",
                                              "Distance2", "Itensity2"}));
        // Each echo sheet has a heading row and one row per step. Each scan adds a distance and
        // intensity column pair.
        for (int r = 1; r <= 5; ++r) {
            QStringList expected{number(r - 1)};
            for (int k = 0; k < 3; ++k) {
                // Example: echo 2, row 3 (step 2), scan k = 1 expects 1000 + 100 + 2 = 1102.
                double distance = 1000 * k + 100 * (e - 1) + (r - 1);
                if (r == 5)
                    distance = e == 1 ? -7 : e == 2 ? (1 << 30) : 0;
                // Intensities exist only for step 0: k + 1 in echo 1 and 50 in echo 2. Every other
                // intensity reads back 0.
                const double intensity = r == 1 && e == 1 ? k + 1 : r == 1 && e == 2 ? 50 : 0;
                expected << number(distance) << number(intensity);
            }
            EXPECT_EQ(sheet.rows[r], expected) << "echo " << e << " row " << r;
        }
    }

    // The lenient reader shows numbers without "#" or decimals, so 1 << 30 reads as 1073741824 and
    // -7 as -7.
    const QList<SheetCells> lenient = readWithSsconvert(path, 4);
    ASSERT_EQ(lenient.size(), 4);
    EXPECT_EQ(lenient[0].rows[0], (QStringList{"[model]", "RZT-K7"}));
    EXPECT_EQ(lenient[0].rows[3], (QStringList{"[maxDistance]", "5600"}));
    EXPECT_EQ(lenient[2].rows[0], sheets[2].rows[0]);
    EXPECT_EQ(lenient[2].rows[5],
              (QStringList{"4", "1073741824", "0", "1073741824", "0", "1073741824", "0"}));
    EXPECT_EQ(lenient[1].rows[5][1], QStringLiteral("-7"));
}

TEST(XlsOutput, ScansBeyondOneSheetsColumnsGoToFurtherEchoSheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    writeHeader(log, 2);
    for (int k = 0; k < 130; ++k)
        ASSERT_EQ(log.writeScan(scanOf({{k}, {k + 1}}), scanOf({{-k}}), k), 0);
    ASSERT_TRUE(log.close());

    const QList<SheetCells> sheets = readWithXlrd(path);
    // One sheet holds 255 columns, the step column plus 127 pairs, so scans 0..126 fill the first
    // set. Scans 127..129 go to a second set named "Echo n (2)", giving 1 + 3 + 3 = 7 sheets.
    ASSERT_EQ(sheets.size(), 7);
    EXPECT_EQ(sheets[4].name, QStringLiteral("Echo 1 (2)"));
    EXPECT_EQ(sheets[6].name, QStringLiteral("Echo 3 (2)"));
    ASSERT_EQ(sheets[1].rows[0].size(), 255);
    EXPECT_EQ(sheets[1].rows[0][253], QStringLiteral("Distance126"));
    // Row 1 is step 0, and column 254 is the intensity of scan 126, which was -126.
    EXPECT_EQ(sheets[1].rows[1][254], number(-126));
    EXPECT_EQ(sheets[4].rows[0], (QStringList{"Step N", "Distance127", "Itensity127", "Distance128",
                                              "Itensity128", "Distance129", "Itensity129"}));
    // Row 2 is step 1, where scans 127..129 hold distances 128, 129 and 130. Only step 0 was given
    // intensities, so these are 0.
    EXPECT_EQ(sheets[4].rows[2], (QStringList{number(1), number(128), number(0), number(129), number(0),
                                              number(130), number(0)}));
    // The lenient read of the same sheet: step 0 of scan 129 has distance 129.
    EXPECT_EQ(readWithSsconvert(path, 7).value(4).rows.value(1).value(5), QStringLiteral("129"));
}

// Distance of echo e (from 0) at step s of scan n in the log below: some beyond the compact
// number form, some negative.
int longScanDistance(int n, int s, int e)
{
    // Example: n = 0, s = 101 gives (1 << 30) + 101. For n = 1, s = 102, echo 0: d = 1000 + 714 +
    // 1 = 1715, and since 103 divides s + n, the result is -1715.
    if ((s + n) % 101 == 0)
        return (1 << 30) + s;
    const int d = 1000 * (e + 1) + 7 * s + n;
    return (s + n) % 103 == 0 ? -d : d;
}

TEST(XlsOutput, LongScansOverSeveralSheetSetsKeepTheirBytes)
{
    // 1030 steps in scan 0 and 1025 in scan 128, beside scans of one to three steps and one to
    // three echoes: cells far down the sheets, in two sets of echo sheets.
    constexpr int kMaxSteps = 1030;
    // Scan 0 has 1030 steps and scan 128 has 1025. Every other scan has one to three steps.
    const auto stepsOf = [](int n) { return n == 0 ? kMaxSteps : n == 128 ? 1025 : 1 + n % 3; };
    QByteArray log = "[appName]\nSkanvikConsole\n[appVersion]\n1.0\n[model]\nRZT-K7\n[frontStep]\n384\n"
                     "[minDistance]\n20\n[maxDistance]\n5600\n[motorSpeed]\n600\n[totalSteps]\n1440\n"
                     "[captureMode]\nHE_Capture_mode\n[scanMsec]\n25\n[startStep]\n0\n[endStep]\n1029\n"
                     "[serialNumber]\nH0000001\n";
    // Each block holds timestamp 25n, a log time and a scan line. In the scan line, ";" separates
    // steps, "&" separates echoes and "|" separates distance from intensity. Step s has (s + n) %
    // 3 + 1 echoes, with intensity s * n % 97.
    for (int n = 0; n < 130; ++n) {
        log +=
            "[timestamp]\n" + QByteArray::number(25 * n) + "\n[logtime]\n2026-12-15 12:00:00.000\n[scan]\n";
        for (int s = 0; s < stepsOf(n); ++s) {
            if (s > 0)
                log += ';';
            for (int e = 0; e <= (s + n) % 3; ++e) {
                if (e > 0)
                    log += '&';
                log += QByteArray::number(longScanDistance(n, s, e)) + '|' + QByteArray::number(s * n % 97);
            }
        }
        log += '\n';
    }
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("long.qlf"));
    const QString output = dir.filePath(QStringLiteral("long.xls"));
    writeBytes(input, log);
    const ConversionResult result = convertScanLog(input, output);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.scans, 130);
    // Hidden entries are listed too, so a leftover dot-named staging file would fail this check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("long.qlf"), QStringLiteral("long.xls")}))
        << "nothing is left beside the workbook";

    // Known-good bytes, from a writer that held the whole workbook in memory.
    EXPECT_EQ(QCryptographicHash::hash(readBytes(output), QCryptographicHash::Sha256).toHex().toStdString(),
              "342a3da9da2473e3f98fb62ef8dcbd30b9b666d7a7e82d68a815f491fed95986");

    // The digest pins every byte of the workbook, so any change in layout or cell encoding fails
    // here.
    const QList<SheetCells> sheets = readWithXlrd(output);
    ASSERT_EQ(sheets.size(), 7);
    // sheets[2] is Echo 2 of the first set: a heading plus scan 0's 1030 steps. sheets[5] is Echo
    // 2 (2), with scan 128's 1025 steps plus a heading.
    ASSERT_EQ(sheets[2].rows.size(), kMaxSteps + 1);
    ASSERT_EQ(sheets[5].rows.size(), 1026);
    // Column 3 is scan 1, which has 1 + 1 % 3 = 2 steps. At s = 0 it holds a distance; from s =
    // 1023 down, the cell is absent and value() gives an empty string.
    for (int s : {0, 1023, 1024, 1029}) {
        const QStringList& row = sheets[1].rows[s + 1];
        EXPECT_EQ(row.value(0), number(s)) << s;
        EXPECT_EQ(row.value(1), number(longScanDistance(0, s, 0))) << s;
        EXPECT_EQ(row.value(3), s < 3 ? number(longScanDistance(1, s, 0)) : QString()) << s;
    }
    // Scan 128 is the second scan of the second set, in columns 3 and 4. Where the step exists but
    // has no second echo, 0 is written: s = 1 gives 129 % 3 = 0, while s = 1023 gives 1151 % 3 =
    // 2.
    for (int s : {1, 1023, 1024}) {
        const QStringList& row = sheets[5].rows[s + 1];
        const bool hasSecondEcho = (s + 128) % 3 >= 1;
        EXPECT_EQ(row.value(3), number(hasSecondEcho ? longScanDistance(128, s, 1) : 0)) << s;
        EXPECT_EQ(row.value(4), number(hasSecondEcho ? s * 128 % 97 : 0)) << s;
    }
}

TEST(XlsOutput, AFullWorkbookRefusesFurtherScans)
{
    QTemporaryDir dir;
    RztLogHandler log;
    ASSERT_TRUE(log.create(dir.filePath(QStringLiteral("full.xls"))));
    // 65536 steps need more rows than the 65535 below the heading, so the scan is refused. The
    // same name is then created again.
    EXPECT_EQ(log.writeScan(scanOf(std::vector<zsd::EchoList>(65536)), scanOf({}), 0), -1);
    EXPECT_EQ(log.lastError(), QStringLiteral("A worksheet holds at most 65535 steps per scan."));
    ASSERT_TRUE(log.create(dir.filePath(QStringLiteral("full.xls"))));
    int result = 0;
    int k = 0;
    // 1270 one-step scans fit, ten sets of 127. The write for k = 1270 returns -1, and the loop's
    // increment leaves k at 1271.
    for (; k < 2000 && result == 0; ++k)
        result = log.writeScan(scanOf({{k}}), scanOf({}), k);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(k, 1271);
    EXPECT_EQ(log.lastError(), QStringLiteral("Workbook is full: it holds at most 1270 scans."));
}

TEST(XlsOutput, FailedSaveIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/run.xls"));
    RztLogHandler log;
    // create succeeds here although the folder is missing, because nothing reaches the disk before
    // saving. close then fails, and its message starts with the path.
    ASSERT_TRUE(log.create(path));
    log.writeScan(scanOf({{1}}), scanOf({}), 0);
    EXPECT_FALSE(log.close());
    EXPECT_TRUE(log.lastError().startsWith(QStringLiteral("Could not save ") + path))
        << log.lastError().toStdString();
    EXPECT_FALSE(log.close()) << "closed all the same";
}

TEST(XlsWorkbook, LongAndManyTextsSurviveTheSharedStringTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.xls"));
    XlsWorkbook book;
    book.newWorkbook(2);
    EXPECT_TRUE(book.renameSheet("Sheet2", "Second"));
    EXPECT_FALSE(book.renameSheet("Sheet9", "Other"));
    EXPECT_FALSE(book.renameSheet("Sheet1", "Second")) << "names stay unique";
    XlsSheet* sheet = book.sheet(1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(book.sheet(2), nullptr);
    // Long enough to run through two CONTINUE records; then many short ones behind it.
    QByteArray longText;
    for (int i = 0; i < 20000; ++i)
        longText.append(static_cast<char>('a' + i % 26));
    longText.append("\xe9"); // Latin-1 e acute
    book.cell(sheet, 0, 0).setText(longText);
    // 2000 more strings after the long one enlarge the shared string table.
    for (int r = 1; r <= 2000; ++r)
        book.cell(sheet, r, 1).setText("text " + QByteArray::number(r));
    book.cell(sheet, 2, 1).setInteger(-5); // replaces a text; its string drops out of the table
    EXPECT_TRUE(book.cell(sheet, 3, 0).isEmpty());
    EXPECT_FALSE(book.cell(sheet, 3, 1).isEmpty());
    // Column 256 and row 65536 are one past the format's limits. cell() returns an invalid cell
    // for them.
    EXPECT_FALSE(book.cell(sheet, 0, 256).isValid());
    EXPECT_FALSE(book.cell(sheet, 65536, 0).isValid());
    ASSERT_TRUE(book.saveAs(path.toUtf8())) << book.errorString().toStdString();

    const QList<SheetCells> sheets = readWithXlrd(path);
    ASSERT_EQ(sheets.size(), 2);
    // Sheet1 was never written to, so it reads back with no rows.
    EXPECT_EQ(sheets[0].name, QStringLiteral("Sheet1"));
    EXPECT_TRUE(sheets[0].rows.isEmpty());
    EXPECT_EQ(sheets[1].name, QStringLiteral("Second"));
    ASSERT_EQ(sheets[1].rows.size(), 2001);
    EXPECT_EQ(sheets[1].rows[0][0], QString::fromLatin1(longText));
    EXPECT_EQ(sheets[1].rows[2][1], QStringLiteral("#-5.0"));
    for (int r : {1, 3, 1000, 2000})
        EXPECT_EQ(sheets[1].rows[r][1], QStringLiteral("text %1").arg(r));
    const QList<SheetCells> lenient = readWithSsconvert(path, 2);
    ASSERT_EQ(lenient.size(), 2);
    EXPECT_EQ(lenient[1].rows.value(2000).value(1), QStringLiteral("text 2000"));
}

// Every cell of the format's 65536 rows and 256 columns, made up as it is read.
class FullSheet : public Biff8Sheet {
public:
    QByteArray name() const override { return "Full"; }
    bool readCells(const CellVisitor& visit, QString*) const override
    {
        Biff8Cell cell;
        cell.number = 0.5; // the long number form
        // 65536 × 256 cells per sheet are produced while they are visited, so none are held in
        // memory. The 0.5 value forces the long number record.
        for (cell.row = 0; cell.row < XlsSheet::kMaxRows; ++cell.row) {
            for (cell.column = 0; cell.column < XlsSheet::kMaxColumns; ++cell.column)
                visit(cell);
        }
        return true;
    }
};

TEST(XlsWorkbook, AWorkbookBeyondTheFormatsSizeIsRefusedAndNothingIsLeft)
{
    QTemporaryDir dir;
    const FullSheet sheet;
    // Eight full sheets take about 2.4 GB; the sheets' offsets and the stream end at 2 GB.
    const std::vector<const Biff8Sheet*> sheets(8, &sheet);
    QString error;
    // The save fails with a message naming the 2048 MB limit. The empty-folder check shows that no
    // partial or temporary file remains.
    EXPECT_FALSE(saveBiff8Workbook(dir.filePath(QStringLiteral("huge.xls")).toUtf8(), sheets, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("at most 2048 MB"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
