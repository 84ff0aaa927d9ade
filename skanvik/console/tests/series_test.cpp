// A name series across restarts on one disk: rotation deletes what earlier runs of the series
// wrote, and only that; names taken by other files are skipped, never written through; parts
// without a scan do not stay behind.
#include "qt_printers.h"
#include "recorder_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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

namespace {

// "File closed: NAME, N scans, M missed" lines of a recorder's output: name -> {N, M}.
std::map<QString, std::pair<qint64, qint64>> closedParts(const QString& output)
{
    static const QRegularExpression line("\nFile closed: (\\S+), (\\d+) scans, (\\d+) missed\n");
    std::map<QString, std::pair<qint64, qint64>> parts;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        parts[m.captured(1)] = {m.captured(2).toLongLong(), m.captured(3).toLongLong()};
    }
    return parts;
}

qint64 figure(const QString& output, const QString& label)
{
    const QRegularExpressionMatch m = QRegularExpression("\n" + label + ":\t(\\d+)").match(output);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

TEST(Series, ACompressedWeekAccountsForEveryScan)
{
    // Four planned hours a second: a day in six seconds, a window of twelve hours opening half
    // a second after the start, parts of an hour. The scanner leaves out every 40th scan and
    // garbles every 97th. First run: three days, the scanner dead for the first two hours of
    // the second day's window. Second run, after a restart: three more days on a disk that
    // holds only some parts above the reserve, so parts of both runs are rotated away. Then
    // another writer fills the disk, and a third run stops at once.
    QTemporaryDir keep;
    const QTime now = QTime::currentTime();
    const QString window =
        now.addSecs(2 * 3600).toString("HH:mm") + "," + now.addSecs(14 * 3600).toString("HH:mm");
    const QString script = QStringLiteral(R"(
keep=%1; rec=$1; bin=$(dirname "$rec")
free() { df --output=avail -B1 . | tail -1; }
sim() { "$bin/skanvik-sim" --tcp 127.0.0.1:$2 --trace-scans --skip-every 40 --bad-checksum-every 97 >"$keep/$1" & simpid=$!; }
sim sim1.log 0; sleep 0.3
port=$(head -1 "$keep/sim1.log" | sed 's/.*://')
export SKANVIK_TCP_PORT=$port
args="-e 127.0.0.1 -f week -p 1h -t %2 --status $keep/status.json"
"$rec" $args -d 3d --min-free 1M >"$keep/run1.log" & recpid=$!
sleep 4.5; kill $simpid; wait $simpid
sleep 2.5; sim sim2.log $port
wait $recpid; echo "run1 $?" >>"$keep/status.txt"; cp "$keep/status.json" "$keep/status1.json"
"$rec" $args -d 3d --rotate --min-free $(( $(free) - 500000 )) >"$keep/run2.log"; echo "run2 $?" >>"$keep/status.txt"
cp "$keep/status.json" "$keep/status2.json"
reserve=$(( $(free) + 1000000 ))
dd if=/dev/zero of=other bs=1M count=2 2>/dev/null
"$rec" $args -d 1d --rotate --min-free $reserve >"$keep/run3.log"; echo "run3 $?" >>"$keep/status.txt"
rm other
kill $simpid; wait $simpid
cp -a . "$keep/disk"
)")
                               .arg(keep.path(), window);
    const DiskRun run = runOnPrivateDisk(script, "1", 14400, 120000);
    if (run.status == 99 || run.status == 98)
        GTEST_SKIP() << "no private tmpfs here (needs root)";
    const auto text = [&](const QString& name) {
        QFile f(keep.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString run1 = text("run1.log"), run2 = text("run2.log"), run3 = text("run3.log");
    ASSERT_EQ(text("status.txt"), "run1 0\nrun2 0\nrun3 3\n") << run.output << run1 << run2 << run3;

    // The dead scanner at the second opening is missed time, and said as a connection error.
    EXPECT_TRUE(run1.contains("Could not connect to Ethernet device 127.0.0.1")) << run1;
    EXPECT_GE(run1.count("Window closed at"), 2) << run1;
    // The second run went on with the series and rotated parts of both runs.
    EXPECT_TRUE(run2.contains("Earlier parts of this series: ")) << run2;
    EXPECT_TRUE(run2.contains("deleted the oldest part week_0000.qlf")) << run2;
    EXPECT_TRUE(run3.contains("is filled by other files: ")) << run3;
    EXPECT_FALSE(run3.contains("deleted the oldest part")) << run3;

    // Per process: the totals are the sum of its parts, in the console and in the status file.
    for (const auto& [log, status] :
         {std::pair{run1, QString("status1.json")}, std::pair{run2, QString("status2.json")}}) {
        qint64 scans = 0, missed = 0;
        for (const auto& [name, counts] : closedParts(log)) {
            scans += counts.first;
            missed += counts.second;
        }
        EXPECT_GT(scans, 0) << log;
        EXPECT_EQ(figure(log, "Scan count"), scans) << log;
        const qint64 printedMissed = figure(log, "Scans missed");
        // What a fault still open at the end adds belongs to no part.
        EXPECT_GE(printedMissed, missed) << log;
        const QJsonObject json = QJsonDocument::fromJson(text(status).toUtf8()).object();
        EXPECT_EQ(json.value("scans").toInteger(), scans) << text(status).toStdString();
        EXPECT_EQ(json.value("missed").toInteger(), printedMissed) << text(status).toStdString();
        EXPECT_TRUE(json.value("file").isNull());
    }
    // The dead scanner: two planned hours at 25 ms a scan, counted before the first part of
    // that opening (the scanner was restarted, so on the recorder's clock).
    std::map<QString, std::pair<qint64, qint64>> all = closedParts(run1);
    all.merge(closedParts(run2));
    const qint64 deadScans = 2 * 3600 * 1000 / 14400 / 25;
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& part) {
        return part.second.second >= deadScans / 2;
    })) << run1.toStdString();

    // Every part left on disk holds the scans its "File closed:" line counted, and the overview
    // (reading the list of parts beside them) gives the same scans and missed scans.
    QStringList left;
    qint64 scansLeft = 0, missedLeft = 0;
    for (const QString& name :
         QDir(keep.filePath("disk")).entryList({"week_*.qlf"}, QDir::Files, QDir::Name)) {
        ASSERT_TRUE(all.count(name)) << name.toStdString();
        const Recording part = readRecording(keep.filePath("disk/" + name));
        EXPECT_EQ(part.error, QString()) << name.toStdString();
        EXPECT_EQ(static_cast<qint64>(part.scans.size()), all[name].first) << name.toStdString();
        scansLeft += all[name].first;
        missedLeft += all[name].second;
        left << keep.filePath("disk/" + name);
    }
    ASSERT_GE(left.size(), 3);
    EXPECT_LT(left.size(), static_cast<int>(all.size())) << "rotation deleted some";
    QProcess overview;
    overview.start(kBin + "/qlf-convert", QStringList{"--overview", keep.filePath("week.png")} + left);
    ASSERT_TRUE(overview.waitForFinished(60000));
    const QString said =
        QString::fromUtf8(overview.readAllStandardOutput() + overview.readAllStandardError());
    EXPECT_EQ(overview.exitCode(), 0) << said;
    EXPECT_TRUE(said.contains(QStringLiteral("%1 parts, %2 scans, %3 missed, drawn in ")
                                  .arg(left.size())
                                  .arg(scansLeft)
                                  .arg(missedLeft)))
        << said << "\n"
        << run1 << run2;

    // Nothing was written that the scanner did not send: written scans are at most the good
    // scans sent, across both simulator processes.
    const QString sent = text("sim1.log") + text("sim2.log");
    const qint64 good = sent.count(QRegularExpression("^> \\d+ \\d+$", QRegularExpression::MultilineOption));
    qint64 written = 0;
    for (const auto& [name, counts] : all)
        written += counts.first;
    EXPECT_LE(written, good);
    EXPECT_GT(written, good * 8 / 10) << "the scans in flight at each closing and stop are few";
}
