#pragma once

#include "byte_average.h"
#include "console_clock.h"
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

class RztLogHandler;

// The recorder: the command line turned into a recording plan, and the recording run that
// captures scans into a sequence of scan logs.
class MainConsole {
public:
    static constexpr const char* applicationName = "Skanvik Console";
    static constexpr const char* applicationVersion = "2.1.0";
    static constexpr const char* organizationName = "Skanvik Instruments";
    static constexpr const char* organizationDomain = "skanvik.example";

    // stopRequested is set from a signal handler; the run checks it between scans.
    explicit MainConsole(const std::atomic<bool>& stopRequested);
    ~MainConsole();
    MainConsole(const MainConsole&) = delete;
    MainConsole& operator=(const MainConsole&) = delete;

    void printBanner();
    // false: the program ends (exit code 0). --help and --version end the program here.
    bool parseArguments(const QStringList& arguments);
    void listSerialPorts();
    static qint64 parseDuration(const QString& text);
    bool selectCaptureMode();
    bool applyRange();
    bool isInTimeWindow() const;
    void printSensorInformation();
    void printPlan();

    bool connectSensor();
    // true: the program ends; false: try again after the retry pause.
    bool record();
    void disconnectSensor();

    QString makeFileName(qint32 durationMinutes, qint32 partMinutes, qint32 fileIndex);
    int writeHeader(RztLogHandler& handler);
    int captureScan(RztLogHandler& handler);
    void showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, bool forced);
    void printCounts(qint64 files, qint64 scans);

    QString lastError() const { return lastError_; }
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

    bool writeFailed_ = false; // the last write into the scan log failed
    ConsoleClock clock_;
    QTextStream out_;
};
