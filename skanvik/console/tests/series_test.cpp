// A name series across restarts on one disk: rotation deletes what earlier runs of the series
// wrote, and only that; names taken by other files are skipped, never written through; parts
// without a scan do not stay behind.
#include "qt_printers.h"
#include "recorder_harness.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kPrivateTmpfs = QStringLiteral(TEST_SOURCE_DIR "/../../../cmake/on-private-tmpfs.sh");

// Runs `script` (sh, with "$@" the recorder and its path) on a private tmpfs; the output of the
// script and the recorder, the exit status, and the folder's entries afterwards (name -> type|size|md5).
struct DiskRun {
    int status = -1;
    QString output;
    std::map<QString, QString> entries;
};

DiskRun runOnPrivateDisk(const QString& script, const QString& port, double timeScale, int timeoutMs)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk"), listing = dir.filePath("listing");
    QDir().mkpath(disk);
    RecorderProcess recorder(dir.path(), {}, port, timeScale,
                             {kPrivateTmpfs, disk, listing, "true", "sh", "-c", script, "sh"});
    DiskRun run;
    run.status = recorder.exitCode(timeoutMs);
    run.output = recorder.output() + recorder.errors();
    QFile file(listing);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                run.entries[QString::fromUtf8(line.left(line.indexOf('|')))] =
                    QString::fromUtf8(line.mid(line.indexOf('|') + 1));
    return run;
}

QString typeOf(const DiskRun& run, const QString& name)
{
    const auto it = run.entries.find(name);
    return it == run.entries.end() ? QString() : it->second.section('|', 0, 0);
}

} // namespace

TEST(Series, RotationAcrossRestartsDeletesOnlyPartsTheSeriesWrote)
{
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // Parts of a planned minute take half a second. Between the runs a user's file replaces
    // run_0001.qlf, a link waits under the next name, and the disk fills up from outside.
    const QString script = QStringLiteral(R"(
rec=$1
free() { df --output=avail -B1 . | tail -1; }
"$rec" -e 127.0.0.1 -f run -d 3m -p 1m --min-free 1M; echo "== first $?"
printf 'user data\n' >user; mv user run_0001.qlf
ln -s target.qlf run_0003.qlf
# Below the reserve now: only deleting run_0000 (and later run_0002) makes room.
"$rec" -e 127.0.0.1 -f run -d 2m -p 1m --rotate --min-free $(( $(free) + 60000 )); echo "== second $?"
ls -1 >before
# Another writer: our parts cannot free what this reserve needs.
"$rec" -e 127.0.0.1 -f run -d 2m -p 1m --rotate --min-free $(( $(free) + 30000000 )); echo "== third $?"
ls -1 | cmp -s before - && echo "== nothing deleted"
rm before
)");
    const DiskRun run = runOnPrivateDisk(script, sim.port(), 120, 60000);
    if (run.status == 99 || run.status == 98)
        GTEST_SKIP() << "no private tmpfs here (needs root)";
    const QString& out = run.output;
    ASSERT_TRUE(out.contains("== first 0\n")) << out;
    ASSERT_TRUE(out.contains("== second 0\n")) << out;

    // The second run knew the first one's parts, went on with their numbers, and deleted the
    // oldest of them to get the reserve back.
    EXPECT_TRUE(out.contains("Earlier parts of this series: 2 (run_0000.qlf to run_0002.qlf)")) << out;
    EXPECT_TRUE(out.contains("Disk almost full: deleted the oldest part run_0000.qlf (")) << out;
    EXPECT_FALSE(run.entries.count("run_0000.qlf"));
    // The link is skipped and said so, never written through nor deleted.
    EXPECT_TRUE(out.contains("Not writing run_0003.qlf: a file this recorder did not write has the name. "
                             "The series goes on with run_0004.qlf."))
        << out;
    EXPECT_EQ(typeOf(run, "run_0003.qlf"), "symbolic link");
    EXPECT_FALSE(run.entries.count("target.qlf"));
    // The user's file is not a part of ours any more: never deleted.
    EXPECT_EQ(run.entries.at("run_0001.qlf").section('|', 1, 1), "10");
    EXPECT_FALSE(out.contains("deleted the oldest part run_0001.qlf")) << out;
    EXPECT_FALSE(out.contains("File created: run_0003.qlf")) << out;
    EXPECT_TRUE(out.contains("File created: run_0004.qlf")) << out;

    // The third run sees that our parts cannot help and deletes nothing.
    EXPECT_TRUE(out.contains("== third 3\n")) << out;
    EXPECT_TRUE(out.contains("== nothing deleted\n")) << out;
    static const QRegularExpression filled(
        "\nRecording Error: Disk almost full: \\S+ is filled by other files: [0-9.]+ [KM]B of ours would "
        "not free the [0-9.]+ MB needed\\.\n");
    EXPECT_TRUE(filled.match(out).hasMatch()) << out;

    // The journal lists exactly the parts of ours still there.
    EXPECT_EQ(typeOf(run, ".run.parts"), "regular file");
    for (const auto& [name, entry] : run.entries) {
        if (name.startsWith("run_") && name != "run_0001.qlf" && name != "run_0003.qlf") {
            EXPECT_EQ(entry.section('|', 0, 0), "regular file") << name.toStdString();
        }
    }
}

TEST(Series, NoEmptyPartIsLeftWhenTheDiskIsFull)
{
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A disk full to the last byte; no reserve, so every attempt creates a part and fails.
    const QString script = QStringLiteral(R"(
rec=$1
dd if=/dev/zero of=filler bs=1M 2>/dev/null
"$rec" -e 127.0.0.1 -f run --min-free 0 --retry-after 60 & pid=$!
sleep 3; kill -INT $pid; wait $pid; echo "== status $?"
rm filler
)");
    const DiskRun run = runOnPrivateDisk(script, sim.port(), 120, 30000);
    if (run.status == 99 || run.status == 98)
        GTEST_SKIP() << "no private tmpfs here (needs root)";
    const QString& out = run.output;
    ASSERT_TRUE(out.contains("== status 0\n")) << out;
    EXPECT_GE(out.count("Trying in"), 2) << out;
    EXPECT_FALSE(out.contains("Switching to timestamp")) << out;
    EXPECT_TRUE(out.contains("\nFile count:\t0\n")) << out;
    for (const auto& [name, entry] : run.entries) {
        EXPECT_FALSE(name.endsWith(".qlf")) << name.toStdString() << " " << entry.toStdString();
    }
}

TEST(Series, ForceNeverReplacesAFifoOrAFolder)
{
    Simulator sim({"--tcp", "127.0.0.1:0"});
    const QString script = QStringLiteral(R"(
rec=$1
mkfifo run_0000.qlf; mkdir run_0000.qlf.zst
"$rec" -e 127.0.0.1 -f run --force; echo "== plain $?"
"$rec" -e 127.0.0.1 -f run --force -z; echo "== zstd $?"
)");
    const DiskRun run = runOnPrivateDisk(script, sim.port(), 1, 30000);
    if (run.status == 99 || run.status == 98)
        GTEST_SKIP() << "no private tmpfs here (needs root)";
    const QString& out = run.output;
    EXPECT_TRUE(
        out.contains("Cannot record into run_0000.qlf: it is a FIFO, not a regular file\n== plain 2\n"))
        << out;
    EXPECT_TRUE(
        out.contains("Cannot record into run_0000.qlf.zst: it is a folder, not a regular file\n== zstd 2\n"))
        << out;
    EXPECT_EQ(typeOf(run, "run_0000.qlf"), "fifo");
    EXPECT_EQ(typeOf(run, "run_0000.qlf.zst"), "directory");
}
