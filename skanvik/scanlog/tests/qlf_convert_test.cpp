// qlf-convert as a user runs it: compressed and cut inputs, outputs that are the input under
// another name, and outputs that fail half-way.
#include "qlf_convert_run.h"
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// qlf-convert IN OUT, optionally under a file size limit (bytes) that stands in for a full disk.
ToolRun convert(const QString& in, const QString& out, qint64 fileSizeLimit = 0)
{
    // Every conversion gets at most 60 seconds.
    return runQlfConvert({in, out}, 60000, fileSizeLimit);
}

bool hardLink(const QString& existing, const QString& name)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(name).constData()) == 0;
}

// Each output test loops over these four endings, covering every writer.
const char* const kOutputEndings[] = {"csv", "xls", "xy", "png"};

TEST(QlfConvertOutputs, AnOutputLinkedToTheInputIsRefusedAndTheInputKept)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("g.qlf"));
    const QString packed = dir.filePath(QStringLiteral("g.qlf.zst"));
    writeRecording(plain, 5);
    writeRecording(packed, 5);
    for (const QString& input : {plain, packed}) {
        const QByteArray before = readBytes(input);
        for (const char* ending : kOutputEndings) {
            const QString link = dir.filePath(QStringLiteral("h.%1").arg(QLatin1String(ending)));
            // link() fails on an existing name, and the previous input's round left this one.
            QFile::remove(link);
            // The hard link makes the output name the same file as the input. The conversion must
            // be refused before anything is written.
            ASSERT_TRUE(hardLink(input, link));
            const ToolRun run = convert(input, link);
            EXPECT_EQ(run.exitCode, 1) << ending;
            EXPECT_TRUE(run.err.contains(QStringLiteral("is the input file"))) << run.err.toStdString();
            EXPECT_EQ(readBytes(input), before) << ending;
        }
    }
    // A symbolic link is the file it points at, too.
    const QString symlink = dir.filePath(QStringLiteral("s.csv"));
    // Converting onto a symbolic link to the input also exits 1. The input still begins with its
    // header.
    ASSERT_TRUE(QFile::link(plain, symlink));
    EXPECT_EQ(convert(plain, symlink).exitCode, 1);
    EXPECT_EQ(readBytes(plain).left(9), QByteArray("[appName]"));
}

TEST(QlfConvertOutputs, AFailedWriteLeavesTheOldOutputAndSaysNothingWasWritten)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("big.qlf"));
    writeRecording(input, 120, 361);
    for (const char* ending : kOutputEndings) {
        const QString output = dir.filePath(QStringLiteral("o.%1").arg(QLatin1String(ending)));
        const QString keep = dir.filePath(QStringLiteral("keep.%1").arg(QLatin1String(ending)));
        // keep is a second name for the old output. Both must still read "OLD" after the failed
        // run.
        writeBytes(output, "OLD");
        ASSERT_TRUE(hardLink(output, keep));
        // Hidden files are listed too, so a dot-named staging file left behind would show in the
        // comparison below.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        // The 2000-byte limit makes each writer fail part-way through this recording.
        const ToolRun run = convert(input, output, 2000);
        EXPECT_EQ(run.exitCode, 1) << ending << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Nothing was written to ") + output))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unknown error"))) << "the reason is named";
        // A failed write prints no success line on either stream.
        EXPECT_FALSE(run.err.contains(QStringLiteral("scans written"))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("scans written"))) << run.out.toStdString();
        EXPECT_EQ(readBytes(output), QByteArray("OLD")) << ending;
        EXPECT_EQ(readBytes(keep), QByteArray("OLD")) << ending;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before) << "no temporary file left";
    }
}

TEST(QlfConvertOutputs, ASuccessfulRunReplacesTheOutputButNotOtherNamesOfTheOldOne)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("g.qlf"));
    writeRecording(input, 3, 4);
    const QString output = dir.filePath(QStringLiteral("o.csv"));
    const QString keep = dir.filePath(QStringLiteral("keep.csv"));
    writeBytes(output, "OLD");
    // Mode 0600 lets the check at the end see that the old file's permissions carried over to the
    // new one.
    ASSERT_TRUE(QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(hardLink(output, keep));
    const ToolRun run = convert(input, output);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("3 scans written to %1\n").arg(output));
    EXPECT_TRUE(readBytes(output).startsWith("Timestamp,Distance0,"));
    // A heading and three scan rows make 4 newlines.
    EXPECT_EQ(readBytes(output).count('\n'), 4);
    // keep still names the old file, because the new output replaced only the name o.csv.
    EXPECT_EQ(readBytes(keep), QByteArray("OLD"));
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u) << "the old output's permissions carry over";
}

// An output is a regular file of the converter's own: a device, FIFO or folder under its name is
// refused before anything is written, and a link under it is replaced as a name while the file
// it points at ("precious", or a device) keeps its bytes. Made on a private tmpfs.
TEST(QlfConvertOutputs, OutputNamesThatAreNotRegularFilesOrAreLinks)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("g.qlf"));
    writeRecording(input, 3, 4);
    struct Case {
        const char* name;
        const char* setup;
        const char* output;
        const char* refused; // the reason given; null: the run succeeds
    };
    // The hard link to a device is refused, because the name is itself that device node. A
    // symbolic link to the same node is replaced as a name and succeeds.
    const Case cases[] = {
        {"fifo", "mkfifo o.csv", "o.csv", "it is a FIFO, not a regular file"},
        {"device", "mknod o.xy c 1 3", "o.xy", "it is a character device, not a regular file"},
        {"hard link to a device", "mknod full c 1 7; ln full o.xls", "o.xls", "it is a character device"},
        {"folder", "mkdir o.png", "o.png", "it is a folder, not a regular file"},
        {"symbolic link to a device", "mknod full c 1 7; ln -s full o.csv", "o.csv", nullptr},
        {"symbolic link", "ln -s precious o.xy", "o.xy", nullptr},
        {"symbolic link, picture", "ln -s precious o.png", "o.png", nullptr},
        {"hard link", "ln precious o.xls", "o.xls", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every run starts from the same folder: a copy of the input, a file "precious" holding
        // that word, and the case's own nodes or links.
        const QString setup =
            QStringLiteral("cp '%1' g.qlf; printf precious >precious; %2").arg(input, c.setup);
        const QString output = QLatin1String(c.output);
        // Running true makes no change after setup, so its listing is the baseline for comparison.
        const TmpfsRun before = runOnPrivateTmpfs(setup, QStringLiteral("true"), {}, 60000);
        TmpfsRun after = runOnPrivateTmpfs(setup, qlfConvertProgram(), {"g.qlf", output}, 60000);
        // Skipped where no private mount namespace or device node can be made.
        if (after.skipped)
            GTEST_SKIP() << after.why.toStdString();
        ASSERT_TRUE(before.entries.count("precious"));
        if (c.refused) {
            EXPECT_EQ(after.run.exitCode, 1);
            EXPECT_TRUE(after.run.err.contains(QStringLiteral("Cannot create %1: %2").arg(output, c.refused)))
                << after.run.err.toStdString();
            // A refused run must leave every entry, type, size and digest as setup made them.
            EXPECT_EQ(after.entries, before.entries) << "nothing written, nothing replaced";
            continue;
        }
        EXPECT_EQ(after.run.exitCode, 0) << after.run.err.toStdString();
        EXPECT_EQ(after.run.out, QStringLiteral("3 scans written to %1\n").arg(output));
        // rfind at position 0 checks that the entry begins with the type "regular file|".
        EXPECT_TRUE(after.entries[output.toStdString()].rfind("regular file|", 0) == 0);
        // Only the output's own entry may differ from the baseline: the link's target keeps its
        // bytes, and no temporary entry appears.
        std::map<std::string, std::string> expected = before.entries;
        expected[output.toStdString()] = after.entries[output.toStdString()];
        EXPECT_EQ(after.entries, expected) << "the linked file keeps its bytes, no temporary file is left";
    }
}

TEST(QlfConvertOutputs, CompressedLogsConvertLikePlainOnesAndACutOneSaysSo)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("run.qlf"));
    const QString packed = dir.filePath(QStringLiteral("run.qlf.zst"));
    writeRecording(plain, 30);
    // The returned offsets mark where the packed file's blocks end, so it can be cut at known
    // points.
    const std::vector<qint64> ends = writeRecording(packed, 30);

    const QString fromPlain = dir.filePath(QStringLiteral("plain.csv"));
    const QString fromPacked = dir.filePath(QStringLiteral("packed.csv"));
    ASSERT_EQ(convert(plain, fromPlain).exitCode, 0);
    const ToolRun whole = convert(packed, fromPacked);
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_EQ(whole.err, QString());
    EXPECT_EQ(readBytes(fromPacked), readBytes(fromPlain));

    // Cut inside block 18: the 17 blocks before it are converted, with a note.
    const QString cut = dir.filePath(QStringLiteral("cut.qlf.zst"));
    // Cut halfway between ends[17] and ends[18]: 17 scans survive, giving a heading plus 17 rows,
    // 18 newlines, that match the start of the plain conversion.
    writeBytes(cut, readBytes(packed).left(static_cast<int>((ends[17] + ends[18]) / 2)));
    const QString fromCut = dir.filePath(QStringLiteral("cut.csv"));
    const ToolRun run = convert(cut, fromCut);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("17 scans written to %1\n").arg(fromCut));
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 was cut short").arg(cut))) << run.err.toStdString();
    EXPECT_EQ(readBytes(fromCut), readBytes(fromPlain).left(readBytes(fromCut).size()));
    EXPECT_EQ(readBytes(fromCut).count('\n'), 18);

    // Cut before the header ends: nothing to convert.
    writeBytes(cut, readBytes(packed).left(static_cast<int>(ends[0] / 2)));
    const ToolRun early = convert(cut, fromCut);
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_TRUE(early.err.contains(QStringLiteral("was cut short before its header ended")))
        << early.err.toStdString();
}

TEST(QlfConvertOutputs, AScanLongerThanTheHeaderAllowsIsSkippedAndReportedInEveryOutput)
{
    // Three steps in the header; one scan line of two million steps between two good scans.
    const QByteArray header =
        "[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n[model]\nRZT-K7\n[frontStep]\n384\n"
        "[minDistance]\n20\n[maxDistance]\n5600\n[motorSpeed]\n600\n[totalSteps]\n1024\n"
        "[captureMode]\nGE_Capture_mode\n[scanMsec]\n100\n[startStep]\n10\n[endStep]\n12\n"
        "[serialNumber]\nH1\n";
    const auto block = [](const QByteArray& data, int timestamp) {
        return "[timestamp]\n" + QByteArray::number(timestamp) +
               "\n[logtime]\n2026-12-15 01:02:03.456\n[scan]\n" + data + "\n";
    };
    // Three steps per scan, matching startStep 10 to endStep 12.
    const QByteArray first = block("1200|5;1300|6;1400|7", 100);
    const QByteArray last = block("2200|5;2300|6;2400|7", 200);
    QTemporaryDir dir;
    // The same name in two folders: the pictures carry the input's name.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("damaged")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("clean")));
    // The same file name in both folders, so the pictures, which carry the input's name, can be
    // compared byte for byte.
    const QString damaged = dir.filePath(QStringLiteral("damaged/run.qlf"));
    const QString clean = dir.filePath(QStringLiteral("clean/run.qlf"));
    writeBytes(damaged, header + first + block(QByteArray("1|2;").repeated(2000000).chopped(1), 150) + last);
    writeBytes(clean, header + first + last);

    for (const char* ending : kOutputEndings) {
        const QString fromDamaged = dir.filePath(QStringLiteral("damaged/out.%1").arg(QLatin1String(ending)));
        const QString fromClean = dir.filePath(QStringLiteral("clean/out.%1").arg(QLatin1String(ending)));
        ASSERT_EQ(convert(clean, fromClean).exitCode, 0) << ending;
        const ToolRun run = convert(damaged, fromDamaged);
        EXPECT_EQ(run.exitCode, 1) << ending;
        EXPECT_TRUE(run.err.contains(
            QStringLiteral(
                "%1: line 38: 1 damaged scan skipped: longer than the header's 3 steps (steps 10..12, at most 3 "
                "echoes each) allow.\n2 scans written to %2.")
                .arg(damaged, fromDamaged)))
            << run.err.toStdString();
        // The output is the one of the file without the damaged scan.
        EXPECT_EQ(readBytes(fromDamaged), readBytes(fromClean)) << ending;
    }
    // The heading has 7 commas. Each row has a timestamp plus 3 steps × 6 values, 19 commas, and
    // there are two rows.
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("damaged/out.csv"))).count(','), 7 + 2 * 19)
        << "the heading and two rows of three steps";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
