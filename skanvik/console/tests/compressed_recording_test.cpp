// The recorder with -z against the real scanner simulator: a finished log is what a plain run
// writes, a killed run leaves a log cut at a block, and a log that refuses its first lines says
// so with the reason.
#include "scanlog/qlf_input.h"
#include "scanlog/qlf_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The folder of the built programs, fixed at compile time. The recorder, the simulator and the
// converter are all started from it.
const QString kBin = QStringLiteral(TEST_BIN_DIR);
// The simulator's scan period, 40 scans a second. A scan's timestamp divided by 25 gives the
// number that --dump-scan takes.
constexpr int kScanMsec = 25;

// Waits until the process has printed `text`, collecting its output in `seen`.
bool waitForText(QProcess& process, QByteArray& seen, const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Polls in 50 ms steps and keeps every chunk read. A process that has ended stops the wait at
    // once. The read after the loop catches output written just before the end; with a timeout of
    // 0, only that read happens.
    while (!seen.contains(text) && timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    seen += process.readAllStandardOutput();
    return seen.contains(text);
}

// A process stopped by its id when the test ends, whatever happened.
struct Process {
    QProcess p;
    QByteArray seen;
    ~Process()
    {
        // A process still running when the test leaves scope is killed and reaped, so a failed
        // ASSERT leaves no simulator or recorder behind.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(3000);
        }
    }
    bool waitFor(const QByteArray& text, int timeoutMs = 10000)
    {
        return waitForText(p, seen, text, timeoutMs);
    }
    // Goes by process id, so a test can send SIGINT, for which QProcess has no call.
    void signal(int number) { ::kill(static_cast<pid_t>(p.processId()), number); }
    bool ended(int timeoutMs)
    {
        const bool done = p.waitForFinished(timeoutMs);
        // Output written between the last read and the exit is kept in seen.
        seen += p.readAllStandardOutput();
        return done;
    }
};

// The simulator on an ephemeral loopback port; returns the port.
QString startSimulator(Process& sim)
{
    sim.p.start(kBin + "/skanvik-sim", {"--tcp", "127.0.0.1:0"});
    // The simulator listens on port 0 and prints its address as its first line. The port is the
    // text after the last colon, so a line ending in ":41234" gives "41234". An empty result means
    // no line came within five seconds.
    if (!sim.waitFor("\n", 5000))
        return QString();
    return QString::fromLatin1(sim.seen.trimmed()).section(':', -1);
}

void startRecorder(Process& recorder, const QString& dir, const QString& port, const QStringList& args,
                   const QStringList& wrapper = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The port goes in through SKANVIK_TCP_PORT, while -e gets only the loopback address.
    env.insert("SKANVIK_TCP_PORT", port);
    recorder.p.setProcessEnvironment(env);
    recorder.p.setWorkingDirectory(dir);
    // A wrapper such as prlimit goes first, then the recorder and its arguments.
    const QStringList command = wrapper + QStringList{kBin + "/SkanvikConsole", "-e", "127.0.0.1"} + args;
    recorder.p.start(command.first(), command.mid(1));
    recorder.p.waitForStarted(5000);
}

struct ReadBack {
    std::vector<QlfScan> scans;
    bool cut = false;
    QString error;
};

ReadBack readLog(const QString& path)
{
    ReadBack r;
    QlfInput input;
    if (!input.open(path)) {
        r.error = input.errorString();
        return r;
    }
    QlfReader reader(input.device());
    if (!reader.readHeader()) {
        r.error = reader.errorString();
        return r;
    }
    QlfScan scan;
    // The input is asked whether the stream was cut only after the last scan has been read. The
    // tests expect the reader's errorString to be empty for a whole log and for a cut one.
    while (reader.readScan(&scan))
        r.scans.push_back(scan);
    r.cut = input.wasCut();
    r.error = reader.errorString();
    return r;
}

// Distances and intensities the simulator sends for scan n, one "d i" pair per step.
std::vector<std::pair<int, int>> simulatorScan(qint64 n)
{
    QProcess dump;
    dump.start(kBin + "/skanvik-sim", {"--dump-scan", QString::number(n)});
    dump.waitForFinished(5000);
    std::vector<std::pair<int, int>> values;
    // Keeps lines of exactly three space-separated fields and takes the first comma-separated
    // value of the second and third. A line "s 1200,7 300,2" yields the pair 1200 and 300.
    for (const QByteArray& line : dump.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            values.emplace_back(fields[1].split(',').first().toInt(), fields[2].split(',').first().toInt());
    }
    return values;
}

TEST(CompressedRecording, AFinishedLogHoldsWhatTheScannerSentAndIsAWholeZstdFile)
{
    QTemporaryDir dir;
    Process sim;
    const QString port = startSimulator(sim);
    ASSERT_FALSE(port.isEmpty());
    Process recorder;
    startRecorder(recorder, dir.path(), port, {"-f", "run", "-i", "-z"});
    ASSERT_TRUE(recorder.waitFor("File created: run_0000.qlf.zst\n")) << recorder.seen.toStdString();
    QThread::msleep(1500);
    recorder.signal(SIGINT);
    ASSERT_TRUE(recorder.ended(10000));
    ASSERT_TRUE(recorder.waitFor("Scan count:\t", 0)) << recorder.seen.toStdString();
    // 12 is the length of "Scan count:\t", so the number right after the label is parsed.
    const int scans =
        recorder.seen.mid(recorder.seen.indexOf("Scan count:\t") + 12).split('\n').first().toInt();
    ASSERT_GT(scans, 10);

    const QString path = dir.filePath("run_0000.qlf.zst");
    QProcess check;
    // zstd -t checks the integrity of the file's frames without writing anything.
    check.start("zstd", {"-t", "-q", path});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << "a finished log is a complete zstd frame";

    const ReadBack log = readLog(path);
    EXPECT_EQ(log.error, QString());
    EXPECT_FALSE(log.cut);
    ASSERT_EQ(static_cast<int>(log.scans.size()), scans);
    // Only the first and last scans are compared, each against the simulator's dump for the same
    // scan number, sampling every 97th step.
    for (const QlfScan& scan : {log.scans.front(), log.scans.back()}) {
        const auto expected = simulatorScan(scan.timestamp / kScanMsec);
        ASSERT_EQ(scan.distances.steps.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); k += 97) {
            EXPECT_EQ(scan.distances.steps[k].at(0), expected[k].first) << "step " << k;
            EXPECT_EQ(scan.intensities.steps[k].at(0), expected[k].second) << "step " << k;
        }
    }
}

TEST(CompressedRecording, AKilledRecorderLeavesEveryWholeBlockReadable)
{
    QTemporaryDir dir;
    Process sim;
    const QString port = startSimulator(sim);
    ASSERT_FALSE(port.isEmpty());
    Process recorder;
    startRecorder(recorder, dir.path(), port, {"-f", "killed", "-z"});
    ASSERT_TRUE(recorder.waitFor("File created: killed_0000.qlf.zst\n")) << recorder.seen.toStdString();
    QThread::msleep(1200);
    // SIGKILL gives the recorder no chance to end the compressed stream, so the reader must report
    // the log as cut.
    recorder.signal(SIGKILL);
    ASSERT_TRUE(recorder.ended(5000));

    const QString path = dir.filePath("killed_0000.qlf.zst");
    const ReadBack log = readLog(path);
    EXPECT_EQ(log.error, QString());
    EXPECT_TRUE(log.cut);
    ASSERT_GT(log.scans.size(), 10u);
    // Scans follow one another without a gap: nothing before the kill was lost.
    EXPECT_EQ(log.scans.back().timestamp - log.scans.front().timestamp,
              static_cast<qint64>(log.scans.size() - 1) * kScanMsec);

    QProcess convert;
    convert.start(kBin + "/qlf-convert", {path, dir.filePath("killed.csv")});
    ASSERT_TRUE(convert.waitForFinished(20000));
    EXPECT_EQ(convert.exitCode(), 0);
    // The converter reads the cut log, warns about it on its error output and reports the scan
    // count on standard output.
    EXPECT_TRUE(convert.readAllStandardError().contains("was cut short"));
    EXPECT_EQ(convert.readAllStandardOutput(), QByteArray::number(static_cast<qint64>(log.scans.size())) +
                                                   " scans written to " +
                                                   dir.filePath("killed.csv").toLocal8Bit() + "\n");
}

TEST(CompressedRecording, ALogThatRefusesItsFirstLinesIsAWriteErrorNotACreateError)
{
    // The same fault is checked with and without -z.
    for (const QStringList& options : {QStringList{"-f", "tiny"}, QStringList{"-f", "tiny", "-z"}}) {
        QTemporaryDir dir;
        Process sim;
        const QString port = startSimulator(sim);
        ASSERT_FALSE(port.isEmpty());
        Process recorder;
        // A file size limit of 20 bytes: the file is created, its first lines do not fit.
        startRecorder(recorder, dir.path(), port, options, {"prlimit", "--fsize=20"});
        const QByteArray name = options.contains("-z") ? "tiny_0000.qlf.zst" : "tiny_0000.qlf";
        ASSERT_TRUE(recorder.waitFor("\nRecording Error: ")) << recorder.seen.toStdString();
        // The error ends the part and a pause of a minute is announced before the next try.
        ASSERT_TRUE(recorder.waitFor("Trying in 1m")) << recorder.seen.toStdString();
        EXPECT_TRUE(recorder.seen.contains("Recording Error: Could not write " + name + ": "))
            << recorder.seen.toStdString();
        // The file itself was created, so the message must not blame its creation.
        EXPECT_FALSE(recorder.seen.contains("Could not create")) << recorder.seen.toStdString();
        recorder.signal(SIGINT);
        EXPECT_TRUE(recorder.ended(5000));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
