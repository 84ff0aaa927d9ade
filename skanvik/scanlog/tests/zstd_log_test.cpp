// Scan logs written through zstd: what `zstd -d` gives back, what a reader gets from a file cut
// anywhere, and write failures through the compressor.
#include "scan_fixture.h"
#include "scanlog/qlf_input.h"
#include "scanlog/qlf_reader.h"
#include "scanlog/rzt_log_handler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What a reader got from a file: whether the header parsed, how many scans followed, whether the
// input reported the file as cut short, and the error text.
struct ReadBack {
    bool headerRead = false;
    int scans = 0;
    bool cut = false;
    QString error;
};

ReadBack readBack(const QString& path)
{
    ReadBack r;
    QlfInput input;
    // When the input cannot open the file, only error is set and the other fields keep their
    // defaults.
    if (!input.open(path)) {
        r.error = input.errorString();
        return r;
    }
    QlfReader reader(input.device());
    r.headerRead = reader.readHeader();
    QlfScan scan;
    // Scans are counted only after a good header, until readScan returns false at the end of the
    // data or on an error.
    while (r.headerRead && reader.readScan(&scan))
        ++r.scans;
    // wasCut is read after the loop, once the reader has gone as far as it can.
    r.cut = input.wasCut();
    // An empty error together with cut set is how a clean truncation shows; damaged data leaves an
    // error text instead.
    r.error = reader.errorString();
    return r;
}

QByteArray zstdDecompressed(const QString& path)
{
    QProcess zstd;
    // -c writes the result to stdout, and -q keeps progress output off stderr, so only errors
    // appear there.
    zstd.start(QStringLiteral("zstd"),
               {QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("-q"), path});
    // A timeout or failure gives an empty array, which the caller's ASSERT then catches.
    if (!zstd.waitForFinished(20000) || zstd.exitCode() != 0) {
        ADD_FAILURE() << "zstd -d failed: " << zstd.readAllStandardError().toStdString();
        return {};
    }
    return zstd.readAllStandardOutput();
}

// The same recording, written plain and compressed, must decompress to the same bytes apart from
// the [logtime] values, and must shrink to under a third of the plain size.
TEST(CompressedLog, DecompressesToExactlyThePlainLog)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("run_0000.qlf"));
    const QString packed = dir.filePath(QStringLiteral("run_0000.qlf.zst"));
    // These are two separate runs, so their logtime values can differ.
    writeRecording(plain, 40);
    writeRecording(packed, 40);
    const QByteArray text = readBytes(plain);
    const QByteArray unpacked = zstdDecompressed(packed);
    ASSERT_FALSE(unpacked.isEmpty());
    // Only the wall-clock times of the two runs may differ.
    EXPECT_EQ(unpacked.size(), text.size());
    EXPECT_EQ(withoutLogtimes(unpacked).toStdString(), withoutLogtimes(text).toStdString());
    // packed*3 < plain means the compressed file is under a third of the plain one.
    EXPECT_LT(QFileInfo(packed).size() * 3, QFileInfo(plain).size());

    const ReadBack r = readBack(packed);
    EXPECT_TRUE(r.headerRead);
    EXPECT_EQ(r.scans, 40);
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.error, QString());
}

// Suffix matching ignores case: "CAPS.QLF.ZST" creates a compressed log that starts with the four
// bytes checked below, even after an immediate close. A .zst after any other suffix is refused
// with the handler's format error.
TEST(CompressedLog, NamesAreTheSuffixRulesOfTheScanLog)
{
    QTemporaryDir dir;
    RztLogHandler log;
    ASSERT_TRUE(log.create(dir.filePath(QStringLiteral("CAPS.QLF.ZST"))));
    log.close();
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("CAPS.QLF.ZST"))).left(4),
              QByteArray("\x28\xB5\x2F\xFD", 4));
    EXPECT_FALSE(log.create(dir.filePath(QStringLiteral("other.csv.zst"))));
    EXPECT_EQ(log.lastError(), QStringLiteral("File format not supported."));
}

// Where a cut falls, counted in the compressed file's bytes.
enum class At { Start, InMagic, AfterHeader, InBlock, AfterBlock, BeforeFrameEnd, Whole };
struct CutCase {
    const char* what;
    At at;
    int block; // for InBlock and AfterBlock: 1-based scan block
};

// Blocks 1, 7, 13 and 20 of the 20 written cover the first, a middle and the last block; `block`
// is ignored for the other positions.
const CutCase kCutCases[] = {
    {"empty file", At::Start, 0},
    {"inside the magic number", At::InMagic, 0},
    {"after the header", At::AfterHeader, 0},
    {"inside the first block", At::InBlock, 1},
    {"right after block 7", At::AfterBlock, 7},
    {"inside block 13", At::InBlock, 13},
    {"inside the last block", At::InBlock, 20},
    {"inside the frame's end", At::BeforeFrameEnd, 0},
    {"the whole file", At::Whole, 0},
};

// gtest uses this to print a failing case as its description rather than its raw bytes.
void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.what;
}

class CutFile : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFile, GivesEveryBlockBeforeTheCutAndSaysItWasCut)
{
    const CutCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.qlf.zst"));
    // 20 scans give 21 sizes: ends[0] after the header and ends[b] after block b.
    const std::vector<qint64> ends = writeRecording(path, 20);
    ASSERT_EQ(ends.size(), 21u);
    const QByteArray whole = readBytes(path);

    // size is the number of bytes kept, and blocks is how many scans must still be readable from
    // them.
    qint64 size = 0;
    int blocks = 0;
    switch (c.at) {
    case At::Start: break;
    case At::InMagic: size = 3; break;
    case At::AfterHeader: size = ends[0]; break;
    case At::InBlock:
        // Cuts at the midpoint of the block, so only the blocks before it survive. For block 13,
        // the cut lies halfway between ends[12] and ends[13], and 12 scans are expected.
        size = (ends[c.block - 1] + ends[c.block]) / 2;
        blocks = c.block - 1;
        break;
    case At::AfterBlock:
        size = ends[c.block];
        blocks = c.block;
        break;
    case At::BeforeFrameEnd:
        // Dropping only the last byte keeps all 20 scans, but the file must still be reported as
        // cut.
        size = whole.size() - 1;
        blocks = 20;
        break;
    case At::Whole:
        size = whole.size();
        blocks = 20;
        break;
    }
    // The cut copy overwrites the recording in place.
    writeBytes(path, whole.left(static_cast<int>(size)));

    const ReadBack r = readBack(path);
    // With fewer bytes than the header (an empty file or 3 bytes) there is no header to read;
    // every other cut keeps it.
    EXPECT_EQ(r.headerRead, c.at != At::Start && c.at != At::InMagic);
    EXPECT_EQ(r.scans, blocks);
    // Only the untouched file counts as not cut.
    EXPECT_EQ(r.cut, c.at != At::Whole);
    // What ends at the cut is the cut, not damage inside the log.
    if (c.at != At::Start && c.at != At::InMagic) {
        EXPECT_EQ(r.error, QString()) << r.error.toStdString();
    }
}

// Names the instances case0 to case8 by index, because the descriptions contain spaces, which
// gtest test names cannot.
INSTANTIATE_TEST_SUITE_P(Offsets, CutFile, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Every byte of block 5 after its first four is XORed with 0x5A. That must show as a damage error,
// not a cut, and at most the four blocks before it may come back.
TEST(CompressedLog, DamagedDataIsAReadError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.qlf.zst"));
    const std::vector<qint64> ends = writeRecording(path, 10);
    QByteArray bytes = readBytes(path);
    for (qint64 i = ends[4] + 4; i < ends[5]; ++i)
        bytes[static_cast<int>(i)] = static_cast<char>(bytes[static_cast<int>(i)] ^ 0x5A);
    writeBytes(path, bytes);
    const ReadBack r = readBack(path);
    EXPECT_TRUE(r.headerRead);
    EXPECT_LE(r.scans, 4);
    EXPECT_TRUE(r.error.contains(QStringLiteral("damaged compressed data"))) << r.error.toStdString();
}

// Under a zero-byte limit, create itself fails. Its error must carry the path and the system's
// "File too large" text, just as a plain log's would.
TEST(CompressedLog, AFullDiskIsAWriteErrorAsForThePlainLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.qlf.zst"));
    RztLogHandler log;
    {
        // Not even the first block fits, as on a full disk.
        const FileSizeLimit tiny(0);
        // Without the limit in place the test would prove nothing, so it stops here.
        ASSERT_TRUE(tiny.isSet());
        EXPECT_FALSE(log.create(path));
    }
    // Checked after the limit's scope has ended, so the message must outlast the limit.
    EXPECT_EQ(log.lastError(), QStringLiteral("Could not write %1: File too large").arg(path));
}

// Under a 2000-byte limit, scans are written until one is refused. The file must then hold exactly
// the accepted scans and read as a clean cut with no error.
TEST(CompressedLog, AFileThatStopsGrowingKeepsEveryAcceptedBlock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.qlf.zst"));
    RztLogHandler log;
    ASSERT_TRUE(log.create(path));
    log.setFlush(true);
    log.setCaptureMode(1);
    log.writeSensorParameters(zsd::SensorParameter());
    log.writeCaptureMode(1);
    log.writeScanMsec(25);
    log.writeStartStep(0);
    log.writeEndStep(49);
    log.writeSerialNumber(QStringLiteral("H1"));

    int accepted = 0;
    int refusedAfter = -1;
    QString error;
    int afterwards = 0;
    {
        // A file size limit makes the kernel refuse part of a block, as a full disk does.
        const FileSizeLimit small(2000);
        ASSERT_TRUE(small.isSet());
        // 400 scans of 50 steps would pass 2000 bytes many times over; the ASSERT below requires
        // that a refusal came.
        for (int n = 0; n < 400; ++n) {
            std::vector<zsd::EchoList> steps;
            for (int k = 0; k < 50; ++k)
                steps.push_back({(k * 7919 + n * 104729) % 30000}); // barely compressible
            if (log.writeScan(scanOf(steps), scanOf({}), n) < 0) {
                // refusedAfter is the number of scans accepted before the first refusal; it stays
                // -1 if no scan was refused.
                refusedAfter = accepted;
                break;
            }
            ++accepted;
        }
        error = log.lastError();
        // A one-step scan written after the refusal must be refused too.
        afterwards = log.writeScan(scanOf({{1}}), scanOf({}), 999);
    }

    // Greater than 0 means at least one scan fitted before one was refused.
    ASSERT_GT(refusedAfter, 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not write ") + path)) << error.toStdString();
    EXPECT_LT(afterwards, 0) << "nothing may follow a lost block in the compressed stream";
    log.close();
    // close runs after the limit is lifted, yet the file must still be no larger than 2000 bytes.
    EXPECT_LE(QFileInfo(path).size(), 2000);
    const ReadBack r = readBack(path);
    EXPECT_EQ(r.scans, accepted);
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.error, QString());
}

} // namespace

// The application name and version are set before the tests run, so any code under test that reads
// them sees these values.
int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
