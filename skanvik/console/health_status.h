#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a monitoring system reads about a running recorder: the figures of the status file
// and of the service manager's status line. Values only; writing them is HealthMonitor's job.

enum class RecorderState {
    Waiting,   // for the time window or for the first answer of the scanner
    Recording, // a part is open and scans are being captured
    Retrying,  // after a connection or recording error: pausing, then connecting again
    DiskGuard, // stopped because the output folder fell below its reserve
    Stopped,   // the recorder has ended
};

// The name in the status file: "waiting", "recording", "retrying", "disk_guard", "stopped".
const char* stateName(RecorderState state);

struct HealthFigures {
    RecorderState state = RecorderState::Waiting;
    QString file;          // the part being written, else the run's last one; empty before it
    qint64 part = -1;      // its number in the run's name series; negative when file is empty
    qint64 scans = 0;      // written since the recorder started, over every part and retry
    qint64 missed = 0;     // likewise; negative when not counted (a skip period)
    QDateTime lastScanUtc; // when the last scan was written; invalid before the first
    qint64 freeBytes = -1; // in the output folder; negative when unknown
    QDateTime startedUtc;  // when the recorder started
    QString version;
};

// One JSON object with the keys state, file, part, scans, missed, last_scan_utc, free_bytes,
// started_utc and version; what is not known yet is null. Times are ISO 8601 UTC with
// milliseconds ("2026-12-15T11:30:00.250Z"). Ends with a line feed.
QByteArray statusJson(const HealthFigures& figures);

// The same figures on one line for the service manager's STATUS=, e.g.
// "recording, file /data/run_0003.qlf, part 3, 1234 scans, 2 missed, last scan
// 2026-12-15T11:30:00.250Z, 12 GB free, started 2026-12-15T10:00:00.000Z, version 2.1.0".
QString statusLine(const HealthFigures& figures);

// Whether the service manager's watchdog may be told that the recorder is alive. While
// recording, only when a scan arrived recently: within half the watchdog period, or within
// the planned wait between two scans (a skip period) and half the period. Waiting and
// retrying are plain pauses of the loop and are alive; after a stop nothing is.
// All times in ms on one monotonic clock.
bool watchdogAlive(RecorderState state, qint64 nowMs, qint64 lastActivityMs, qint64 watchdogMs,
                   qint64 scanGapMs);
