/*
 * Carries out HealthMonitor's reporting. Calls on the main thread update shared figures under
 * m_mutex and wake a worker thread. The worker copies the figures, releases the lock, measures
 * free space, rewrites the status file, sends the notify message and then takes the lock again.
 * start() must come first: until it finds a status path or an enabled notifier, every report call
 * returns at once. stopped() and the destructor both end through finish(), which makes the worker
 * publish one last time with STOPPING=1 and then joins it.
 */
#include "health_monitor.h"

#include "free_space.h"
#include "status_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

void report(const QString& line)
{
    // The worker must not share the loop's buffered standard output.
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

HealthMonitor::~HealthMonitor()
{
    finish();
}

QString HealthMonitor::start(const QString& statusPath, const QString& version, const QString& folder)
{
    // Joins the worker of any earlier start, so the fields below are reset while no other thread
    // reads them.
    finish();
    m_path = statusPath;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_figures = HealthFigures();
        m_figures.version = version;
        m_figures.startedUtc = QDateTime::currentDateTimeUtc();
        m_folder = folder;
        m_lastScanUtc = QDateTime();
        m_runMissed = 0;
        // Missed scans count again after each start, until a run that does not count them.
        m_countMissed = true;
        m_scanGapMs = 0;
        m_lastActivity = Clock::now();
        m_quit = false;
        m_readySent = m_readyDue = m_changed = false;
        m_lastError.clear();
    }
    if (!m_path.isEmpty()) {
        const QString refusal = statusFileRefusal(m_path);
        if (!refusal.isEmpty())
            return refusal;
        // Reading m_figures without the lock is sound here because the worker has not been created
        // yet.
        HealthFigures first = m_figures;
        const FreeSpace space = freeSpaceOf(folder);
        first.freeBytes = space.known ? space.bytes : -1;
        // The first status is written on the calling thread, so a failure comes back to the caller
        // before any worker exists.
        const QString error = writeStatusFile(m_path, statusJson(first));
        if (!error.isEmpty())
            return QCoreApplication::translate("MainConsole", "Could not write the status file %1: %2")
                .arg(m_path, error);
    }
    // Without a status file or a service manager, no worker runs and every report call returns at
    // once.
    m_active = !m_path.isEmpty() || m_notifier.enabled();
    if (!m_active)
        return {};
    // Signals go to the main thread, whose waits they are meant to cut short.
    sigset_t all, previous;
    sigfillset(&all);
    // The new thread inherits this mask, which blocks every signal; restoring the previous mask
    // right after leaves the main thread's mask unchanged.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m_worker = std::thread(&HealthMonitor::run, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return {};
}

void HealthMonitor::setState(RecorderState state)
{
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_figures.state = state;
    m_lastActivity = Clock::now();
    // READY=1 becomes due the first time any state other than Stopped or DiskGuard is set;
    // publish() sends it only once.
    if (!m_readySent && state != RecorderState::Stopped && state != RecorderState::DiskGuard)
        m_readyDue = true;
    m_changed = true;
    // m_changed satisfies the worker's wait predicate, so it publishes at once instead of at the
    // end of its period.
    m_wake.notify_one();
}

void HealthMonitor::waiting()
{
    setState(RecorderState::Waiting);
}

void HealthMonitor::runStarted(qint64 scanGapMs, bool countMissed)
{
    if (!m_active)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once a run does not count missed scans, none of the later runs in this start count them
        // either. For example, runs counting true, false, true leave missed uncounted from the
        // second run on.
        m_countMissed = m_countMissed && countMissed;
        m_scanGapMs = scanGapMs;
        // -1 is what the status formats print as "not counted".
        m_figures.missed = m_countMissed ? m_runMissed : -1;
        // The run's first part is not open yet; the last one belongs to the run before.
        m_figures.file.clear();
        m_figures.part = -1;
    }
    setState(RecorderState::Recording);
}

void HealthMonitor::partStarted(const QString& file, qint64 part)
{
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_figures.file = QFileInfo(file).absoluteFilePath();
    m_figures.part = part;
    // Free space is measured from now on in the folder the part is written to.
    m_folder = QFileInfo(m_figures.file).absolutePath();
    m_figures.state = RecorderState::Recording;
    m_lastActivity = Clock::now();
    m_changed = true;
    m_wake.notify_one();
}

void HealthMonitor::scanWritten(qint64 runScans, qint64 runMissed, const QDateTime& lastScanUtc)
{
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sets no change flag: per-scan figures go out with the next periodic write, not at once.
    m_figures.scans = runScans;
    // A negative missed count from the caller is stored as 0.
    m_runMissed = std::max<qint64>(0, runMissed);
    if (m_countMissed)
        m_figures.missed = m_runMissed;
    m_lastScanUtc = lastScanUtc;
    // Each scan counts as activity for the watchdog.
    m_lastActivity = Clock::now();
}

void HealthMonitor::partClosed()
{
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_figures.file.clear();
    m_figures.part = -1;
    m_changed = true;
    m_wake.notify_one();
}

void HealthMonitor::alive()
{
    if (!m_active)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = Clock::now();
}

void HealthMonitor::retrying()
{
    setState(RecorderState::Retrying);
}

void HealthMonitor::diskGuard()
{
    setState(RecorderState::DiskGuard);
}

void HealthMonitor::stopped()
{
    if (!m_active)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A disk-guard stop keeps its state as the final one.
        if (m_figures.state != RecorderState::DiskGuard)
            m_figures.state = RecorderState::Stopped;
    }
    finish();
}

void HealthMonitor::finish()
{
    // Does nothing when there is no worker, so the destructor after stopped(), or a second
    // start(), only joins once.
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_wake.notify_one();
    }
    m_worker.join();
    // Later report calls return at once until the next start().
    m_active = false;
}

void HealthMonitor::run()
{
    const qint64 watchdogMs = m_notifier.watchdogMs();
    // The watchdog wants a ping at least every half period; the status file every period.
    const auto period = std::chrono::milliseconds(
        watchdogMs > 0 ? std::min(kStatusPeriodMs, std::max<qint64>(1, watchdogMs / 2)) : kStatusPeriodMs);
    auto lastWrite = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        // wait_until returns the predicate's value, so woken is true only for a change or a quit,
        // never for a timeout.
        const bool woken =
            m_wake.wait_until(lock, Clock::now() + period, [this] { return m_changed || m_quit; });
        if (m_quit)
            break;
        const auto now = Clock::now();
        const bool due = woken || now - lastWrite >= std::chrono::milliseconds(kStatusPeriodMs);
        if (due) {
            publish(lock, false);
            lastWrite = now;
        }
        if (watchdogMs > 0) {
            const auto ms = [](Clock::time_point t) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
            };
            // The ping is sent with the lock released, so the main thread's report calls are not
            // held up by the notifier.
            if (watchdogAlive(m_figures.state, ms(now), ms(m_lastActivity), watchdogMs, m_scanGapMs)) {
                lock.unlock();
                m_notifier.send("WATCHDOG=1");
                lock.lock();
            }
        }
    }
    // After a quit, one final publish marks the message with STOPPING=1.
    publish(lock, true);
}

void HealthMonitor::publish(std::unique_lock<std::mutex>& lock, bool final)
{
    // Cleared while the lock is still held, so a change that arrives during the write below
    // triggers another publish.
    m_changed = false;
    HealthFigures figures = m_figures;
    figures.lastScanUtc = m_lastScanUtc;
    const QString folder = m_folder;
    const bool ready = m_readyDue && !m_readySent;
    m_readySent = m_readySent || ready;
    m_readyDue = false;
    // The lock is released for the statvfs call, the file write and the notify message, so the
    // main thread's per-scan calls never wait on I/O.
    lock.unlock();

    const FreeSpace space = freeSpaceOf(folder);
    figures.freeBytes = space.known ? space.bytes : -1;
    QString error;
    if (!m_path.isEmpty())
        error = writeStatusFile(m_path, statusJson(figures));
    QByteArray message = "STATUS=" + statusLine(figures).toUtf8();
    if (ready)
        message.prepend("READY=1\n");
    // The order of the prepends puts STOPPING=1 first, then READY=1, then STATUS=, each on its own
    // line.
    if (final)
        message.prepend("STOPPING=1\n");
    m_notifier.send(message);

    lock.lock();
    // Only changes are reported: a write that keeps failing is reported once, and the first
    // success after a failure is reported as recovery.
    if (error != m_lastError) {
        if (!error.isEmpty())
            report(QCoreApplication::translate("MainConsole", "Could not write the status file %1: %2")
                       .arg(m_path, error));
        else
            report(QCoreApplication::translate("MainConsole", "The status file %1 is written again.")
                       .arg(m_path));
        m_lastError = error;
    }
}
