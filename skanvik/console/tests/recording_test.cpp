// End to end: the real recorder against the real scanner simulator on loopback and over a
// pseudo-terminal.
#include "qt_printers.h"
#include "recorder_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <gtest/gtest.h>

#include <csignal>

// Records over loopback TCP until 30 complete scans are in the first part, stops with SIGINT, then
// checks the printed plan and totals, the log header and sampled scans.
TEST(Recording, TcpRecordingHoldsWhatTheScannerSent)
{
    QTemporaryDir dir;
    // Port 0 lets the system pick a free port, which the simulator reports on its first line.
    Simulator sim({"--tcp", "127.0.0.1:0"});
    ASSERT_FALSE(sim.port().isEmpty());
    // The port reaches the recorder through its environment, not its arguments.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port());
    ASSERT_TRUE(recorder.waitFor("File created: run_0000.qlf")) << recorder.output();
    // Waiting for complete scans rather than just the file means the interrupt comes after data
    // has been written.
    ASSERT_TRUE(waitForScans(dir.filePath("run_0000.qlf"), 30)) << recorder.output();
    recorder.interrupt();
    // finished() needs exit status 0 within 15 seconds, so the interrupt must end the run
    // normally.
    ASSERT_TRUE(recorder.finished()) << recorder.output();

    const QString out = recorder.output();
    // Each line is matched on its own, so the order of the lines is not checked.
    for (const char* line :
         {"Duration not set. Infinit mode\n", "Split Duration not set. Made default [1h]\n",
          "Grouping not set. Made default [0m]\n", "Scheduling function disabled.\n",
          "Model:\t\tRZT-K7(Skanvik simulator)\n", "Serial:\t\tH0000001\n", "Scan cycle:\t25ms\n",
          "Total steps:\t1081\n", "Duration:\tNo limit\n", "Partition:\t1h\n", "Files count:\tNo limit\n",
          "Skip period:\t0m\n", "Start time:\tNone\n",
          // 40 scans a second for an hour, 1081 steps of up to five digits and a separator
          // and 63 characters of tags and times a scan
          "Stop time:\tNone\nExpected size:\t899 MB per part, no limit in all\nFree space:\t",
          "Recording started...\n", "File count:\t1\n", "Scans missed:\t0 (0 while reconnecting)\n"})
        EXPECT_TRUE(out.contains(line)) << line;
    // The directory is escaped because a temporary path may hold characters that have a meaning in
    // a regular expression.
    EXPECT_TRUE(
        out.contains(QRegularExpression("\nFree space:\t[0-9.]+ [KMGT]B in " +
                                        QRegularExpression::escape(QDir(dir.path()).absolutePath()) + "\n")))
        << out.toStdString();
    // Standard output here is a QProcess pipe.
    EXPECT_FALSE(out.contains('\r')) << "standard output is no terminal: no carriage returns";
    EXPECT_EQ(recorder.errors(), QString());

    const Recording recording = readRecording(dir.filePath("run_0000.qlf"));
    EXPECT_EQ(recording.error, QString());
    EXPECT_TRUE(recording.endsWithNewline);
    EXPECT_EQ(recording.header.captureMode, 5);
    // The printed scan count must equal the number of scans readable from the log.
    EXPECT_TRUE(out.contains(QString("Scan count:\t%1\n").arg(recording.scans.size())));
    EXPECT_TRUE(
        out.contains(QString("File closed: run_0000.qlf, %1 scans, 0 missed\n").arg(recording.scans.size())))
        << out.toStdString();
    // Thirty complete scans were awaited, so fewer than 21 readable ones would mean scans were
    // lost on the way to the file.
    EXPECT_GT(recording.scans.size(), 20u);
    // Default model, distances only, first echo only.
    expectScansMatch(recording, false, false);
}

TEST(Recording, SerialRecordingWithIntensitiesEndsWithTheDuration)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("scanner");
    // The simulator serves a pseudo-terminal linked at this path and reports the path as its
    // endpoint.
    Simulator sim({"--pty", link});
    ASSERT_EQ(sim.path(), link);
    // One planned minute passes in two seconds.
    RecorderProcess recorder(dir.path(), {"--serial", link, "-i", "-d", "1", "-f", "run"}, "0", 30);
    // No interrupt: the run must end by itself within 20 seconds once its one-minute duration has
    // passed.
    ASSERT_TRUE(recorder.finished(20000)) << recorder.output();
    const QString out = recorder.output();
    // A minute of 40 scans a second, up to 12 characters for each of the 1081 steps: a plan
    // shorter than its part has one short part.
    EXPECT_TRUE(out.contains("Expected size:\t30 MB per part, 30 MB in all\n")) << out.toStdString();
    // A plan of a single part gets no _0000 number in its file name.
    EXPECT_TRUE(out.contains("File created: run.qlf\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("File count:\t1\n"));
    EXPECT_TRUE(out.contains("Files count:\t1\n"));

    const Recording recording = readRecording(dir.filePath("run.qlf"));
    EXPECT_EQ(recording.error, QString());
    EXPECT_EQ(recording.header.captureMode, 6);
    // Intensities are compared too here.
    expectScansMatch(recording, true, false);
}

TEST(Recording, MultiEchoHandshakeOnAMultiEchoModel)
{
    QTemporaryDir dir;
    // The same model arguments go to the simulator and to the comparison below, so the dumped
    // values come from the same model and step range.
    const QStringList model{"--model", "RZT-M4(Skanvik simulator)", "--first-step", "100", "--last-step",
                            "300"};
    Simulator sim(QStringList{"--tcp", "127.0.0.1:0"} + model);
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-m", "-i", "-k", "-r", "120,", "-f", "echo"},
                             sim.port());
    // Only 10 scans are awaited, since here each scan is requested separately.
    ASSERT_TRUE(waitForScans(dir.filePath("echo_0000.qlf"), 10)) << recorder.output();
    recorder.interrupt();
    ASSERT_TRUE(recorder.finished()) << recorder.output();
    EXPECT_TRUE(recorder.output().contains("Start step:\t120\n"));
    EXPECT_TRUE(recorder.output().contains("Scans missed:\tnot counted: scans are requested one by one\n"))
        << "the scanner makes no scan it is not asked for\n"
        << recorder.output();
    const Recording recording = readRecording(dir.filePath("echo_0000.qlf"));
    EXPECT_EQ(recording.error, QString());
    EXPECT_EQ(recording.header.captureMode, 4);
    // The first recorded step follows the requested 120, not the simulator's first step 100, and
    // the comparison below starts from it.
    EXPECT_EQ(recording.header.startStep, 120);
    // All echoes with intensities: as many echoes per step as the simulator dumps.
    expectScansMatch(recording, true, true, model);
}

TEST(Recording, FileNamesFollowThePlan)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0", "--no-pace"});
    {
        // Each block holds one recorder, whose destructor kills it if it is still running before
        // the next one uses the same simulator. A duration of 2 split into parts of 1 gives the
        // two files checked below.
        RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-d", "2", "-p", "1", "-f", "run"},
                                 sim.port(), 60);
        ASSERT_TRUE(recorder.finished(20000)) << recorder.output();
        EXPECT_TRUE(recorder.output().contains("Files count:\t2\n"));
        EXPECT_TRUE(recorder.output().contains("File count:\t2\n"));
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"run_0000.qlf", "run_0001.qlf"}));
    }
    // A file that is no recorder log takes the first part's name.
    QFile existing(dir.filePath("run_0000.qlf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();
    {
        RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port());
        ASSERT_TRUE(recorder.waitFor("File created")) << recorder.output();
        recorder.interrupt();
        ASSERT_TRUE(recorder.finished()) << recorder.output();
        // The file put over run_0000.qlf is no part of ours any more; the series goes on after
        // the part of the earlier run that is still there, and the first name is never written.
        EXPECT_TRUE(
            recorder.output().contains("Earlier parts of this series: 1 (run_0001.qlf to run_0001.qlf)"))
            << recorder.output();
        EXPECT_TRUE(recorder.output().contains("File created: run_0002.qlf\n")) << recorder.output();
        QFile check(dir.filePath("run_0000.qlf"));
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), "keep me\n");
    }
    {
        // With --force the series starts again at run_0000.qlf, and the foreign file is replaced
        // by a readable log.
        RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run", "--force"}, sim.port());
        ASSERT_TRUE(recorder.waitFor("File created: run_0000.qlf\n")) << recorder.output();
        ASSERT_TRUE(waitForScans(dir.filePath("run_0000.qlf"), 3)) << recorder.output();
        recorder.interrupt();
        ASSERT_TRUE(recorder.finished()) << recorder.output();
        EXPECT_EQ(readRecording(dir.filePath("run_0000.qlf")).error, QString());
    }
}

TEST(Recording, SkipPeriodAsksForScansOneByOne)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A minute's skip period in a two-minute plan; a planned minute passes in a second.
    RecorderProcess recorder(
        dir.path(), {"-e", "127.0.0.1", "-g", "1m", "-p", "2m", "-d", "2m", "-f", "slow"}, sim.port(), 60);
    ASSERT_TRUE(recorder.finished(20000)) << recorder.output();
    // Two minutes in parts of two minutes with a one-minute skip period leave one file holding
    // just two scans.
    EXPECT_TRUE(recorder.output().contains("File count:\t1\nScan count:\t2\n")) << recorder.output();
    const Recording recording = readRecording(dir.filePath("slow.qlf"));
    EXPECT_EQ(recording.error, QString());
    EXPECT_EQ(recording.header.captureMode, 1) << "a skip period asks for every scan";
    EXPECT_EQ(recording.scans.size(), 2u);
}

TEST(Recording, PlanAndRefusals)
{
    QTemporaryDir dir;
    // The simulator's last step is 725. Its --refuse argument sets what it turns down, and the
    // refusals below run against it.
    Simulator sim({"--tcp", "127.0.0.1:0", "--last-step", "725", "--refuse", "ME"});
    {
        RecorderProcess recorder(
            dir.path(),
            {"-e", "127.0.0.1", "-d", "5h", "-p", "2h", "-g", "2m", "-t", "00:00,23:59", "-f", "p"},
            sim.port());
        // The plan is printed before recording starts, so an interrupt right after is enough to
        // check it.
        ASSERT_TRUE(recorder.waitFor("Recording started...")) << recorder.output();
        recorder.interrupt();
        ASSERT_TRUE(recorder.finished()) << recorder.output();
        const QString out = recorder.output();
        // Five hours in two-hour parts make three files.
        EXPECT_TRUE(out.contains("Duration:\t5h\nPartition:\t2h\nFiles count:\t3\nSkip period:\t2m\n"
                                 "Start time:\t00:00\nStop time:\t23:59\n"))
            << out.toStdString();
    }
    // The start step 800 lies past the simulator's last step 725.
    const struct {
        QStringList args;
        const char* message;
    } refusals[] = {
        {{"-r", "44,725"}, "Recording Error: End step parameters is invalid.\n"},
        {{"-r", "800,"}, "Recording Error: Start step parameters is invalid.\n"},
        {{"-m"}, "Recording Error: Acquisition mode not supported by this sensor.\n"},
        {{"-i"}, "Recording Error: Acquisition mode not supported by this sensor.\n"},
    };
    // Each refused setting must end the recorder by itself with status 2, and before any file is
    // created.
    for (const auto& refusal : refusals) {
        RecorderProcess recorder(dir.path(), QStringList{"-e", "127.0.0.1", "-f", "refused"} + refusal.args,
                                 sim.port());
        ASSERT_EQ(recorder.exitCode(), 2) << recorder.output();
        EXPECT_TRUE(recorder.output().contains(refusal.message)) << recorder.output().toStdString();
        EXPECT_FALSE(recorder.output().contains("File created"));
    }
    // Only the interrupted plan run may have opened its first file.
    for (const QString& name : filesIn(dir.path()))
        EXPECT_TRUE(name.startsWith("p_")) << name;
}

TEST(Recording, RetriesAfterTheScannerDropsTheLinkAndTheSeriesGoesOn)
{
    QTemporaryDir dir;
    // The simulator drops the link after 40 scans, so the first part must hold exactly those 40.
    Simulator sim({"--tcp", "127.0.0.1:0", "--disconnect-after", "40"});
    // The retry pause of a minute passes in a second.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port(), 60);
    ASSERT_TRUE(recorder.waitFor(
        "Recording Error: Capture Error: data skipped 10 times in the last 100 captures.", 30000))
        << recorder.output();
    ASSERT_TRUE(recorder.waitFor("Trying in 1m\n")) << recorder.output();
    // waitForNext matches only output that arrives after the retry line, so the new part must be
    // created after the pause.
    ASSERT_TRUE(recorder.waitForNext("File created: run_0001.qlf\n", 15000)) << recorder.output();
    ASSERT_TRUE(waitForScans(dir.filePath("run_0001.qlf"), 10)) << recorder.output();
    recorder.interrupt();
    ASSERT_TRUE(recorder.finished()) << recorder.output();
    // Connecting must be printed again after the retry line, which shows that a new connection was
    // made.
    EXPECT_TRUE(recorder.output().section("Trying in 1m\n", 1).contains("Connecting...\n"))
        << recorder.output();

    // The file of the dropped link keeps every scan that arrived, complete.
    const Recording first = readRecording(dir.filePath("run_0000.qlf"));
    EXPECT_EQ(first.error, QString());
    EXPECT_TRUE(first.endsWithNewline);
    ASSERT_EQ(first.scans.size(), 40u);
    const Recording second = readRecording(dir.filePath("run_0001.qlf"));
    ASSERT_FALSE(second.scans.empty());
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"run_0000.qlf", "run_0001.qlf"}));

    // The scanner's clock ran on while the recorder was away: its gap is the scans missed.
    const qint64 away = (second.scans.front().timestamp - first.scans.back().timestamp) / kScanMsec - 1;
    EXPECT_GT(away, 10);
    qint64 streamGaps = 0; // within the second link's stream
    for (std::size_t i = 1; i < second.scans.size(); ++i)
        streamGaps += (second.scans[i].timestamp - second.scans[i - 1].timestamp) / kScanMsec - 1;
    // The missed total is the away gap plus the gaps within the second stream; the part in
    // parentheses is the away gap alone.
    const QString totals =
        QString("File count:\t2\nScan count:\t%1\nScans missed:\t%2 (%3 while reconnecting)\n")
            .arg(first.scans.size() + second.scans.size())
            .arg(away + streamGaps)
            .arg(away);
    EXPECT_TRUE(recorder.output().contains(totals)) << totals << recorder.output();
}

TEST(Recording, RemovedOutputFileMakesEveryCaptureASkip)
{
    const struct {
        QStringList options;
        const char* error;
        const char* retry;
    } cases[] = {
        {{}, "Capture Error: data skipped 10 times in the last 100 captures.", "Trying in 1m\n"},
        {{"--strict-retry", "--retry-after", "90"},
         "Capture Error: data skipped 10 times in the last 1 minutes.",
         "Trying in 90s\n"},
    };
    // By default the skip limit counts the last 100 captures and the pause is a minute. With
    // --strict-retry it counts the last minute, and --retry-after 90 makes the pause 90 s, as the
    // expected texts show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // Each case gets its own directory and simulator, so no files or link carry over from the
        // first case.
        QTemporaryDir dir;
        Simulator sim({"--tcp", "127.0.0.1:0"});
        RecorderProcess recorder(dir.path(), QStringList{"-e", "127.0.0.1", "-f", "gone"} + c.options,
                                 sim.port());
        ASSERT_TRUE(recorder.waitFor("File created: gone_0000.qlf\n")) << recorder.output();
        // Deleting the open log must make the recorder report skipped captures and fall into its
        // retry pause.
        ASSERT_TRUE(QFile::remove(dir.filePath("gone_0000.qlf")));
        ASSERT_TRUE(recorder.waitFor(QByteArray("Recording Error: ") + c.error)) << recorder.output();
        ASSERT_TRUE(recorder.waitFor(c.retry)) << recorder.output();
        recorder.interrupt();
        EXPECT_EQ(recorder.exitCode(), 0) << "a stop in the retry pause ends normally\n" << recorder.output();
        // Nothing reached a file: no part is counted, and the next attempt takes the name again.
        EXPECT_TRUE(recorder.output().contains("\nFile count:\t0\nScan count:\t")) << recorder.output();
    }
}

TEST(Recording, AFullDiskIsReportedAndTheFileEndsAtAScan)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0", "--no-pace"});
    // A file size limit of 100 kB stands in for a full disk.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "full"}, sim.port(), 1,
                             {"prlimit", "--fsize=100000"});
    // Writes past the size cap fail; the recorder must report this as a recording error and then
    // pause to retry.
    ASSERT_TRUE(recorder.waitFor("\nRecording Error: ", 15000)) << recorder.output();
    ASSERT_TRUE(recorder.waitFor("Trying in 1m\n")) << recorder.output();
    recorder.interrupt();
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    const Recording recording = readRecording(dir.filePath("full_0000.qlf"));
    EXPECT_EQ(recording.error, QString());
    // The log must still end on a complete scan, be readable, and stay within the cap.
    EXPECT_TRUE(recording.endsWithNewline);
    EXPECT_GT(recording.scans.size(), 5u);
    EXPECT_LE(QFileInfo(dir.filePath("full_0000.qlf")).size(), 100000);
}

TEST(Recording, WaitingForTheWindowEndsOnInterrupt)
{
    QTemporaryDir dir;
    // The window opens two hours ahead, so the recorder waits instead of connecting. No simulator
    // is needed, and port 1 is never dialled.
    const QTime now = QTime::currentTime();
    const QString window =
        now.addSecs(2 * 3600).toString("HH:mm") + "," + now.addSecs(3 * 3600).toString("HH:mm");
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-t", window}, "1");
    // window.left(5) is the start time as HH:mm.
    ASSERT_TRUE(recorder.waitFor("Waiting for starting time [" + window.left(5).toLatin1() + "]...\n"))
        << recorder.output();
    recorder.interrupt();
    // An interrupt during the wait must end the run with status 0 within 3 seconds.
    ASSERT_TRUE(recorder.finished(3000)) << recorder.output();
    EXPECT_FALSE(recorder.output().contains("Connecting..."));
}

TEST(Recording, AClosingWindowIsNoFault)
{
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // The window closes at the next full minute: up to a minute of recording.
    const QTime now = QTime::currentTime();
    // HH:mm drops the seconds. At 10:15:40, now + 60 s is 10:16:40, so the stop is 10:16, twenty
    // seconds away.
    const QString start = now.addSecs(-3600).toString("HH:mm"), stop = now.addSecs(60).toString("HH:mm");
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "day", "-t", start + "," + stop},
                             sim.port());
    ASSERT_TRUE(recorder.waitFor("File created: day_0000.qlf\n")) << recorder.output();
    // 75 seconds covers the at most one minute to the close, plus start-up.
    ASSERT_TRUE(recorder.waitFor(
        ("\nWindow closed at " + stop + "; waiting until " + start + "\n").toLatin1(), 75000))
        << recorder.output();
    QThread::msleep(300);
    recorder.interrupt();
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();
    const QString out = recorder.output();
    EXPECT_FALSE(out.contains("Trying in")) << out;
    EXPECT_FALSE(out.contains("Recording Error")) << out;
    EXPECT_FALSE(out.contains("Waiting for starting time")) << "said once, by the closing line\n" << out;
    // The part is closed before the window message, with only a blank line between them.
    EXPECT_TRUE(out.contains(
        QRegularExpression("\nFile closed: day_0000\\.qlf, \\d+ scans, 0 missed\n\nWindow closed")))
        << out;
    EXPECT_TRUE(out.contains("\nFile count:\t1\n")) << out;
}

TEST(Recording, OutsideTheWindowTheLaserIsOffAndTheLinkClosed)
{
    QTemporaryDir dir;
    // --trace makes the simulator print the host's commands, which output() returns below.
    Simulator sim({"--tcp", "127.0.0.1:0", "--trace"});
    // Two hours a second: the window of two hours opens within a second, and again a day
    // later, twelve seconds on.
    const QTime now = QTime::currentTime();
    const QString start = now.addSecs(3600).toString("HH:mm"), stop = now.addSecs(3 * 3600).toString("HH:mm");
    RecorderProcess recorder(
        dir.path(), {"-e", "127.0.0.1", "-f", "day", "-p", "4h", "-t", start + "," + stop}, sim.port(), 7200);
    ASSERT_TRUE(recorder.waitFor("File created: day_0000.qlf\n")) << recorder.output();
    ASSERT_TRUE(recorder.waitFor(("\nWindow closed at " + stop).toLatin1(), 10000)) << recorder.output();
    ASSERT_TRUE(recorder.waitFor("File created: day_0001.qlf\n", 20000)) << recorder.output();
    recorder.interrupt();
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();
    QThread::msleep(100);
    const QStringList trace = sim.output().split('\n', Qt::SkipEmptyParts);
    // At closing: the stream ends with the laser off, then the link goes; the opening connects anew.
    const int firstClose = trace.indexOf("- disconnected");
    ASSERT_GT(firstClose, 0) << sim.output();
    const int stream = trace.mid(0, firstClose).lastIndexOf(QRegularExpression("< MD\\d+"));
    ASSERT_GE(stream, 0) << sim.output();
    EXPECT_TRUE(trace.mid(stream, firstClose - stream).contains("< QT")) << sim.output();
    // The line right after the disconnect must be the new connection, with no other traffic in
    // between.
    EXPECT_EQ(trace.mid(firstClose + 1).indexOf("+ connected"), 0) << "nothing in between\n" << sim.output();
    // One connection for each opening of the window.
    EXPECT_EQ(recorder.output().count("Connecting..."), 2) << recorder.output();
}

TEST(Recording, ListingAndMissingDeviceEndAtOnce)
{
    QTemporaryDir dir;
    {
        // Listing ends by itself with status 0 and never connects.
        RecorderProcess recorder(dir.path(), {"-l", "-e", "127.0.0.1"}, "1");
        ASSERT_TRUE(recorder.finished()) << recorder.output();
        EXPECT_TRUE(recorder.output().contains("Serial devices list:\n"));
        EXPECT_FALSE(recorder.output().contains("Connecting..."));
    }
    {
        // Without a device the recorder prints its usage text and ends with status 0.
        RecorderProcess recorder(dir.path(), {"-f", "nothing"}, "1");
        ASSERT_TRUE(recorder.finished()) << recorder.output();
        EXPECT_TRUE(
            recorder.output().contains("  -s, --serial <COM number>    Serial device with  <COM number>.\n"));
        EXPECT_FALSE(recorder.output().contains("Connecting..."));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
