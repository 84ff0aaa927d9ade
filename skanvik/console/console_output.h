#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTime>

namespace zsd {
class RztDevice;
}

// Everything the recorder tells the operator on standard output, in the words and layout
// scripts and service logs expect. Nothing else in the recorder writes to the terminal.
class ConsoleOutput {
public:
    ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // For texts composed elsewhere (the plan's printout).
    QTextStream& stream() { return m_out; }
    // A whole line, or a text that brings its own line ends (the help).
    void line(const QString& text);
    void text(const QString& text);
    void flush();

    void banner(const char* name, const char* organization, const char* version, const char* domain);
    // ports: with whether each is a scanner's USB port
    void serialPorts(const QStringList& ports, const QList<bool>& scanners);
    void sensorInformation(const zsd::RztDevice& sensor);

    void waitingForStart(const QTime& start);
    void connecting();
    void windowClosed(const QTime& stop, const QTime& start);
    void recordingError(const QString& reason);
    void connectionError(const QString& reason);
    void tryingIn(int seconds);
    void recordingStarted();
    void fileCreated(const QString& name);
    // missed: negative when not counted
    void fileClosed(const QString& name, qint64 scans, qint64 missed);
    void scannerClockReset(int timestamp);
    void scannerClockJumped(qint64 ms);
    void couldNotDelete(const QString& name, const QString& reason);
    void deletedOldest(const QString& name, qint64 size, qint64 reserve);

    // The progress line: redrawn at most once a second on a terminal, a line a minute of plan
    // time in a service log. clockScale: plan time per real time (tests run faster).
    void restartProgressTimer() { m_progressTimer.restart(); }
    void progress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, int width,
                  qint64 missed, double clockScale, bool forced);
    // missed: scans the scanner made that were not captured, of them `whileReconnecting` while
    // a fault kept the recorder away; negative when not counted
    void counts(qint64 files, qint64 scans, qint64 missed = -1, qint64 whileReconnecting = 0);
    void failedCaptures(qint64 count);

private:
    QTextStream m_out;
    // A service log gets a progress line a minute instead of a line redrawn every second.
    bool m_progressToTerminal = false;
    QElapsedTimer m_progressTimer;
};
