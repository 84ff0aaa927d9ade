#pragma once

#include "health_status.h"
#include "service_notifier.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Tells a monitoring system how the recorder is doing: the status file (--status) and the
// service manager's notify protocol. The recording loop reports what happens through the
// calls below (main thread only; cheap enough for every scan); a worker thread writes the
// status file at every change of state and every statusPeriodMs, sends STATUS= with it, and
// pings the watchdog while the loop shows life (watchdogAlive). The worker blocks every
// signal, so CTRL+C still interrupts the main thread's waits.
class HealthMonitor {
public:
    static constexpr qint64 kStatusPeriodMs = 10000;

    HealthMonitor() = default;
    ~HealthMonitor(); // as stopped(), without a change of state
    HealthMonitor(const HealthMonitor&) = delete;
    HealthMonitor& operator=(const HealthMonitor&) = delete;

    // statusPath empty: no status file. folder: where free space is measured until the first
    // part. Writes the first status (state waiting) at once; returns empty, or why the status
    // file cannot be written (the recorder then refuses to start). Does nothing more when
    // there is neither a status file nor a service manager to tell.
    QString start(const QString& statusPath, const QString& version, const QString& folder);

    // Start-up is over once the recorder waits on purpose, records, or retries: each of these
    // sends READY=1 the first time.
    void waiting();
    // The scanner answered and a run begins. scanGapMs: the planned wait between two scans
    // (the skip period), 0 when scans stream. countMissed: false with a skip period.
    void runStarted(qint64 scanGapMs, bool countMissed);
    // file: as created; part: its number in the run's name series.
    void partStarted(const QString& file, qint64 part);
    // The run's figures after the scan, every attempt included: scans written, scans missed,
    // and when the scan arrived.
    void scanWritten(qint64 runScans, qint64 runMissed, const QDateTime& lastScanUtc);
    // The part is closed: no file until the next one starts.
    void partClosed();
    // The recording loop made progress while it does not record (a step of its wait or retry
    // pause, a window check): only this, and scans, keep the watchdog fed.
    void alive();
    void retrying();
    void diskGuard();
    // The final status (disk_guard stays, anything else becomes stopped) and STOPPING=1;
    // returns once they are written.
    void stopped();

private:
    using Clock = std::chrono::steady_clock;
    void setState(RecorderState state);
    void finish();
    void run();
    // Writes the status file and tells the service manager; lock held on entry and exit.
    void publish(std::unique_lock<std::mutex>& lock, bool final);

    ServiceNotifier m_notifier;
    QString m_path;
    bool m_active = false;
    std::thread m_worker;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    HealthFigures m_figures;
    QString m_folder;
    QDateTime m_lastScanUtc;
    qint64 m_runMissed = 0;
    bool m_countMissed = true;
    qint64 m_scanGapMs = 0;
    Clock::time_point m_lastActivity;
    bool m_changed = false;
    bool m_readySent = false;
    bool m_readyDue = false;
    bool m_quit = false;
    QString m_lastError; // of the last status write, reported once
};
