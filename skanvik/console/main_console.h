#pragma once

#include "byte_average.h"
#include "console_clock.h"
#include "exit_status.h"
#include "health_monitor.h"
#include "missed_scans.h"
#include "run_state.h"
#include "time_window.h"

#include "zsd/find_com_ports.h"
#include "zsd/rzt_device.h"
#include "zsd/serial_device.h"
#include "zsd/tcp_device.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTime>

#include <atomic>
#include <deque>

class RztLogHandler;
class DiskGuard;

// The recorder: the command line turned into a recording plan, and the recording run that
// captures scans into a sequence of scan logs.
class MainConsole {
public:
    static constexpr const char* applicationName = "Skanvik Console";
    static constexpr const char* applicationVersion = "2.1.0";
    static constexpr const char* organizationName = "Skanvik Instruments";
    static constexpr const char* organizationDomain = "skanvik.example";

    // After a stop request the scanner link has this long in all to turn the laser off; a
    // silent or unplugged scanner then no longer holds the recorder up.
    static constexpr int stopGraceMsec = 500;
    static constexpr const char* defaultMinFree = "256M";
    static constexpr int defaultRetryAfterSeconds = 60;

    // stopRequested is set from a signal handler; the run checks it between scans, and the
    // connections end their waits once it is set.
    explicit MainConsole(const std::atomic<bool>& stopRequested);
    ~MainConsole();
    MainConsole(const MainConsole&) = delete;
    MainConsole& operator=(const MainConsole&) = delete;

    void printBanner();
    // false: the program ends with exitStatus(): 0 after help, version, the port list or
    // without a device, 2 for a refused command line. --version ends the program here.
    bool parseArguments(const QStringList& arguments);
    // The parser's help and what the exit statuses mean.
    QString helpText() const;
    void listSerialPorts();
    static qint64 parseDuration(const QString& text);
    bool selectCaptureMode();
    bool applyRange();
    bool isInTimeWindow() const;
    void printSensorInformation();
    void printPlan();

    // The whole run: wait for the window, connect, record, retry after faults, until the plan
    // ends or a stop is requested; then the totals. Returns the exit status.
    int run();

    // true: connected, with the sensor's parameters, version and modes loaded. false:
    // lastError() holds the text for the operator (why connecting or loading failed).
    bool connectSensor();
    // true: the run ends with exitStatus(); false: try again after the retry pause, or (when
    // windowClosed()) wait for the time window.
    bool record();
    bool windowClosed() const { return windowClosed_; }
    void disconnectSensor();

    QString makeFileName(qint32 durationMinutes, qint32 partMinutes, qint32 fileIndex);
    // Writes the header items; returns the characters they added. A failed item sets
    // writeFailed_ (the reason is the handler's lastError()) and adds nothing to the sum.
    int writeHeader(RztLogHandler& handler);
    // Captures one scan and writes it. Returns the characters it added to the log (> 0), or
    // 0 or less when no scan was written: what RztDevice::capture returned when it brought
    // no scan (0, -1, -2), 0 when the log file is gone or the handler took nothing, or -1
    // when the write failed, which also sets writeFailed_.
    // timestamp: the scanner's time stamp of the scan, when one was captured
    int captureScan(RztLogHandler& handler, int* timestamp = nullptr);
    void showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, bool forced);
    // missed: scans the scanner made that were not captured, of them `whileReconnecting` while
    // a fault kept the recorder away; negative when not counted
    void printCounts(qint64 files, qint64 scans, qint64 missed = -1, qint64 whileReconnecting = 0);
    // The run's totals over every attempt and part.
    void printTotals();

    // The one place the loop's state is kept; the listener hears of every change.
    const RunState& runState() const { return state_; }
    void setRunStateListener(RunState::Listener listener) { listener_ = std::move(listener); }

    QString lastError() const { return lastError_; }
    ExitStatus exitStatus() const { return exitStatus_; }
    QTextStream& out() { return out_; }
    const ConsoleClock& clock() const { return clock_; }
    QTime startTime() const { return window_.start; }
    TimeWindow window() const { return window_; }
    zsd::RztDevice& sensor() { return sensor_; }
    // The sensor's TCP port: 10940, or SKANVIK_TCP_PORT for tests against a simulator.
    static long ethernetPort();

private:
    void resetPlan();
    void registerOptions();
    void applyDefaults();
    static QString tr(const char* text);
    // The connection's name made fit for a file name (serial ports are device paths here).
    QString connectionFileStem() const;
    bool refuse(const QString& message);
    // The refusal of a value none of the accepted forms fits, or empty.
    QString checkValues() const;
    QString outputFolder() const;
    void printSpacePlan(qint64 durationMinutes, qint64 partMinutes, qint64 groupMinutes);
    // After the first minute: what a scan really takes on disk, and whether the run fits.
    void printMeasured(qint64 bytesPerScan, qint64 durationMinutes, qint64 partMinutes, qint64 groupMinutes,
                       qint64 freeBytes);
    void closePart(RztLogHandler& handler, const QString& name, qint64 scans, qint64 missed);
    bool stopForDiskSpace(const QString& problem);
    // Deletes this run's oldest finished parts (with --rotate) until the reserve is free.
    // false: still below the reserve with nothing left to delete (guard.problem() says why).
    bool makeRoom(DiskGuard& guard);
    void pauseWithTicks(qint64 planMs);
    void setPhase(RunState::Phase phase);
    void notify(RunState::Change change);
    void tellHealth(RunState::Change change);

    // recording plan
    QString ethernetAddress_;
    QString serialPort_;
    QString fileBase_;
    QString durationText_;
    QString partText_;
    QString groupText_;
    QString rangeText_;
    QString timeText_;
    bool intensity_ = false;
    bool multiEcho_ = false;
    bool force_ = false;
    qint32 progressWidth_ = 40;
    QElapsedTimer progressTimer_;
    qint32 maxSkips_ = 10;
    bool handshake_ = false;
    bool compressed_ = false; // -z: scan logs through zstd
    qint64 minFreeBytes_ = 0; // the output folder's reserve
    bool debug_ = false;
    int retryAfterSeconds_ = defaultRetryAfterSeconds;
    bool strictRetry_ = false; // the old rule: 10 failed captures in one part end it
    bool rotate_ = false;      // delete the oldest parts instead of stopping at the reserve
    qint64 partSizeBytes_ = 0; // a part also ends at this size; 0: by time only
    QString connectAddress_;   // the dotted IPv4 address of ethernetAddress_
    QString statusPath_;       // --status: empty for none
    TimeWindow window_;
    QString lastError_;
    ByteAverage byteAverage_;
    QCommandLineParser parser_;

    // recorder
    const std::atomic<bool>& stopRequested_;
    zsd::FindComPorts portFinder_;
    // The connections outlive the sensor, which turns the laser off through them when it goes.
    zsd::TcpDevice tcpConnection_;
    zsd::SerialDevice serialConnection_;
    zsd::RztDevice sensor_;
    // Kept between scans: the reader reuses their echo lists instead of allocating each step.
    zsd::SensorDataArray distances_;
    zsd::SensorDataArray intensities_;

    bool writeFailed_ = false; // the last write into the scan log failed
    ExitStatus exitStatus_ = ExitStatus::Normal;
    // A service log gets a progress line a minute instead of a line redrawn every second.
    bool progressToTerminal_ = false;
    qint64 missedSoFar_ = -1; // for the progress line; negative when not counted

    // The run's totals, over every attempt.
    qint64 fileIndex_ = 0; // the name series goes on across retries
    qint64 runScans_ = 0;
    qint64 failedCaptures_ = 0;
    bool countMissed_ = true; // false: scans are requested one by one
    MissedScans missed_{1};
    QElapsedTimer runStart_;            // since the first "Recording started"
    QElapsedTimer hostClock_;           // monotonic arrival times of the scans
    std::deque<QString> finishedParts_; // this run's closed parts, oldest first
    qint64 deletedParts_ = 0;           // by --rotate
    bool windowClosed_ = false;
    qint64 measuredBytesPerScan_ = 0; // on disk, from the first minute; 0 before
    RunState state_;
    RunState::Listener listener_;
    ConsoleClock clock_;
    QTextStream out_;
    HealthMonitor health_;           // --status and the service manager, told by tellHealth()
    bool healthToldWaiting_ = false; // of the wait in progress
};
