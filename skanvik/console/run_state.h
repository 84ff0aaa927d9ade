#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// What the recording loop is doing, for anything that watches it from outside (a status file,
// a service manager). The loop is the only writer; it calls the listener on every change of
// phase or file, after every recorded scan and at least once a second while it waits.
struct RunState {
    enum class Phase {
        Waiting,   // for the time window or the scanner's first answer
        Recording, // scans are arriving
        Retrying,  // a fault ended the part: pausing, then reconnecting
        DiskGuard, // the free space fell below the reserve and nothing could be deleted
        Stopped,   // the run has ended
    };
    enum class Change { Phase, File, Scan, Tick };

    Phase phase = Phase::Waiting;
    QString file;          // the part being written; empty between parts
    qint64 part = -1;      // its index in the name series; -1 before the first
    qint64 files = 0;      // parts closed in this run
    qint64 scans = 0;      // scans written in this run
    qint64 missed = -1;    // scans missed in this run; -1 when not counted (scans on request)
    QDateTime lastScanUtc; // invalid before the first scan
    qint64 freeBytes = -1; // in the output folder at the last check; -1 before

    using Listener = std::function<void(const RunState&, Change)>;
};

// "waiting", "recording", "retrying", "disk_guard", "stopped"
inline const char* runPhaseName(RunState::Phase phase)
{
    switch (phase) {
    case RunState::Phase::Waiting: return "waiting";
    case RunState::Phase::Recording: return "recording";
    case RunState::Phase::Retrying: return "retrying";
    case RunState::Phase::DiskGuard: return "disk_guard";
    case RunState::Phase::Stopped: break;
    }
    return "stopped";
}
