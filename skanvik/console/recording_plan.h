#pragma once

#include "time_window.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QTextStream;

// What the scanner's figures add to the plan's printout: the size of a scan and how often one comes.
struct PlanScanner {
    int steps = 0;
    int captureMode = 0;
    long maxDistance = 0; // mm
    int scanMsec = 0;     // ms
};

// One run of the recorder as the command line asks for it: a value, read from the arguments
// by PlanReader, completed by applyDefaults() and checked before anything is recorded.
struct RecordingPlan {
    static constexpr const char* kDefaultMinFree = "256M";
    static constexpr int kDefaultRetryAfterSeconds = 60;

    RecordingPlan();

    QString ethernetAddress;
    QString serialPort;
    QString fileBase;
    QString durationText;
    QString partText;
    QString groupText;
    QString rangeText;
    QString timeText;
    TimeWindow window;
    bool intensity = false;
    bool multiEcho = false;
    bool force = false;
    bool handshake = false;
    bool compressed = false; // -z: scan logs through zstd
    qint64 minFreeBytes = 0; // the output folder's reserve
    bool debug = false;
    int retryAfterSeconds = kDefaultRetryAfterSeconds;
    bool strictRetry = false; // the old rule: 10 failed captures in one part end it
    bool rotate = false;      // delete the oldest parts instead of stopping at the reserve
    // Under the service manager the output folder may be on a disk that mounts later: the
    // recorder waits for it instead of refusing to start.
    bool waitForOutputFolder = false;
    qint64 partSizeBytes = 0; // a part also ends at this size; 0: by time only
    QString connectAddress;   // the dotted IPv4 address of ethernetAddress, once checked
    QString statusPath;       // --status: empty for none
    qint32 progressWidth = 40;
    qint32 maxSkips = 10;

    // Minutes; durationMinutes() is 0 for no limit.
    qint64 durationMinutes() const;
    qint64 partMinutes() const;
    qint64 groupMinutes() const;
    QString outputFolder() const;
    bool hasDevice() const { return !ethernetAddress.isEmpty() || !serialPort.isEmpty(); }

    // The refusal of a value none of the accepted forms fits, or empty.
    QString checkValues() const;
    // Fills in what the command line left open; returns what the operator is told about it.
    QStringList applyDefaults();
    // After the defaults: the refusal of a plan no retry mends, or empty. Resolves the
    // Ethernet address into connectAddress.
    QString checkBeforeStart();

    // The plan as the operator sees it before the first scan: limits, times, expected size and
    // the free space. measuredBytesPerScan: 0 until a minute of recording was measured.
    void print(QTextStream& out, const PlanScanner& scanner, qint64 measuredBytesPerScan) const;
    // After the first minute: what a scan really takes on disk, and whether the run fits.
    // freeBytes: negative when unknown.
    void printMeasured(QTextStream& out, qint64 bytesPerScan, int scanMsec, qint64 elapsedMinutes,
                       qint64 freeBytes) const;

private:
    void printSpace(QTextStream& out, const PlanScanner& scanner, qint64 measuredBytesPerScan,
                    qint64 durationMinutes, qint64 partMinutes, qint64 groupMinutes) const;
};

// Reads the command line into a RecordingPlan; keeps the options for the help text.
class PlanReader {
public:
    enum class Outcome {
        Plan,      // a plan to record, not yet completed nor checked
        Help,      // --help
        Version,   // --version
        ListPorts, // --list
        NoDevice,  // neither -e nor -s: the help is shown
        Refused,   // refusal() says why
    };

    PlanReader();
    Outcome read(const QStringList& arguments, RecordingPlan* plan);
    QString refusal() const { return m_refusal; }
    // The parser's help and what the exit statuses mean.
    QString helpText() const;
    // Prints the version and ends the program.
    void showVersion();

private:
    Outcome refuse(const QString& text);

    QCommandLineParser m_parser;
    QString m_refusal;
};
