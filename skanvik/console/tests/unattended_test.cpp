// Left alone for days: the recorder stops before the disk is full, counts the scans it missed,
// writes a service log, and stops at once with a scanner that no longer answers.
#include "qt_printers.h"
#include "recorder_harness.h"

#include "console/main_console.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <tuple>

namespace {

// The scanner's time stamps wrap at 2^24 = 16,777,216; MissedScans adds this each time a stamp
// falls, to unwrap them.
constexpr qint64 kClockModulo = qint64{1} << 24;

// A tmpfs of a few megabytes in a private mount namespace as the recorder's working folder;
// what it holds is copied to `keep` when the recorder ends.
QStringList onSmallDisk(const QString& disk, const QString& keep, const QString& size)
{
    // Mounts a tmpfs of the given size on $1, or exits 99 when the mount or the cd fails. It
    // shifts off disk and keep, runs the remaining arguments as the command, copies the disk's
    // top-level files to keep even when the command failed, and exits with the command's status.
    // The glob skips dot files, and an empty disk leaves keep empty.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$1\" || exit 99\n"
                                          "disk=$1; keep=$2; shift 2\n"
                                          "cd \"$disk\" || exit 99\n"
                                          "\"$@\"; status=$?\n"
                                          "cp \"$disk\"/* \"$keep\"/ 2>/dev/null\n"
                                          "exit $status\n")
                               .arg(size);
    // The private mount namespace keeps the tmpfs invisible outside this process tree; "sh"
    // becomes $0, so disk and keep are $1 and $2.
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", disk, keep};
}

// Probes by mounting a tmpfs in a throwaway namespace. The result is true only for a normal exit
// with status 0 within five seconds, and the mount goes away with the namespace.
bool canMountTmpfs(const QString& folder)
{
    QProcess probe;
    probe.start("unshare", {"--mount", "--propagation", "private", "mount", "-t", "tmpfs", "tmpfs", folder});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Milliseconds from a signal until the recorder has ended, and its exit status.
struct Stop {
    // Stays -1 unless stopWith fills it in.
    qint64 msec = -1;
    int status = -1;
};
Stop stopWith(RecorderProcess& recorder, int signal)
{
    // The timer starts before the signal is sent, so msec covers delivery, shutdown and the wait
    // for the exit, which lasts up to ten seconds.
    QElapsedTimer timer;
    timer.start();
    recorder.signal(signal);
    Stop stop;
    stop.status = recorder.exitCode(10000);
    stop.msec = timer.elapsed();
    return stop;
}

// A scan reply the simulator handed to the link, from its --trace-scans lines.
struct SentScan {
    // The simulator's running scan number, which tells which sent scans a recording skipped.
    qint64 number = 0;
    qint64 stamp = 0;
    // Set from a trailing " damaged" on the trace line.
    bool damaged = false;
};

std::vector<SentScan> sentScans(const QString& simulatorOutput)
{
    // MultilineOption lets ^ and $ match at every line of the output. A line such as "> 12 1000300
    // damaged" gives {12, 1000300, true}; other lines are ignored, and the order of the output is
    // kept.
    static const QRegularExpression line("^> (\\d+) (\\d+)( damaged)?$", QRegularExpression::MultilineOption);
    std::vector<SentScan> sent;
    for (auto it = line.globalMatch(simulatorOutput); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sent.push_back(
            {match.captured(1).toLongLong(), match.captured(2).toLongLong(), !match.captured(3).isEmpty()});
    }
    return sent;
}

std::vector<QlfScan> scansOfParts(const QString& dir, const QStringList& names)
{
    std::vector<QlfScan> scans;
    for (const QString& name : names) {
        // A part that fails to read records a failed expectation, and whatever scans it yielded
        // are still appended in the order of the names.
        const Recording part = readRecording(dir + "/" + name);
        EXPECT_EQ(part.error, QString()) << name.toStdString();
        scans.insert(scans.end(), part.scans.begin(), part.scans.end());
    }
    return scans;
}

} // namespace

TEST(LongRun, TotalsAgreeWithWhatTheScannerSent)
{
    QTemporaryDir dir;
    // About one scan in twenty with a bad check character, the clock set back 5 s after 80
    // scans, and 2 s without an answer after 150: faults a long job meets, none of them dense.
    Simulator sim({"--tcp", "127.0.0.1:0", "--trace-scans", "--clock-start", "1000000",
                   "--bad-checksum-every", "1000", "--clock-step-after", "80", "--clock-step", "-5000",
                   "--pause-after", "150", "--pause-for", "2000"});
    // The default time scale is used here, so the pause and the clock step take real time.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port());
    // 250 scans in the first part are enough to pass the clock step after 80 and the pause after
    // 150; up to twenty seconds are allowed.
    ASSERT_TRUE(waitForScans(dir.filePath("run_0000.qlf"), 250, 20000)) << recorder.output();
    const Stop stop = stopWith(recorder, SIGTERM);
    ASSERT_EQ(stop.status, 0) << recorder.output();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"run_0000.qlf"}) << "bad scans and a pause end no part";

    // Each recorded scan is the next undamaged one the scanner sent with its time stamp.
    const std::vector<SentScan> sent = sentScans(sim.output());
    // Only one part exists, as the previous check required.
    const std::vector<QlfScan> recorded = scansOfParts(dir.path(), {"run_0000.qlf"});
    // More than 200 recorded scans makes sure the span covers both the step and the pause.
    ASSERT_GT(recorded.size(), 200u);
    std::vector<qint64> numbers;
    std::size_t next = 0;
    for (const QlfScan& scan : recorded) {
        // Moves forward over damaged replies and over replies with other stamps. Since the step
        // sets the clock back, a stamp can occur twice in the trace; searching only forward from
        // the last match picks the right one.
        while (next < sent.size() && (sent[next].damaged || sent[next].stamp != scan.timestamp))
            ++next;
        // Running past the end means no sent reply after the previous match has this stamp.
        ASSERT_LT(next, sent.size()) << "recorded a scan never sent: " << scan.timestamp;
        // next++ uses up the matched reply, so two recorded scans can never map to the same sent
        // one.
        numbers.push_back(sent[next++].number);
    }
    // Replies sent before the first recorded scan or after the last are left out of the
    // comparison.
    const qint64 first = numbers.front(), last = numbers.back();
    std::vector<qint64> goodSent;
    int damaged = 0;
    for (const SentScan& scan : sent) {
        // Within the span, damaged replies are counted and all others listed, for comparison with
        // the numbers the recording yielded.
        if (scan.number >= first && scan.number <= last) {
            if (scan.damaged)
                ++damaged;
            else
                goodSent.push_back(scan.number);
        }
    }
    EXPECT_EQ(numbers, goodSent) << "every good scan sent is recorded, once, in order";
    // At least five damaged replies must fall inside the span.
    EXPECT_GE(damaged, 5);

    // Missed: what the scanner made in the span less what was written, except across the step
    // of the clock, which no time stamp can measure.
    qint64 acrossTheStep = 0, longestGap = 0;
    int steps = 0;
    // The gap between neighbours is the number of scans sent between them but not recorded:
    // numbers 79 and 82 give 2.
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        longestGap = std::max(longestGap, numbers[i] - numbers[i - 1] - 1);
        // A time stamp lower than the one before marks the step back of the clock; its gap is kept
        // apart.
        if (recorded[i].timestamp < recorded[i - 1].timestamp) {
            acrossTheStep += numbers[i] - numbers[i - 1] - 1;
            ++steps;
        }
    }
    // Only the clock step lowers the stamps; the pause leaves them rising.
    EXPECT_EQ(steps, 1);
    // The pause shows as at least 60 scans unanswered between two recorded neighbours.
    EXPECT_GE(longestGap, 60) << "the pause";
    // Scans made in the span, less those written, less those hidden by the step: first 10, last
    // 309, 290 recorded and 3 across the step give 300 − 290 − 3 = 7.
    const qint64 missed = last - first + 1 - static_cast<qint64>(recorded.size()) - acrossTheStep;
    const QString out = recorder.output();
    // The recorder has to report the step back exactly once.
    EXPECT_EQ(out.count("Scanner clock reset at "), 1) << out;
    // The TCP link never drops in this run, so nothing is missed while reconnecting.
    EXPECT_TRUE(
        out.contains(QString("\nFile count:\t1\nScan count:\t%1\nScans missed:\t%2 (0 while reconnecting)\n")
                         .arg(recorded.size())
                         .arg(missed)))
        << "missed " << missed << "\n"
        << out;
    // Each damaged scan failed, and so did a capture or two in the pause.
    const QRegularExpressionMatch failed = QRegularExpression("\nFailed captures:\t(\\d+)\n").match(out);
    // The band is damaged + 1 to damaged + 5: one failure per damaged reply, at least one in the
    // pause, and a few more allowed.
    ASSERT_TRUE(failed.hasMatch()) << out;
    EXPECT_GE(failed.captured(1).toInt(), damaged + 1) << out;
    EXPECT_LE(failed.captured(1).toInt(), damaged + 5) << out;
}

// Runs MainConsole in this process and watches its RunState through the listener instead of
// reading a child's output.
TEST(RunState, TheListenerFollowsTheLoop)
{
    QTemporaryDir dir;
    // The simulator drops the connection after 40 scans; "--retry-after 1" makes the recorder wait
    // before connecting again.
    Simulator sim({"--tcp", "127.0.0.1:0", "--disconnect-after", "40"});
    // The console reads the port from this variable; it is unset after the run, so later tests in
    // the process do not inherit it.
    qputenv("SKANVIK_TCP_PORT", sim.port().toLatin1());
    // Shared with the console: the listener sets it to end the run from inside the loop.
    std::atomic<bool> stop{false};
    MainConsole console(stop);
    ASSERT_TRUE(console.parseArguments(
        {"SkanvikConsole", "-e", "127.0.0.1", "-f", dir.filePath("run"), "--retry-after", "1"}));

    // A snapshot of a phase or file change.
    struct Seen {
        RunState::Phase phase;
        QString file;
        qint64 part;
    };
    std::vector<Seen> changes; // phases and files, as they came
    qint64 scansBefore = 0;
    bool scansCountUp = true, stampsSet = true;
    // Phase and File changes are logged in the order they come. Each Scan change has to raise
    // scans by exactly one and carry a valid UTC time for the last scan.
    console.setRunStateListener([&](const RunState& state, RunState::Change change) {
        if (change == RunState::Change::Phase || change == RunState::Change::File)
            changes.push_back({state.phase, state.file, state.part});
        if (change == RunState::Change::Scan) {
            scansCountUp = scansCountUp && state.scans == scansBefore + 1;
            stampsSet = stampsSet && state.lastScanUtc.isValid() && state.lastScanUtc.timeSpec() == Qt::UTC;
            scansBefore = state.scans;
            // state.scans counts across the whole run, so the stop comes at the 50th scan in
            // total, some ten into the second part.
            if (state.part == 1 && state.scans >= 50)
                stop.store(true);
        }
    });
    // Ending through the stop flag is a normal end, with status 0.
    EXPECT_EQ(console.run(), 0);
    qunsetenv("SKANVIK_TCP_PORT");

    using P = RunState::Phase;
    const QString first = dir.filePath("run_0000.qlf"), second = dir.filePath("run_0001.qlf");
    // Each part is framed by a File change naming it with its index and another clearing it to ""
    // and -1. The dropped connection brings Retrying, then Recording before the second part opens,
    // and Stopped comes last.
    const std::vector<std::tuple<P, QString, qint64>> expected{
        // Outside a part no part is named.
        {P::Recording, "", -1}, {P::Recording, first, 0},  {P::Recording, "", -1}, {P::Retrying, "", -1},
        {P::Recording, "", -1}, {P::Recording, second, 1}, {P::Recording, "", -1}, {P::Stopped, "", -1},
    };
    std::vector<std::tuple<P, QString, qint64>> seen;
    for (const Seen& change : changes)
        seen.emplace_back(change.phase, change.file, change.part);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(scansCountUp);
    EXPECT_TRUE(stampsSet);
    // runState() still holds the totals after run() has returned.
    const RunState& last = console.runState();
    // Two parts: one before the disconnect and one after the retry.
    EXPECT_EQ(last.files, 2);
    EXPECT_EQ(last.scans, 50);
    // The time without a connection is counted as missed scans.
    EXPECT_GT(last.missed, 0) << "the time away counts";
    EXPECT_GT(last.freeBytes, 0);
    // runPhaseName gives the lower-case name of a phase.
    EXPECT_STREQ(runPhaseName(last.phase), "stopped");
}

TEST(DiskGuard, StopsAtTheReserveWithEveryScanComplete)
{
    QTemporaryDir dir;
    // disk becomes the tmpfs mount point; keep is an ordinary folder that receives a copy of what
    // the disk held when the recorder ended.
    const QString disk = dir.filePath("disk"), keep = dir.filePath("keep");
    ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(keep));
    // The checks below need a private tmpfs, which needs root.
    if (!canMountTmpfs(disk))
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not allowed here (needs root)";
    Simulator sim({"--tcp", "127.0.0.1:0"});

    // About 10 kB a scan at 40 scans a second fill 2 MB in five seconds; the plan expects up to
    // 12 characters for each of the 1081 steps.
    RecorderProcess filling(dir.path(), {"-e", "127.0.0.1", "-i", "-f", "run", "--min-free", "1M"},
                            sim.port(), 1, onSmallDisk(disk, keep, "3m"));
    // Exit status 3 is the stop of the disk guard; thirty seconds allow for the roughly five
    // seconds of filling.
    ASSERT_EQ(filling.exitCode(30000), 3) << filling.output();
    const QString out = filling.output();
    // The tmpfs was mounted with size=3m, reported as 3.0 MB.
    EXPECT_TRUE(out.contains("Free space:\t3.0 MB in " + disk + "\n")) << out;
    // The free space above the reserve is 3.0 − 1.0 = 2.0 MB. The recorder only warns when one
    // part would need more, and goes on.
    EXPECT_TRUE(out.contains(QRegularExpression(
        "\nWarning: one part needs about 1.7 GB, more than the 2.0 MB free in " +
        QRegularExpression::escape(disk) + " above the reserve of 1.0 MB. Recording starts anyway.\n")))
        << out;
    // The scan count captured here is printed right after the error and compared with what the
    // part holds.
    const QRegularExpression stopped(
        "\nRecording Error: Disk almost full: only [0-9.]+ KB free in " + QRegularExpression::escape(disk) +
        ", less than the reserve of 1.0 MB.\n\nFile count:\t1\nScan count:\t(\\d+)\n");
    const QRegularExpressionMatch match = stopped.match(out);
    ASSERT_TRUE(match.hasMatch()) << out;
    // No retry is scheduled for a full disk.
    EXPECT_FALSE(out.contains("Trying in 1m")) << "waiting frees no space";

    const Recording recording = readRecording(keep + "/run_0000.qlf");
    EXPECT_EQ(recording.error, QString());
    // A part ending in a newline ends with a complete scan, with no half-written scan at the cut.
    EXPECT_TRUE(recording.endsWithNewline);
    EXPECT_EQ(recording.scans.size(), match.captured(1).toULongLong());
    EXPECT_GT(recording.scans.size(), 100u);
    // All messages, the error included, go to standard output.
    EXPECT_EQ(filling.errors(), QString());

    // Too little space before the first part: nothing is created.
    QDir(keep).removeRecursively();
    // keep is emptied and recreated so that the final check sees only what the second run leaves.
    // Each run mounts a fresh tmpfs, so the disk starts empty too.
    QDir().mkpath(keep);
    // A reserve of 10 MB cannot be met on a 3 MB tmpfs, so the check fails before any part exists.
    RecorderProcess full(dir.path(), {"-e", "127.0.0.1", "-f", "run", "--min-free", "10M"}, sim.port(), 1,
                         onSmallDisk(disk, keep, "3m"));
    ASSERT_EQ(full.exitCode(15000), 3) << full.output();
    EXPECT_TRUE(
        full.output().contains("\nRecording Error: Disk almost full: only 3.0 MB free in " + disk +
                               ", less than the reserve of 10 MB.\n\nFile count:\t0\nScan count:\t0\n"))
        << full.output();
    EXPECT_FALSE(full.output().contains("File created"));
    // Nothing was created on the disk, so the copy leaves keep empty.
    EXPECT_TRUE(filesIn(keep).isEmpty());
}

TEST(Rotation, ASimulatedWeekOnASmallDiskKeepsRecording)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk"), keep = dir.filePath("keep");
    ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(keep));
    if (!canMountTmpfs(disk))
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not allowed here (needs root)";
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A week passes in 30 s: a part of two hours in a third of a second, about 90 kB, so the
    // 3 MB disk holds some 20 parts above the reserve.
    RecorderProcess week(
        dir.path(), {"-e", "127.0.0.1", "-f", "run", "-d", "1w", "-p", "2h", "--min-free", "1M", "--rotate"},
        sim.port(), 20160, onSmallDisk(disk, keep, "3m"));
    // Time scale 20160 is 604,800 s over 30 s, so the planned week ends in about 30 s; ninety
    // seconds leave room.
    ASSERT_EQ(week.exitCode(90000), 0) << week.output();
    const QString out = week.output();
    EXPECT_FALSE(out.contains("Recording Error")) << out;
    const QRegularExpressionMatch count = QRegularExpression("\nFile count:\t(\\d+)\n").match(out);
    ASSERT_TRUE(count.hasMatch()) << out;
    const int parts = count.captured(1).toInt();
    // A week in two-hour parts is 7 × 24 / 2 = 84 parts at most; parts running a scan or so longer
    // make fewer.
    EXPECT_GE(parts, 60) << "a part every two hours for a week, each a scan or so longer";
    EXPECT_LE(parts, 84);
    // One "File created" line for each part counted in the summary.
    EXPECT_EQ(out.count("\nFile created: "), parts) << out;
    // Measured after the first planned minute, at once here; 1081 steps of four-digit distances.
    // (The output is read as Latin-1: the UTF-8 sign before each figure is a word here.)
    const QRegularExpressionMatch measured =
        QRegularExpression(
            "\nMeasured: (\\d+) bytes/scan, a part \\S+ [0-9.]+ GB, the run \\S+ [0-9.]+ GB, free [0-9.]+ MB\n"
            "Warning: a part needs about [0-9.]+ GB, more than the [0-9.]+ MB free in ")
            .match(out);
    // The measurement is printed once, followed at once by the warning about the part size.
    ASSERT_TRUE(measured.hasMatch()) << out;
    // Four-digit distances over 1081 steps put a scan between 5000 and 6000 bytes.
    EXPECT_GT(measured.captured(1).toInt(), 5000);
    EXPECT_LT(measured.captured(1).toInt(), 6000);
    EXPECT_EQ(out.count("\nMeasured: "), 1);

    // The oldest parts went, one after the other, each on a line of its own; the rest are there.
    QStringList deleted;
    // Each deletion is a line of its own, giving the part's size in KB and the reserve.
    const QRegularExpression deletion(
        "\nDisk almost full: deleted the oldest part (run_\\d{4}\\.qlf) \\([0-9.]+ KB\\) to keep the reserve of 1.0 MB free\\.\n");
    for (auto it = deletion.globalMatch(out); it.hasNext();)
        deleted << it.next().captured(1);
    // With some 20 parts fitting above the reserve and 60 or more made, at least 20 have to go.
    ASSERT_GE(deleted.size(), 20) << out;
    QStringList expectedDeleted, expectedKept;
    // The first deleted.size() part names are expected to be deleted in rising order and the rest
    // kept: with 80 parts and 60 deletions, run_0000 to run_0059 are deleted and run_0060 to
    // run_0079 kept.
    for (int i = 0; i < parts; ++i)
        (i < deleted.size() ? expectedDeleted : expectedKept)
            << QString("run_%1.qlf").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(deleted, expectedDeleted);
    EXPECT_EQ(filesIn(keep), expectedKept);
    // Every kept part has to read without error and end with a complete scan.
    for (const QString& name : filesIn(keep)) {
        const Recording part = readRecording(keep + "/" + name);
        EXPECT_EQ(part.error, QString()) << name.toStdString();
        EXPECT_TRUE(part.endsWithNewline) << name.toStdString();
    }
}

TEST(Rotation, WithNothingLeftToDeleteTheGuardStillStops)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk"), keep = dir.filePath("keep");
    ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(keep));
    if (!canMountTmpfs(disk))
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not allowed here (needs root)";
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // One part fills the disk before it ends: there is no finished part to delete.
    RecorderProcess filling(dir.path(),
                            {"-e", "127.0.0.1", "-i", "-f", "run", "--min-free", "1M", "--rotate"},
                            sim.port(), 1, onSmallDisk(disk, keep, "3m"));
    // Rotation does not change the outcome: the only part is still open, so the guard stops with
    // status 3.
    ASSERT_EQ(filling.exitCode(30000), 3) << filling.output();
    EXPECT_TRUE(filling.output().contains("\nRecording Error: Disk almost full: only ")) << filling.output();
    EXPECT_FALSE(filling.output().contains("deleted the oldest part")) << filling.output();
    // The open part is kept, not deleted.
    EXPECT_EQ(filesIn(keep), QStringList{"run_0000.qlf"});
}

TEST(PartSize, APartEndsAtABlockOnceItReachesTheSize)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "-z" : "plain");
        QTemporaryDir dir;
        Simulator sim({"--tcp", "127.0.0.1:0", "--no-pace"});
        // Thresholds per mode: 30 KB compressed and 200 KB plain, matching the --part-size given.
        const qint64 size = compressed ? 30 * 1024 : 200 * 1024;
        QStringList args{"-e", "127.0.0.1", "-i", "-f", "sized", "--part-size", compressed ? "30K" : "200K"};
        if (compressed)
            args << "-z";
        RecorderProcess recorder(dir.path(), args, sim.port());
        // The fourth part, index 3, shows that three parts before it were ended by their size.
        const QString third = compressed ? "sized_0003.qlf.zst" : "sized_0003.qlf";
        ASSERT_TRUE(recorder.waitFor(("File created: " + third + "\n").toLatin1(), 20000))
            << recorder.output();
        // A part without a scan would be removed at the stop.
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms, for up to ten seconds, until the fourth part holds a scan.
        while (readRecording(dir.filePath(third)).scans.empty() && waited.elapsed() < 10000)
            QThread::msleep(20);
        recorder.interrupt();
        ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();
        const QStringList parts = filesIn(dir.path());
        ASSERT_GE(parts.size(), 4) << parts.join(' ').toStdString();
        // The last part is skipped; it was ended by the stop, not by its size.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const qint64 bytes = QFileInfo(dir.filePath(parts[i])).size();
            // A block of 1081 steps with intensities is below 14 kB, compressed far less.
            EXPECT_GE(bytes, size) << parts[i].toStdString();
            EXPECT_LT(bytes, size + 14 * 1024) << parts[i].toStdString();
            const Recording part = readRecording(dir.filePath(parts[i]));
            EXPECT_EQ(part.error, QString()) << parts[i].toStdString();
            // More than one scan per part: a part is not ended after every block.
            EXPECT_GT(part.scans.size(), 1u);
        }
    }
}

TEST(MissedScans, CountedAcrossTheClockWrapOverTcpAndSerial)
{
    // The scanner's clock wraps 0.7 s after it starts; every tenth scan is never sent.
    constexpr qint64 kClockStart = kClockModulo - 716;
    const QStringList faults{"--skip-every", "10", "--clock-start", QString::number(kClockStart)};
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "tcp");
        QTemporaryDir dir;
        const QString link = dir.filePath("scanner");
        // For serial, the simulator offers a pseudo-terminal at the link path, which the recorder
        // opens with -s.
        Simulator sim((serial ? QStringList{"--pty", link} : QStringList{"--tcp", "127.0.0.1:0"}) + faults);
        RecorderProcess recorder(dir.path(),
                                 QStringList{serial ? "-s" : "-e", serial ? link : "127.0.0.1", "-f", "run"},
                                 serial ? "1" : sim.port());
        // Sixty scans in the part reach well past the wrap at 0.7 s.
        ASSERT_TRUE(waitForScans(dir.filePath("run_0000.qlf"), 60)) << recorder.output();
        recorder.interrupt();
        ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();

        const Recording recording = readRecording(dir.filePath("run_0000.qlf"));
        ASSERT_EQ(recording.error, QString());
        // Scan numbers from the time stamps, unwrapped.
        std::vector<qint64> numbers;
        qint64 wraps = 0, previous = -1;
        for (const QlfScan& scan : recording.scans) {
            // A stamp lower than the one before means the clock wrapped; adding the modulus
            // unwraps it. Stamps 16,777,200 then 4 give 4 + 16,777,216 − 16,776,500 = 720 ms since
            // the start.
            if (scan.timestamp < previous)
                wraps += kClockModulo;
            previous = scan.timestamp;
            const qint64 sinceStart = scan.timestamp + wraps - kClockStart;
            // Every unwrapped stamp has to fall on the scan interval, so dividing gives the scan's
            // number.
            ASSERT_EQ(sinceStart % kScanMsec, 0);
            numbers.push_back(sinceStart / kScanMsec);
            // The simulator never sends a scan whose number is a multiple of ten.
            EXPECT_NE(numbers.back() % 10, 0) << "scan " << numbers.back() << " should never have been sent";
        }
        // One wrap, no more: a second fall of the stamps would also add the modulus.
        ASSERT_EQ(wraps, kClockModulo) << "the recording crosses the wrap once";
        const qint64 first = numbers.front(), last = numbers.back();
        // Counts the multiples of ten strictly between first and last, neither of which is one:
        // first 3, last 57 gives 56/10 − 3/10 = 5, namely 10 to 50.
        const qint64 skipped = (last - 1) / 10 - first / 10; // multiples of 10 between them
        EXPECT_EQ(static_cast<qint64>(recording.scans.size()), last - first + 1 - skipped)
            << "no scan lost besides the skipped ones";
        const QString out = recorder.output();
        // The part's closing line and the run's totals have to report the skipped scans as missed.
        EXPECT_TRUE(out.contains(QString("File closed: run_0000.qlf, %1 scans, %2 missed\n")
                                     .arg(recording.scans.size())
                                     .arg(skipped)))
            << out;
        EXPECT_TRUE(out.contains(QString("Scan count:\t%1\nScans missed:\t%2 (0 while reconnecting)\n")
                                     .arg(recording.scans.size())
                                     .arg(skipped)))
            << out;
    }
}

TEST(ServiceLog, OneProgressLineAMinuteAndNothingOnStandardError)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A planned minute passes in a second.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "log"}, sim.port(), 60);
    // The first progress line can come before the first minute has passed.
    ASSERT_TRUE(recorder.waitFor("Progress : [")) << recorder.output();
    // At time scale 60, 4.5 s are 4.5 planned minutes, room for three to seven progress lines.
    QThread::msleep(4500);
    recorder.interrupt();
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();
    const QString out = recorder.output();
    // Output that is not a terminal gets whole lines, with no carriage returns.
    EXPECT_FALSE(out.contains('\r')) << out;
    EXPECT_EQ(recorder.errors(), QString());

    const QRegularExpression line(
        "Progress : \\[ +(?:(\\d\\d)m )?(\\d\\d)s +\\] \\t\\d+ Byte/scan\\t\\d+ missed\\n");
    std::vector<int> seconds;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Minutes are optional in the line: "01m 05s" gives 65 and "42s" gives 42.
        seconds.push_back(match.captured(1).toInt() * 60 + match.captured(2).toInt());
    }
    ASSERT_GE(seconds.size(), 3u) << out;
    EXPECT_LE(seconds.size(), 7u) << out;
    for (std::size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GE(seconds[i] - seconds[i - 1], 60) << "one line a minute\n" << out;
    // Every progress line has to match the full format.
    EXPECT_EQ(out.count("Progress : ["), static_cast<int>(seconds.size())) << out;
}

TEST(ServiceLog, LibraryDiagnosticsOnlyWithDebug)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--debug" : "quiet");
        QTemporaryDir dir;
        Simulator sim({"--tcp", "127.0.0.1:0"});
        ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
        QStringList args{"-e", "127.0.0.1", "-f", "sub/run"};
        if (debug)
            args << "--debug";
        // The folder goes away under the recorder; the retry pause passes in a second.
        RecorderProcess recorder(dir.path(), args, sim.port(), 60);
        // Removing the folder after the first part opens makes the next attempt to create a part
        // fail.
        ASSERT_TRUE(recorder.waitFor("File created: sub/run_0000.qlf\n")) << recorder.output();
        ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());
        // The failure is followed by a wait of a planned minute, one second at time scale 60, and
        // then another failed attempt.
        ASSERT_TRUE(recorder.waitFor("Trying in 1m\n")) << recorder.output();
        ASSERT_TRUE(recorder.waitForNext(
            "\nRecording Error: Could not create sub/run_0000.qlf: No such file or directory\n"))
            << recorder.output();
        recorder.interrupt();
        ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();
        // With --debug, the library's own diagnostic about the failed creation reaches standard
        // error; without it, standard error stays empty.
        if (debug)
            EXPECT_TRUE(recorder.errors().contains("skanvik.logging: cannot create")) << recorder.errors();
        else
            EXPECT_EQ(recorder.errors(), QString());
    }
}

TEST(ServiceLog, ATerminalGetsOneLineRedrawnInPlace)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // The recorder on a pseudo-terminal that passes line feeds unchanged; a planned minute
    // passes in three seconds.
    const QStringList onTerminal{"sh", "-c", "exec script -qefc \"stty -onlcr; exec $*\" /dev/null", "sh"};
    // A one-minute run in one one-minute part; at time scale 20 the minute takes three seconds.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-d", "1", "-p", "1", "-f", "tty"}, sim.port(),
                             20, onTerminal);
    ASSERT_EQ(recorder.exitCode(20000), 0) << recorder.output();
    const QString out = recorder.output();
    // Each progress update ends in a carriage return, so the same line is redrawn.
    EXPECT_GE(out.count(QRegularExpression("\\] \\t\\d+ Byte/scan\\t0 missed\\r")), 3) << out;
    // No progress line ends in a line feed on a terminal.
    EXPECT_FALSE(out.contains(QRegularExpression("Byte/scan\\t0 missed\\n"))) << out;
    EXPECT_TRUE(out.contains("File count:\t1\nScan count:\t")) << out;
}

TEST(PromptStop, SilentScannerOverTcpAndSerial)
{
    const struct {
        bool serial;
        int signal;
    } cases[] = {{false, SIGTERM}, {true, SIGHUP}, {false, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial ? "serial" : "tcp");
        SCOPED_TRACE(c.signal);
        QTemporaryDir dir;
        const QString link = dir.filePath("scanner");
        // The simulator stops answering after 30 scans and keeps the link open.
        const QStringList silent{"--silence-after", "30"};
        Simulator sim((c.serial ? QStringList{"--pty", link} : QStringList{"--tcp", "127.0.0.1:0"}) + silent);
        RecorderProcess recorder(dir.path(),
                                 {c.serial ? "-s" : "-e", c.serial ? link : "127.0.0.1", "-f", "quiet"},
                                 c.serial ? "1" : sim.port());
        ASSERT_TRUE(waitForScans(dir.filePath("quiet_0000.qlf"), 30)) << recorder.output();
        QThread::msleep(300); // the recorder now waits for a scan that does not come
        const Stop stop = stopWith(recorder, c.signal);
        EXPECT_EQ(stop.status, 0) << recorder.output();
        // The stop has to end the wait for a reply instead of waiting for a timeout.
        EXPECT_LT(stop.msec, 2000) << "a silent scanner must not hold the stop up";
        // The silence after the 30th scan is not counted as missed scans.
        EXPECT_TRUE(recorder.output().contains(
            "File count:\t1\nScan count:\t30\nScans missed:\t0 (0 while reconnecting)\n"))
            << recorder.output();
        const Recording recording = readRecording(dir.filePath("quiet_0000.qlf"));
        EXPECT_EQ(recording.error, QString());
        EXPECT_TRUE(recording.endsWithNewline);
        EXPECT_EQ(recording.scans.size(), 30u);
    }
}

TEST(PromptStop, ALiveScannerStillGetsTheLaserOff)
{
    QTemporaryDir dir;
    // --trace makes the simulator print each command it receives as a line beginning "< ".
    Simulator sim({"--tcp", "127.0.0.1:0", "--trace"});
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "live"}, sim.port());
    ASSERT_TRUE(waitForScans(dir.filePath("live_0000.qlf"), 10)) << recorder.output();
    const Stop stop = stopWith(recorder, SIGTERM);
    EXPECT_EQ(stop.status, 0) << recorder.output();
    EXPECT_LT(stop.msec, 2000);
    // Gives the simulator time to print the commands received during the stop.
    QThread::msleep(100);
    const QStringList commands = sim.output().split('\n', Qt::SkipEmptyParts);
    // The last "MD" command is the last start of streaming; a "QT" after it, the command the test
    // name ties to turning the laser off, shows the recorder sent it while stopping.
    const int stream = commands.lastIndexOf(QRegularExpression("< MD\\d+"));
    ASSERT_GE(stream, 0) << sim.output();
    EXPECT_TRUE(commands.mid(stream + 1).contains("< QT")) << sim.output();
}

TEST(PromptStop, InterruptWhileConnecting)
{
    // The mute simulator takes the connection but never replies, so the recorder stays in its
    // connection phase.
    Simulator mute({"--tcp", "127.0.0.1:0", "--no-answer"});
    const struct {
        const char* what;
        QStringList args;
        QString port;
    } cases[] = {
        {"serial open retries", {"-s", "/dev/nonexistent"}, "1"},
        {"a TCP peer that never answers", {"-e", "127.0.0.1"}, mute.port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        RecorderProcess recorder(dir.path(), c.args, c.port);
        // The signal is sent only once the recorder has printed that it is connecting.
        ASSERT_TRUE(recorder.waitFor("Connecting...\n")) << recorder.output();
        QThread::msleep(300);
        const Stop stop = stopWith(recorder, SIGINT);
        EXPECT_EQ(stop.status, 0) << recorder.output();
        // The stop has to end open retries and reply waits within 1.5 s.
        EXPECT_LT(stop.msec, 1500) << "well below the open retries and reply waits";
        // An interrupted connection attempt is not reported as a connection error.
        EXPECT_FALSE(recorder.output().contains("Connection Error")) << recorder.output();
    }
}

int main(int argc, char** argv)
{
    // The Qt application object exists for the whole gtest run; RunState runs MainConsole in this
    // process.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
