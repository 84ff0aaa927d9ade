#pragma once
// The real recorder and the real scanner simulator as processes, and the scan logs they leave.

#include "scanlog/qlf_reader.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <map>
#include <vector>

extern const QString kBin;    // where the programs are built
constexpr int kScanMsec = 25; // the simulator's scan period

// Waits on a process's standard output for a text, collecting everything read.
bool waitForText(QProcess& process, QByteArray& seen, const QByteArray& text, int timeoutMs);

class Simulator {
public:
    explicit Simulator(QStringList args);
    ~Simulator();
    QString port() const { return m_endpoint.section(':', -1); }
    QString path() const { return m_endpoint; }
    // What the simulator printed after its first line (with --trace: the host's commands).
    QString output();

private:
    QProcess m_process;
    QString m_endpoint;
    QByteArray m_output;
};

// The recorder as a user starts it; its standard output is a pipe, as in a service log,
// unless a wrapper gives it a terminal.
class RecorderProcess {
public:
    // wrapper: a program and its arguments that run the recorder (its path and arguments follow)
    RecorderProcess(const QString& workDir, const QStringList& args, const QString& port,
                    double timeScale = 1, const QStringList& wrapper = {});
    ~RecorderProcess();
    bool waitFor(const QByteArray& text, int timeoutMs = 10000)
    {
        return waitForText(m_process, m_output, text, timeoutMs);
    }
    // Waits for the text to appear after everything seen so far.
    bool waitForNext(const QByteArray& text, int timeoutMs = 10000)
    {
        QByteArray fresh;
        const bool found = waitForText(m_process, fresh, text, timeoutMs);
        m_output += fresh;
        return found;
    }
    void interrupt() { signal(SIGINT); }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    qint64 pid() const { return m_process.processId(); }
    // The exit status, or -1 when the recorder did not end by itself within the time.
    int exitCode(int timeoutMs = 15000);
    // True when the recorder ended by itself with exit status 0 within the time.
    bool finished(int timeoutMs = 15000) { return exitCode(timeoutMs) == 0; }
    QString output() const { return QString::fromLatin1(m_output); }
    QString errors() const { return QString::fromLatin1(m_errors); }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

// Waits until the scan log holds at least `count` complete scans.
bool waitForScans(const QString& fileName, int count, int timeoutMs = 10000);

struct StepValues {
    std::vector<int> distances;
    std::vector<int> intensities;
};

// What the simulator sent in scan `scan`, step by step.
std::map<int, StepValues> simulatorScan(qint64 scan, const QStringList& modelArgs = {});

struct Recording {
    QlfHeader header;
    std::vector<QlfScan> scans;
    QString error;
    bool endsWithNewline = false; // of the file's bytes: for a plain log only
};

// A scan log, plain or compressed with zstd.
Recording readRecording(const QString& fileName);

// Compares recorded scans with the simulator's values: one echo per step, or all of them.
void expectScansMatch(const Recording& recording, bool intensities, bool allEchoes,
                      const QStringList& modelArgs = {});

QStringList filesIn(const QString& dir);
