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
    finish();
    path_ = statusPath;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        figures_ = HealthFigures();
        figures_.version = version;
        figures_.startedUtc = QDateTime::currentDateTimeUtc();
        folder_ = folder;
        lastScanUtc_ = QDateTime();
        runMissed_ = 0;
        countMissed_ = true;
        scanGapMs_ = 0;
        lastActivity_ = Clock::now();
        quit_ = false;
        readySent_ = readyDue_ = changed_ = false;
        lastError_.clear();
    }
    if (!path_.isEmpty()) {
        const QString refusal = statusFileRefusal(path_);
        if (!refusal.isEmpty())
            return refusal;
        HealthFigures first = figures_;
        const FreeSpace space = freeSpaceOf(folder);
        first.freeBytes = space.known ? space.bytes : -1;
        const QString error = writeStatusFile(path_, statusJson(first));
        if (!error.isEmpty())
            return QCoreApplication::translate("MainConsole", "Could not write the status file %1: %2")
                .arg(path_, error);
    }
    active_ = !path_.isEmpty() || notifier_.enabled();
    if (!active_)
        return {};
    // Signals go to the main thread, whose waits they are meant to cut short.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    worker_ = std::thread(&HealthMonitor::run, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return {};
}

void HealthMonitor::setState(RecorderState state)
{
    if (!active_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.state = state;
    lastActivity_ = Clock::now();
    if (!readySent_ && state != RecorderState::Stopped && state != RecorderState::DiskGuard)
        readyDue_ = true;
    changed_ = true;
    wake_.notify_one();
}

void HealthMonitor::waiting()
{
    setState(RecorderState::Waiting);
}

void HealthMonitor::runStarted(qint64 scanGapMs, bool countMissed)
{
    if (!active_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        countMissed_ = countMissed_ && countMissed;
        scanGapMs_ = scanGapMs;
        figures_.missed = countMissed_ ? runMissed_ : -1;
        // The run's first part is not open yet; the last one belongs to the run before.
        figures_.file.clear();
        figures_.part = -1;
    }
    setState(RecorderState::Recording);
}

void HealthMonitor::partStarted(const QString& file, qint64 part)
{
    if (!active_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.file = QFileInfo(file).absoluteFilePath();
    figures_.part = part;
    folder_ = QFileInfo(figures_.file).absolutePath();
    figures_.state = RecorderState::Recording;
    lastActivity_ = Clock::now();
    changed_ = true;
    wake_.notify_one();
}

void HealthMonitor::scanWritten(qint64 runScans, qint64 runMissed, const QDateTime& lastScanUtc)
{
    if (!active_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.scans = runScans;
    runMissed_ = std::max<qint64>(0, runMissed);
    if (countMissed_)
        figures_.missed = runMissed_;
    lastScanUtc_ = lastScanUtc;
    lastActivity_ = Clock::now();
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
    if (!active_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (figures_.state != RecorderState::DiskGuard)
            figures_.state = RecorderState::Stopped;
    }
    finish();
}

void HealthMonitor::finish()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        wake_.notify_one();
    }
    worker_.join();
    active_ = false;
}

void HealthMonitor::run()
{
    const qint64 watchdogMs = notifier_.watchdogMs();
    // The watchdog wants a ping at least every half period; the status file every period.
    const auto period = std::chrono::milliseconds(
        watchdogMs > 0 ? std::min(statusPeriodMs, std::max<qint64>(1, watchdogMs / 2)) : statusPeriodMs);
    auto lastWrite = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const bool woken =
            wake_.wait_until(lock, Clock::now() + period, [this] { return changed_ || quit_; });
        if (quit_)
            break;
        const auto now = Clock::now();
        const bool due = woken || now - lastWrite >= std::chrono::milliseconds(statusPeriodMs);
        if (due) {
            publish(lock, false);
            lastWrite = now;
        }
        if (watchdogMs > 0) {
            const auto ms = [](Clock::time_point t) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
            };
            if (watchdogAlive(figures_.state, ms(now), ms(lastActivity_), watchdogMs, scanGapMs_)) {
                lock.unlock();
                notifier_.send("WATCHDOG=1");
                lock.lock();
            }
        }
    }
    publish(lock, true);
}

void HealthMonitor::publish(std::unique_lock<std::mutex>& lock, bool final)
{
    changed_ = false;
    HealthFigures figures = figures_;
    figures.lastScanUtc = lastScanUtc_;
    const QString folder = folder_;
    const bool ready = readyDue_ && !readySent_;
    readySent_ = readySent_ || ready;
    readyDue_ = false;
    lock.unlock();

    const FreeSpace space = freeSpaceOf(folder);
    figures.freeBytes = space.known ? space.bytes : -1;
    QString error;
    if (!path_.isEmpty())
        error = writeStatusFile(path_, statusJson(figures));
    QByteArray message = "STATUS=" + statusLine(figures).toUtf8();
    if (ready)
        message.prepend("READY=1\n");
    if (final)
        message.prepend("STOPPING=1\n");
    notifier_.send(message);

    lock.lock();
    if (error != lastError_) {
        if (!error.isEmpty())
            report(QCoreApplication::translate("MainConsole", "Could not write the status file %1: %2")
                       .arg(path_, error));
        else
            report(QCoreApplication::translate("MainConsole", "The status file %1 is written again.")
                       .arg(path_));
        lastError_ = error;
    }
}
