/*
 * Checks RztLogHandler, which writes scan logs that QlfReader reads back. create() writes the
 * opening appName and appVersion items, the header items follow in the recorder's order, and each
 * writeScan() appends one six-line block whose data line follows the capture mode set beforehand.
 * The tests cover the data-line layout of all eight modes, exact header bytes and byte counts,
 * read-back through QlfReader, and the handler's states and failure kinds. They also cover
 * replacing links and existing files, and ending on a whole block when the file can no longer
 * grow.
 */
#include "scan_fixture.h"
#include "scanlog/qlf_reader.h"
#include "scanlog/rzt_log_handler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A scan in one mode and the exact data line it must produce; intensities are empty when the mode
// carries none, or short to test padding.
struct DataLineCase {
    const char* what;
    int mode;
    std::vector<zsd::EchoList> distances;
    std::vector<zsd::EchoList> intensities;
    const char* line;
};

// Mode numbers 1 to 8 are GD, GE, HD, HE, MD, ME, ND and NE. Single-echo modes write only the
// first echo, and missing intensities become 0. An empty step is written as 0 in modes 1 and 6 but
// left empty in modes 3 and 7. Mode 8 drops the intensities of steps without a distance.
const DataLineCase kDataLineCases[] = {
    {"GD, a step without distance", 1, {{1200}, {}, {1187}}, {}, "1200;0;1187"},
    {"MD, no steps", 5, {}, {}, ""},
    {"MD, only the first echo", 5, {{-5, 9}}, {}, "-5"},
    {"GE, short intensity record", 2, {{1200}, {1300}, {1400}}, {{310}}, "1200|310;1300|0;1400|0"},
    {"ME, empty steps on both sides", 6, {{}, {5}}, {{7}, {}}, "0|7;5|0"},
    {"HD, empty middle step", 3, {{1200}, {}, {987}}, {}, "1200;;987"},
    {"ND, three echoes and empty steps", 7, {{}, {1, 2, 3}, {}}, {}, ";1&2&3;"},
    {"HE, two echoes then one", 4, {{1200, 1450}, {987}}, {{310, 95}, {402}}, "1200|310&1450|95;987|402"},
    {"NE, fewer intensities than echoes", 8, {{1, 2, 3}}, {{4, 5}}, "1|4&2|5&3|0"},
    {"NE, intensities ignored without distance", 8, {{}, {7}}, {{1}, {2}}, ";7|2"},
};

void PrintTo(const DataLineCase& c, std::ostream* os)
{
    *os << c.what;
}

class DataLine : public ::testing::TestWithParam<DataLineCase> {};

TEST_P(DataLine, IsWrittenAsOneScanBlock)
{
    const DataLineCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.qlf"));
    QByteArray header;
    {
        RztLogHandler log;
        ASSERT_TRUE(log.create(path));
        log.setFlush(true);
        log.setCaptureMode(c.mode);
        // After create and setCaptureMode, only the opening items are in the file, so every byte
        // after them belongs to the one scan block.
        header = readBytes(path);
        // The time stamp -42 must appear as given, and the returned n must equal the block's byte
        // count.
        const int n = log.writeScan(scanOf(c.distances), scanOf(c.intensities), -42);
        ASSERT_TRUE(log.close());
        const QByteArray block = readBytes(path).mid(header.size());
        EXPECT_EQ(n, block.size());
        // The log time is the current time, so only its shape is checked; the data line is
        // captured for comparison.
        const QRegularExpression pattern(QStringLiteral(
            "^\\[timestamp\\]\\n-42\\n\\[logtime\\]\\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\n"
            "\\[scan\\]\\n(.*)\\n$"));
        const auto match = pattern.match(QString::fromLatin1(block));
        ASSERT_TRUE(match.hasMatch()) << block.toStdString();
        EXPECT_EQ(match.captured(1).toStdString(), c.line);
    }
}

// Named caseN by index because the descriptions hold spaces and commas, which gtest names cannot.
INSTANTIATE_TEST_SUITE_P(EightModes, DataLine, ::testing::ValuesIn(kDataLineCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// firstStep and lastStep match the writeStartStep and writeEndStep calls below, and the model's
// parentheses must survive unchanged.
zsd::SensorParameter parameter()
{
    zsd::SensorParameter p;
    p.model = QStringLiteral("RZT-K7(remark)");
    p.minDistance = 20;
    p.maxDistance = 5600;
    p.totalSteps = 1024;
    p.firstStep = 44;
    p.lastStep = 725;
    p.frontStep = 384;
    p.motorSpeed = 600;
    return p;
}

// The call sequence of the recorder.
int writeHeader(RztLogHandler& log, int mode)
{
    log.setFlush(true);
    log.setCaptureMode(mode);
    // Each write returns its byte count, so the sum covers everything after the opening items.
    int n = log.writeSensorParameters(parameter());
    n += log.writeCaptureMode(mode);
    n += log.writeScanMsec(100);
    n += log.writeStartStep(44);
    n += log.writeEndStep(725);
    n += log.writeSerialNumber(QStringLiteral("H1234567"));
    return n;
}

TEST(ScanLog, HeaderHasEveryItemInOrderWithLineFeedsOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.qlf"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    const int written = writeHeader(log, 6);
    const QByteArray expected =
        "[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n"
        "[model]\nRZT-K7(remark)\n[frontStep]\n384\n[minDistance]\n20\n[maxDistance]\n5600\n"
        "[motorSpeed]\n600\n[totalSteps]\n1024\n[captureMode]\nME_Capture_mode\n[scanMsec]\n100\n"
        "[startStep]\n44\n[endStep]\n725\n[serialNumber]\nH1234567\n";
    // With flushing on, the header is on disk before close.
    EXPECT_EQ(readBytes(path), expected);
    // written excludes the appName and appVersion lines, which create() already wrote.
    EXPECT_EQ(written,
              expected.size() - QByteArray("[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n").size());
    // Each item costs its tag, its value and two line feeds: "[model]" 7 plus "RZT-K7(remark)" 14
    // plus 2, and likewise for the five numeric items.
    EXPECT_EQ(log.writeSensorParameters(parameter()),
              7 + 14 + 2 + 11 + 3 + 2 + 13 + 2 + 2 + 13 + 4 + 2 + 12 + 3 + 2 + 12 + 4 + 2);
}

TEST(ScanLog, SensorTextsCannotBreakTheLinePairs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.qlf"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    // Each CR and LF inside the value becomes a space, so "[scan]" cannot start a tag line of its
    // own; the value ends up as "H12 [scan]  ".
    log.writeSerialNumber(QStringLiteral("H12\n[scan]\r\n"));
    log.close();
    EXPECT_TRUE(readBytes(path).endsWith("[serialNumber]\nH12 [scan]  \n"));
}

TEST(ScanLog, WrittenFileReadsBackScanByScan)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RUN.QLF")); // capitals still mean a scan log
    {
        RztLogHandler log;
        ASSERT_TRUE(log.create(path));
        writeHeader(log, 4);
        // Mode 4 keeps two echoes with intensities, and the empty middle step reads back empty.
        EXPECT_GT(log.writeScan(scanOf({{1200, 1450}, {}, {987}}), scanOf({{310, 95}, {}, {402}}), 7), 0);
        // The missing intensity is padded, so it reads back as {{0}}.
        EXPECT_GT(log.writeScan(scanOf({{1}}), scanOf({}), -8), 0);
    } // the destructor closes
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QlfReader reader(&file);
    ASSERT_TRUE(reader.readHeader()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.header().captureMode, 4);
    EXPECT_EQ(reader.header().parameter.model, QStringLiteral("RZT-K7(remark)"));
    EXPECT_EQ(reader.header().serialNumber, QStringLiteral("H1234567"));
    QlfScan scan;
    ASSERT_TRUE(reader.readScan(&scan)) << reader.errorString().toStdString();
    EXPECT_EQ(scan.timestamp, 7);
    EXPECT_EQ(scan.distances.steps, (std::vector<zsd::EchoList>{{1200, 1450}, {}, {987}}));
    EXPECT_EQ(scan.intensities.steps, (std::vector<zsd::EchoList>{{310, 95}, {}, {402}}));
    // Index 2 counts from start step 44, giving 46.
    EXPECT_EQ(scan.distances.converter.stepOf(2), 46);
    ASSERT_TRUE(reader.readScan(&scan));
    EXPECT_EQ(scan.timestamp, -8);
    EXPECT_EQ(scan.intensities.steps, (std::vector<zsd::EchoList>{{0}}));
    EXPECT_FALSE(reader.readScan(&scan));
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST(ScanLog, StateRulesAndTheirMessages)
{
    QTemporaryDir dir;
    RztLogHandler log;
    // A new handler reports "No errors", while a successful close later leaves empty text instead.
    EXPECT_EQ(log.lastError(), QStringLiteral("No errors"));
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::None);
    EXPECT_EQ(log.state(), RztLogHandler::State::NotCreated);

    // Before any create nothing matches a format; the count still moves on.
    EXPECT_EQ(log.writeScan(scanOf({{1}}), scanOf({}), 0), 0);
    EXPECT_EQ(log.scansWritten(), 1);
    EXPECT_EQ(log.lastError(), QStringLiteral("No errors"));
    EXPECT_EQ(log.setCaptureMode(3), 3);
    EXPECT_EQ(log.captureMode(), 0) << "ignored before the first create";

    EXPECT_FALSE(log.close());
    EXPECT_EQ(log.lastError(), QStringLiteral("Log file is already closed"));
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::AlreadyClosed);

    // Only names ending in .qlf are accepted; a .qlf directory earlier in the path does not count.
    for (const char* name : {"run.txt", "run", "folder.qlf/run"}) {
        EXPECT_FALSE(log.create(dir.filePath(QLatin1String(name)))) << name;
        EXPECT_EQ(log.lastError(), QStringLiteral("File format not supported.")) << name;
        EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::FormatNotSupported) << name;
        EXPECT_EQ(log.state(), RztLogHandler::State::NotCreated) << name;
    }

    // A scan log that cannot be opened closes the handler: scans are skipped silently.
    EXPECT_FALSE(log.create(dir.filePath(QStringLiteral("missing/run.qlf"))));
    EXPECT_EQ(log.lastError(), QStringLiteral("File could not be created."));
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::CannotCreate);
    EXPECT_TRUE(log.isClosed());
    EXPECT_EQ(log.state(), RztLogHandler::State::Closed);
    EXPECT_EQ(log.writeSerialNumber(QStringLiteral("x")), 0);
    EXPECT_EQ(log.lastError(), QStringLiteral("Create log file first!"));
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::NotOpen);
    const int before = log.scansWritten();
    EXPECT_EQ(log.writeScan(scanOf({{1}}), scanOf({}), 0), 0);
    // Scans dropped while closed are not counted.
    EXPECT_EQ(log.scansWritten(), before);
    EXPECT_FALSE(log.close());
    EXPECT_EQ(log.lastError(), QStringLiteral("Create log file first!")) << "unchanged";

    // The same handler goes on with the next file.
    const QString path = dir.filePath(QStringLiteral("next.qlf"));
    // A new create on the same handler opens it again and resets scansWritten to 0.
    ASSERT_TRUE(log.create(path));
    EXPECT_EQ(log.state(), RztLogHandler::State::Open);
    EXPECT_EQ(log.scansWritten(), 0);
    // Mode numbers outside 1 to 8 are refused with 0 bytes and leave captureMode at 0.
    EXPECT_EQ(log.writeCaptureMode(9), 0);
    EXPECT_EQ(log.writeCaptureMode(0), 0);
    EXPECT_EQ(log.captureMode(), 0);
    EXPECT_TRUE(log.close());
    EXPECT_EQ(log.state(), RztLogHandler::State::Closed);
    EXPECT_EQ(log.lastError(), QString());
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::None);
    EXPECT_FALSE(log.close());
    EXPECT_EQ(log.lastError(), QString()) << "a second close leaves the text alone";
    // After close, scans are dropped and the file gains no [scan] tag.
    EXPECT_EQ(log.writeScan(scanOf({{1}}), scanOf({}), 0), 0);
    EXPECT_FALSE(readBytes(path).contains("[scan]"));
}

TEST(ScanLog, CreateEmptiesAnExistingFileAndClosesTheOpenOne)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.qlf"));
    const QString second = dir.filePath(QStringLiteral("b.qlf"));
    {
        QFile f(second);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    RztLogHandler log;
    ASSERT_TRUE(log.create(first));
    log.setCaptureMode(1);
    log.writeScan(scanOf({{5}}), scanOf({}), 1);
    // Creating the second file closes the first with its block complete and truncates the second's
    // 5000 bytes down to the opening items.
    ASSERT_TRUE(log.create(second));
    EXPECT_TRUE(readBytes(first).endsWith("[scan]\n5\n"));
    EXPECT_EQ(readBytes(second), QByteArray("[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n"));
    EXPECT_TRUE(log.fileExists());
    QFile::remove(second);
    // fileExists checks the path on disk, so removing the file turns it false while the handler is
    // still open.
    EXPECT_FALSE(log.fileExists());
}

// A log name that is a link (the recorder's --force onto a name someone linked to another
// recording): the name becomes a new file, the linked recording keeps its bytes.
TEST(ScanLog, CreateReplacesALinkNotTheFileItPointsAt)
{
    QTemporaryDir dir;
    const QString precious = dir.filePath(QStringLiteral("precious.qlf"));
    writeBytes(precious, "another recording\n");
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const QString name = dir.filePath(QStringLiteral("run.qlf"));
        QFile::remove(name);
        // A hard link needs POSIX link(), since QFile::link makes a symbolic link.
        ASSERT_TRUE(symbolic ? QFile::link(precious, name)
                             : ::link(QFile::encodeName(precious).constData(),
                                      QFile::encodeName(name).constData()) == 0);
        RztLogHandler log;
        ASSERT_TRUE(log.create(name));
        log.setCaptureMode(1);
        log.writeScan(scanOf({{5}}), scanOf({}), 1);
        EXPECT_TRUE(log.close());
        // The name is now a regular file with the new log, while precious keeps its own bytes.
        EXPECT_FALSE(QFileInfo(name).isSymLink());
        EXPECT_EQ(readBytes(precious), QByteArray("another recording\n"));
        EXPECT_TRUE(readBytes(name).endsWith("[scan]\n5\n"));
    }
}

// Writes scans until the file refuses one; returns the number accepted.
int writeUntilRefused(RztLogHandler& log, int limit)
{
    // 100 steps of 12345 make a 599-byte data line (100 five-digit values and 99 separators), so
    // each block takes roughly 650 bytes.
    const zsd::SensorDataArray d = scanOf(std::vector<zsd::EchoList>(100, zsd::EchoList{12345}));
    for (int i = 0; i < limit; ++i) {
        // A negative return marks the write the file refused.
        if (log.writeScan(d, scanOf({}), i) < 0)
            return i;
    }
    return limit;
}

TEST(ScanLog, AFullDiskRefusesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.qlf"));
    RztLogHandler log;
    {
        // Not even the first block fits, as on a full disk.
        const FileSizeLimit tiny(0);
        ASSERT_TRUE(tiny.isSet());
        // create fails because not even the opening items can be written.
        EXPECT_FALSE(log.create(path));
    }
    EXPECT_EQ(log.lastError(), QStringLiteral("Could not write %1: File too large").arg(path));
    // The recorder tells this apart from a file that could not be created by the kind alone.
    EXPECT_EQ(log.lastFailure(), RztLogHandler::Failure::WriteFailed);
    // After the failure the handler is closed, so later scans are dropped with 0.
    EXPECT_TRUE(log.isClosed());
    EXPECT_EQ(log.writeScan(scanOf({{1}}), scanOf({}), 0), 0);
}

TEST(ScanLog, AFileThatStopsGrowingEndsAfterAWholeBlock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.qlf"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    writeHeader(log, 1);

    int accepted = 0;
    QString error;
    {
        // A file size limit makes the kernel refuse part of a block, as a full disk does.
        const FileSizeLimit small(3000);
        ASSERT_TRUE(small.isSet());
        // With about 270 header bytes and about 650 bytes per block, only a few blocks fit under
        // 3000 bytes.
        accepted = writeUntilRefused(log, 20);
        error = log.lastError();
    }

    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 20);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not write ") + path)) << error.toStdString();
    EXPECT_TRUE(log.close());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QlfReader reader(&file);
    ASSERT_TRUE(reader.readHeader());
    QlfScan scan;
    int read = 0;
    while (reader.readScan(&scan))
        ++read;
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Reading back exactly the accepted scans with no error shows that the refused block left no
    // partial bytes for the reader to see as damage.
    EXPECT_EQ(read, accepted);
}

} // namespace

int main(int argc, char** argv)
{
    // The handler writes these as its opening appName and appVersion items, which the expected
    // bytes spell out.
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
