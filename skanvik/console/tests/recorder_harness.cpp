/*
 * Runs the built recorder and scanner simulator as child processes for end-to-end tests, and reads
 * back the scan logs they write. Simulator learns its endpoint from its first output line.
 * RecorderProcess passes the port and time scale through the environment, can run under a wrapper
 * program, and gathers standard output while tests wait for texts. waitForScans polls the log
 * until enough complete scans are in it, readRecording parses it, and expectScansMatch checks
 * sampled scans against what the simulator dumps for the same scan numbers.
 */
#include "recorder_harness.h"

#include "scanlog/qlf_input.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

const QString kBin = QStringLiteral(TEST_BIN_DIR);

// Waits on a process's standard output for a text, collecting everything read.
bool waitForText(QProcess& process, QByteArray& seen, const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The timeout is checked only before each 50 ms poll, so a call can run slightly past
    // timeoutMs. Text already in seen counts at once, so a caller that keeps one buffer finds
    // earlier output again.
    while (!seen.contains(text)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        // Once the process has ended no more data can come, so the last read decides instead of
        // waiting out the timeout.
        if (process.state() == QProcess::NotRunning) {
            seen += process.readAllStandardOutput();
            return seen.contains(text);
        }
    }
    return true;
}

Simulator::Simulator(QStringList args)
{
    m_process.setProgram(kBin + "/skanvik-sim");
    m_process.setArguments(args);
    m_process.start();
    QByteArray seen;
    // If no first line arrives within five seconds the endpoint stays empty, which tests catch
    // through port().
    if (waitForText(m_process, seen, "\n", 5000)) {
        const int end = seen.indexOf('\n');
        m_endpoint = QString::fromLatin1(seen.left(end).trimmed()).section(' ', 2);
        // Bytes read past the first line are kept so output() still returns them.
        m_output = seen.mid(end + 1);
    }
}

Simulator::~Simulator()
{
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

RecorderProcess::RecorderProcess(const QString& workDir, const QStringList& args, const QString& port,
                                 double timeScale, const QStringList& wrapper)
{
    // QT_LOGGING_RULES is dropped so a logging setting in the caller's environment does not change
    // what the tests match.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SKANVIK_TCP_PORT", port);
    env.insert("SKANVIK_TIME_SCALE", QString::number(timeScale));
    env.remove("QT_LOGGING_RULES");
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(workDir);
    if (wrapper.isEmpty()) {
        m_process.setProgram(kBin + "/SkanvikConsole");
        m_process.setArguments(args);
    } else {
        m_process.setProgram(wrapper.front());
        // With wrapper {"prlimit", "--fsize=100000"} this runs prlimit --fsize=100000
        // <kBin>/SkanvikConsole followed by args.
        m_process.setArguments(wrapper.mid(1) + QStringList{kBin + "/SkanvikConsole"} + args);
    }
    m_process.start();
    m_process.waitForStarted(5000);
}

RecorderProcess::~RecorderProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

int RecorderProcess::exitCode(int timeoutMs)
{
    const bool done = m_process.waitForFinished(timeoutMs);
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
    // -1 covers both a timeout and an abnormal exit, and finished() treats either as failure.
    // Output is read after the wait, so output() holds everything printed so far even then.
    return done && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString Simulator::output()
{
    // Drains until the simulator stays silent for 100 ms, so trace lines printed just before are
    // included.
    while (m_process.waitForReadyRead(100))
        m_output += m_process.readAllStandardOutput();
    m_output += m_process.readAllStandardOutput();
    return QString::fromLatin1(m_output);
}

bool waitForScans(const QString& fileName, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The file is reopened each round to see what was written since; a missing file reads as
        // empty.
        QFile file(fileName);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The last block is complete once its data line has ended.
        const int tags = text.count("[scan]\n");
        // +7 skips the tag and its newline, so the search is for the end of the data line after
        // the last tag.
        const bool lastComplete = text.indexOf('\n', text.lastIndexOf("[scan]\n") + 7) >= 0;
        // Two tags with the last data line unfinished give 2 - 1 = 1 scan. With no tag at all the
        // result is at most 0.
        if (tags - (lastComplete ? 0 : 1) >= count)
            return true;
        QThread::msleep(50);
    }
    return false;
}

std::map<int, StepValues> simulatorScan(qint64 scan, const QStringList& modelArgs)
{
    QProcess dump;
    // modelArgs must match the running simulator's, so that the same model and step range are
    // dumped.
    dump.start(kBin + "/skanvik-sim", modelArgs + QStringList{"--dump-scan", QString::number(scan)});
    dump.waitForFinished(5000);
    std::map<int, StepValues> values;
    for (const QByteArray& line : dump.readAllStandardOutput().split('\n')) {
        // Lines with other than three space-separated fields, such as the empty one after the last
        // newline, are skipped. A repeated step appends to the same entry.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        StepValues& step = values[fields[0].toInt()];
        for (const QByteArray& d : fields[1].split(','))
            step.distances.push_back(d.toInt());
        for (const QByteArray& i : fields[2].split(','))
            step.intensities.push_back(i.toInt());
    }
    return values;
}

Recording readRecording(const QString& fileName)
{
    Recording recording;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        recording.error = "cannot open " + fileName;
        return recording;
    }
    recording.endsWithNewline = file.readAll().endsWith('\n');
    // Plain or compressed alike.
    QlfInput input;
    if (!input.open(fileName)) {
        recording.error = input.errorString();
        return recording;
    }
    QlfReader reader(input.device());
    if (!reader.readHeader()) {
        recording.error = reader.errorString();
        return recording;
    }
    recording.header = reader.header();
    QlfScan scan;
    while (reader.readScan(&scan))
        recording.scans.push_back(scan);
    // The reader's message after the last scan is kept too, and tests expect it empty for a good
    // log.
    recording.error = reader.errorString();
    return recording;
}

void expectScansMatch(const Recording& recording, bool intensities, bool allEchoes,
                      const QStringList& modelArgs)
{
    // A fatal assertion here returns from this helper only.
    ASSERT_FALSE(recording.scans.empty());
    // First, middle and last scan: three scans give 0, 1 and 2, and a single scan is checked three
    // times.
    std::vector<std::size_t> picks{0, recording.scans.size() / 2, recording.scans.size() - 1};
    for (std::size_t pick : picks) {
        const QlfScan& scan = recording.scans[pick];
        // A timestamp of 1000 ms is scan 40; one off the 25 ms grid fails here.
        ASSERT_EQ(scan.timestamp % kScanMsec, 0) << "scan " << pick;
        const auto expected = simulatorScan(scan.timestamp / kScanMsec, modelArgs);
        const auto& steps = scan.distances.steps;
        // Steps 120 to 300, for example, need 181 recorded steps.
        ASSERT_EQ(static_cast<int>(steps.size()), recording.header.endStep - recording.header.startStep + 1);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            // at() throws if the simulator dumped no such step, which gtest reports as a test
            // failure.
            const StepValues& want = expected.at(recording.header.startStep + static_cast<int>(k));
            const std::size_t echoes = allEchoes ? want.distances.size() : 1;
            ASSERT_EQ(steps[k].size(), echoes) << "step " << k;
            for (std::size_t e = 0; e < echoes; ++e) {
                EXPECT_EQ(steps[k][e], want.distances[e]) << "scan " << pick << " step " << k;
                if (intensities) {
                    EXPECT_EQ(scan.intensities.steps.at(k).at(e), want.intensities[e]) << "step " << k;
                }
            }
        }
    }
}

QStringList filesIn(const QString& dir)
{
    // Regular files only, sorted by name, so the list compares with a fixed one.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
