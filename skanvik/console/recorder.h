#pragma once

#include "byte_average.h"
#include "console_clock.h"
#include "exit_status.h"
#include "health_monitor.h"
#include "missed_scans.h"
#include "recording_plan.h"
#include "run_state.h"
#include "scanlog/part_journal.h"

#include "zsd/find_com_ports.h"
#include "zsd/rzt_device.h"
#include "zsd/serial_device.h"
#include "zsd/tcp_device.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>

class CaptureFailures;
class ConsoleOutput;
class DiskGuard;
class RztLogHandler;

// Carries out a RecordingPlan: waits for the time window, connects to the scanner, and runs the
// part loop (one scan log after another) around the scan loop (capture, write, pause), retrying
// after faults until the plan ends or a stop is requested. What it has to say goes to a
// ConsoleOutput; how it is doing goes to the run state's listener and the health monitor.
class Recorder {
public:
    // After a stop request the scanner link has this long in all to turn the laser off; a
    // silent or unplugged scanner then no longer holds the recorder up.
    static constexpr int kStopGraceMsec = 500;

    // stopRequested is set from a signal handler; the run checks it between scans, and the
    // connections end their waits once it is set.
    Recorder(const std::atomic<bool>& stopRequested, ConsoleOutput& output);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Serial ports that may hold a scanner, with whether each is a scanner's USB port.
    void findSerialPorts(QStringList* ports, QList<bool>* scanners);
    // Before run(): the status file and the service manager. Empty, or why the status file
    // cannot be written.
    QString startHealth(const QString& statusPath, const QString& version, const QString& folder);

    // The whole run of plan: wait for the window, connect, record, retry after faults, until
    // the plan ends or a stop is requested; then the totals. Returns the exit status.
    int run(const RecordingPlan& plan);

    // The one place the loop's state is kept; the listener hears of every change.
    const RunState& runState() const { return m_state; }
    void setRunStateListener(RunState::Listener listener) { m_listener = std::move(listener); }
    ExitStatus exitStatus() const { return m_exitStatus; }
    // The sensor's TCP port: 10940, or SKANVIK_TCP_PORT for tests against a simulator.
    static long ethernetPort();

private:
    // How the scan loop left a part.
    enum class PartEnd {
        Done,         // its time or size is up, the plan's duration is over, or a stop came
        Fault,        // a write or too many captures failed; m_lastError says which
        DiskFull,     // below the reserve with nothing left to delete
        WindowClosed, // the time window closed
    };
    struct Part;

    // true: connected, with the sensor's parameters, version and modes loaded. false:
    // m_lastError holds the text for the operator (why connecting or loading failed).
    bool connectSensor();
    void disconnectSensor();
    bool selectCaptureMode();
    bool applyRange();
    bool isInTimeWindow() const;
    // One attempt: the part loop. true: the run ends with exitStatus(); false: try again after
    // the retry pause, or (when m_windowClosed) wait for the time window.
    bool record();
    PartEnd recordScans(RztLogHandler& handler, Part& part, CaptureFailures& failures, DiskGuard& diskGuard);
    // The next part's name; moves m_fileIndex past names taken by files this recorder did not
    // write. Empty (m_lastError says why) when no name can be had.
    QString makeFileName(qint32 durationMinutes, qint32 partMinutes);
    // Reads the series' journal once, so rotation and numbering go on across restarts.
    void loadJournal();
    void saveJournal();
    // How a journal entry's part is named on the console: like the parts this run writes.
    QString shownName(const PartJournal::Entry& entry) const;
    // Removes a part that holds no scan, if its name still leads to the file created for it.
    void removeEmptyPart(const QString& name);
    // The connection's name made fit for a file name (serial ports are device paths here).
    QString connectionFileStem() const;
    // Writes the header items; returns the characters they added. A failed item sets
    // m_writeFailed (the reason is the handler's lastError()) and adds nothing to the sum.
    int writeHeader(RztLogHandler& handler);
    // Captures one scan and writes it. Returns the characters it added to the log (> 0), or
    // 0 or less when no scan was written: what RztDevice::capture returned when it brought
    // no scan (0, -1, -2), 0 when the log file is gone or the handler took nothing, or -1
    // when the write failed, which also sets m_writeFailed.
    // timestamp: the scanner's time stamp of the scan, when one was captured
    int captureScan(RztLogHandler& handler, int* timestamp);
    void showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, bool forced);
    // counts.missed: the part's missed scans for its "File closed:" line (-1: not counted).
    void closePart(RztLogHandler& handler, const QString& name, qint64 scans,
                   const PartJournal::Counts& counts);
    bool stopForDiskSpace(const QString& problem);
    // Deletes this run's oldest finished parts (with --rotate) until the reserve is free.
    // false: still below the reserve with nothing left to delete (guard.problem() says why).
    bool makeRoom(DiskGuard& guard);
    void pauseWithTicks(qint64 planMs);
    // Under the service: until the output folder can be written (a disk mounted late). false:
    // a stop came first.
    bool waitForOutputFolder();
    void printTotals();
    void setPhase(RunState::Phase phase);
    void notify(RunState::Change change);
    void tellHealth(RunState::Change change);

    const std::atomic<bool>& m_stopRequested;
    ConsoleOutput& m_output;
    RecordingPlan m_plan; // the file base turns to time stamps when a numbered name is taken
    QString m_lastError;
    ByteAverage m_byteAverage;
    zsd::FindComPorts m_portFinder;
    // The connections outlive the sensor, which turns the laser off through them when it goes.
    zsd::TcpDevice m_tcpConnection;
    zsd::SerialDevice m_serialConnection;
    zsd::RztDevice m_sensor;
    // Kept between scans: the reader reuses their echo lists instead of allocating each step.
    zsd::SensorDataArray m_distances;
    zsd::SensorDataArray m_intensities;

    bool m_writeFailed = false; // the last write into the scan log failed
    ExitStatus m_exitStatus = ExitStatus::Normal;
    qint64 m_missedSoFar = -1; // for the progress line; negative when not counted

    // The run's totals, over every attempt.
    qint64 m_fileIndex = 0; // the name series goes on across retries
    qint64 m_runScans = 0;
    qint64 m_failedCaptures = 0;
    bool m_countMissed = true; // false: scans are requested one by one
    MissedScans m_missed{1};
    QElapsedTimer m_runStart;  // since the first "Recording started"
    QElapsedTimer m_hostClock; // monotonic arrival times of the scans
    PartJournal m_journal;     // the series' finished parts, earlier runs' too, oldest first
    bool m_journalLoaded = false;
    bool m_planPrinted = false;
    PartJournal::Before m_nextBefore = PartJournal::Before::Start; // for the next part's journal entry
    bool m_journalSaveFailed = false;                              // said once
    PartIdentity m_currentPart; // the file created for the part being written
    qint64 m_partsWritten = 0;  // parts with scans closed by this run
    qint64 m_deletedParts = 0;  // by --rotate
    bool m_windowClosed = false;
    qint64 m_measuredBytesPerScan = 0; // on disk, from the first minute; 0 before
    RunState m_state;
    RunState::Listener m_listener;
    ConsoleClock m_clock;
    HealthMonitor m_health;           // --status and the service manager, told by tellHealth()
    bool m_healthToldWaiting = false; // of the wait in progress
};
