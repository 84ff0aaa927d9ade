// The recording run of MainConsole: attempt after attempt, file after file, scan after scan.
#include "main_console.h"

#include "byte_size.h"
#include "capture_failures.h"
#include "free_space.h"
#include "log_category.h"

#include "scanlog/rzt_log_handler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Milliseconds slept between two checks of the time window while waiting for it to open; each
// check is followed by a tick.
constexpr qint64 kWindowPollMs = 1000;
constexpr qint64 kTickMs = 1000;            // plan ms between two ticks while pausing
constexpr qint64 kMeasureAfterSeconds = 60; // plan time

// Saturates instead of wrapping, so makeFileName gets a 32-bit value: 3000000000 becomes
// 2147483647 and a value below the qint32 minimum becomes that minimum.
qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Whole minutes are shown in minutes and anything else in seconds: 60 gives "1m", 120 gives "2m",
// 90 gives "90s".
QString pauseText(int seconds)
{
    return seconds % 60 == 0 ? QStringLiteral("%1m").arg(seconds / 60) : QStringLiteral("%1s").arg(seconds);
}

} // namespace

// Repeats wait, connect and record until a stop is asked for or record() reports the run finished;
// any other outcome but a closed window is printed, passed to missed_.fault() and followed by a
// retry pause. The exit status left by the last attempt is the return value.
int MainConsole::run()
{
    // Set after a window close, whose message already names the next opening, so the generic
    // waiting message is not printed a second time.
    bool windowJustClosed = false;
    while (!stopRequested_.load()) {
        if (!isInTimeWindow()) {
            setPhase(RunState::Phase::Waiting);
            if (!windowJustClosed)
                out_ << "\n"
                     << tr("Waiting for starting time [") << window_.start.toString(QStringLiteral("HH:mm"))
                     << "]..." << Qt::endl;
            while (!isInTimeWindow() && !stopRequested_.load()) {
                sleepMs(kWindowPollMs);
                notify(RunState::Change::Tick);
            }
            if (stopRequested_.load())
                break;
        }
        windowJustClosed = false;
        out_ << "\n" << tr("Connecting...") << Qt::endl;
        if (connectSensor()) {
            // True ends the run for good: duration reached, stop asked for, refused options or too
            // little disk space. False means a fault worth a retry or a closed window.
            if (record()) {
                disconnectSensor();
                break;
            }
            if (windowClosed_) {
                // Closing time is no fault: no retry, just the wait for the next opening.
                out_ << "\n"
                     << tr("Window closed at %1; waiting until %2")
                            .arg(window_.stop.toString(QStringLiteral("HH:mm")),
                                 window_.start.toString(QStringLiteral("HH:mm")))
                     << Qt::endl;
                windowJustClosed = true;
                continue;
            }
            if (!lastError_.isEmpty())
                out_ << "\n" << tr("Recording Error: ") << lastError_ << Qt::endl;
        } else {
            // A stop cuts the attempts short; what they report then is no fault of the link.
            if (stopRequested_.load())
                break;
            out_ << "\n" << tr("Connection Error: ") << lastError_ << Qt::endl;
        }
        missed_.fault();
        setPhase(RunState::Phase::Retrying);
        out_ << tr("Trying in %1").arg(pauseText(retryAfterSeconds_)) << Qt::endl;
        // Widened before multiplying so a large retry setting cannot overflow int.
        pauseWithTicks(qint64{retryAfterSeconds_} * 1000);
    }
    // A stop can leave the loop while still connected, so the link is closed here on every way
    // out.
    if (sensor_.isConnected())
        disconnectSensor();
    // An attempt that refused its options recorded nothing, so no totals are printed for it.
    if (exitStatus_ != ExitStatus::RefusedOptions)
        printTotals();
    setPhase(RunState::Phase::Stopped);
    return static_cast<int>(exitStatus_);
}

// Splits the pause into steps of at most kTickMs with a tick after each: 2500 ms becomes 1000,
// 1000 and 500. It ends early on a stop or when clock_.pause returns false.
void MainConsole::pauseWithTicks(qint64 planMs)
{
    for (qint64 left = planMs; left > 0 && !stopRequested_.load(); left -= kTickMs) {
        if (!clock_.pause(std::min(left, kTickMs), stopRequested_))
            break;
        notify(RunState::Change::Tick);
    }
}

// One attempt on a connected sensor. Resets the error, the window flag and the exit status first,
// so run() only sees what this attempt set.
bool MainConsole::record()
{
    lastError_.clear();
    windowClosed_ = false;
    exitStatus_ = ExitStatus::Normal;
    if (!sensor_.isConnected()) {
        lastError_ = tr("Sensor is not connected!");
        return false;
    }
    // Returning true ends the run without a retry; exitStatus_ tells run() why.
    if (!selectCaptureMode() || !applyRange()) {
        // A wrong option does not get better by retrying.
        out_ << "\n" << tr("Recording Error: ") << lastError_ << Qt::endl;
        exitStatus_ = ExitStatus::RefusedOptions;
        return true;
    }
    printSensorInformation();
    printPlan();

    RztLogHandler handler;
    const qint64 partMinutes = parseDuration(partText_);
    const qint64 groupMinutes = parseDuration(groupText_);
    // An empty duration means no limit, matching durationMinutes() being 0.
    const qint64 durationMinutes = durationText_.isEmpty() ? 0 : parseDuration(durationText_);
    DiskGuard diskGuard(minFreeBytes_);
    // Scans asked for one by one (and the skip period's) are not made unless asked for.
    countMissed_ = !handshake_;
    missed_.setScanMsec(sensor_.scanMsec());
    missedSoFar_ = countMissed_ ? missed_.total() : -1;
    state_.missed = missedSoFar_;
    CaptureFailures failures(maxSkips_,
                             strictRetry_ ? CaptureFailures::Rule::PerFile : CaptureFailures::Rule::Dense);

    out_ << tr("Recording started...") << Qt::endl;
    // The duration counts from the first start: retries do not lengthen the plan.
    if (!runStart_.isValid())
        runStart_.start();
    setPhase(RunState::Phase::Recording);

    while (!stopRequested_.load()) {
        // Taken once per part; the progress lines of the whole part use this value.
        const qint64 elapsedMinutes = clock_.secondsSince(runStart_) / 60;
        if (durationMinutes != 0 && elapsedMinutes >= durationMinutes)
            break;
        const QString name =
            makeFileName(clampToInt32(durationMinutes), clampToInt32(partMinutes), clampToInt32(fileIndex_));
        // The guard is pointed at each new file's own folder, since the name decides where a part
        // goes.
        diskGuard.setFolder(QFileInfo(name).absolutePath());
        // makeRoom may delete old parts first; if it still fails, stopForDiskSpace ends the run
        // with no retry.
        if (!makeRoom(diskGuard))
            return stopForDiskSpace(diskGuard.problem());
        if (!handler.create(name)) {
            // A file that was created but refused its first lines is a write error, with its reason.
            const bool notCreated = handler.lastFailure() == RztLogHandler::Failure::CannotCreate;
            lastError_ = notCreated ? tr("Could not create %1.").arg(name) : handler.lastError();
            return false;
        }
        out_ << "\n" << tr("File created") << ": " << name << Qt::endl;
        state_.file = name;
        state_.part = fileIndex_;
        notify(RunState::Change::File);
        writeFailed_ = false;
        // writeFailed_ is cleared before and set by failing writes, so it reports only this
        // header.
        const int headerBytes = writeHeader(handler);
        byteAverage_.add(headerBytes);
        if (writeFailed_) {
            lastError_ = handler.lastError();
            // A part whose header failed is closed with 0 scans before the retry.
            closePart(handler, name, 0, countMissed_ ? 0 : -1);
            return false;
        }
        showProgress(0, elapsedMinutes, durationMinutes, static_cast<unsigned>(byteAverage_.average()), true);

        QElapsedTimer fileStart;
        fileStart.start();
        qint64 fileMinutes = 0;
        qint64 partScans = 0;
        qint64 partBytes = headerBytes; // characters handed to the log; on disk when compressed
        failures.newPart();
        const qint64 missedBefore = missed_.total();
        // Missed scans of this part only, as the difference of the running total from the part's
        // start; -1 when not counted.
        auto partMissed = [&] { return countMissed_ ? missed_.total() - missedBefore : -1; };
        // Closes the part and returns false so run() reports lastError_ and retries.
        auto fault = [&] {
            closePart(handler, name, partScans, partMissed());
            return false;
        };
        while (!stopRequested_.load() && fileMinutes < partMinutes) {
            int timestamp = 0;
            // The capture that starts a stream brings the scanner's acknowledgement, no scan.
            const bool startsStream = !handshake_ && !sensor_.isContinuous();
            const int n = captureScan(handler, &timestamp);
            if (n <= 0 && startsStream && sensor_.isContinuous())
                continue;
            // A capture cut short by the stop is no fault of the scanner.
            if (n <= 0 && stopRequested_.load())
                break;
            if (writeFailed_) {
                // Disk full or the like: every block before this one is complete in the file.
                lastError_ = handler.lastError();
                return fault();
            }
            // n is the number of characters the capture handed to the log; zero or less is a
            // failed capture.
            if (n > 0) {
                ++partScans;
                ++runScans_;
                partBytes += n;
                state_.scans = runScans_;
                state_.lastScanUtc = QDateTime::currentDateTimeUtc();
                if (countMissed_) {
                    // The scanner's time stamp is compared with the host clock; a reset of the
                    // scanner clock is reported and not counted as a gap.
                    const MissedScans::Gap gap = missed_.add(timestamp, hostClock_.elapsed());
                    if (gap.clockReset)
                        out_ << "\n"
                             << tr("Scanner clock reset at %1 (time stamp %2 ms): the jump is not counted as "
                                   "missed scans.")
                                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")))
                                    .arg(timestamp)
                             << Qt::endl;
                    missedSoFar_ = missed_.total();
                    state_.missed = missedSoFar_;
                }
                notify(RunState::Change::Scan);
            } else {
                ++failedCaptures_;
            }
            // Sporadic bad scans are skipped; only dense failures end the part.
            if (failures.add(n <= 0)) {
                // fileMinutes counts whole minutes, so a part in its first minute reads "the last
                // 1 minutes".
                lastError_ = (failures.rule() == CaptureFailures::Rule::PerFile
                                  ? tr("Capture Error: data skipped %1 times in the last %2 minutes.")
                                        .arg(failures.count())
                                        .arg(fileMinutes + 1)
                                  : tr("Capture Error: data skipped %1 times in the last %2 captures.")
                                        .arg(failures.count())
                                        .arg(CaptureFailures::window)) +
                             " " + sensor_.what();
                return fault();
            }
            byteAverage_.add(n);
            const auto average = static_cast<unsigned>(byteAverage_.average());
            // Short-circuit: makeRoom, which may delete old parts, runs only when the periodic
            // check finds too little room.
            const bool roomLeft = diskGuard.checkWhenDue(n) || makeRoom(diskGuard);
            state_.freeBytes = diskGuard.freeBytes();
            if (!roomLeft) {
                closePart(handler, name, partScans, partMissed());
                return stopForDiskSpace(diskGuard.problem());
            }
            // Runs once the plan clock has passed a minute while measuredBytesPerScan_ is not
            // positive. Example: a 1,001,000-byte file with a 1,000-byte header and 1,000 scans
            // gives 1,000 bytes per scan; the result is at least 1.
            if (measuredBytesPerScan_ <= 0 && partScans > 0 &&
                clock_.secondsSince(runStart_) >= kMeasureAfterSeconds) {
                // On disk, so a compressed log is measured compressed.
                const qint64 onDisk = QFileInfo(name).size();
                printMeasured(std::max<qint64>(1, (onDisk - headerBytes) / partScans), durationMinutes,
                              partMinutes, groupMinutes, diskGuard.freeBytes());
            }

            // The skip period: groupMinutes * 60 pauses of one second each, e.g. 2 minutes gives
            // 120, with progress shown as seconds into the part; a stop ends it at once.
            for (qint64 paused = 1; groupMinutes > 0 && paused <= groupMinutes * 60; ++paused) {
                if (!clock_.pause(1000, stopRequested_))
                    break;
                showProgress(fileMinutes * 60 + paused, elapsedMinutes, durationMinutes, average, false);
                notify(RunState::Change::Tick);
            }
            // The part clock, not the count of pauses, decides when the part's time is up.
            const qint64 s = clock_.secondsSince(fileStart);
            showProgress(s, elapsedMinutes, durationMinutes, average, false);
            fileMinutes = s / 60;
            // Checked again after the skip period so a long pause does not start a scan past the
            // limit.
            if (durationMinutes != 0 && clock_.secondsSince(runStart_) / 60 >= durationMinutes)
                break;
            // Closing time ends the part, pauses missed-scan counting so the gap until the
            // reopening is not counted, and lets run() wait instead of retrying.
            if (window_.active() && !isInTimeWindow()) {
                closePart(handler, name, partScans, partMissed());
                missed_.pause();
                windowClosed_ = true;
                setPhase(RunState::Phase::Waiting);
                return false;
            }
            // Checked only after a scan. A compressed log is judged by its size on disk, because
            // partBytes counts characters before compression.
            if (partSizeBytes_ > 0 && n > 0) {
                const qint64 size = compressed_ ? QFileInfo(name).size() : partBytes;
                if (size >= partSizeBytes_)
                    break;
            }
            // A quarter of the scan period between captures.
            sleepMs(sensor_.scanMsec() / 4);
        }
        closePart(handler, name, partScans, partMissed());
    }
    return true;
}

// A failed close is only logged; the part still counts as finished.
void MainConsole::closePart(RztLogHandler& handler, const QString& name, qint64 scans, qint64 missed)
{
    if (!handler.close())
        qCWarning(consoleLog) << "closing" << name << "failed:" << handler.lastError();
    out_ << "\n" << tr("File closed") << ": " << name << ", " << tr("%1 scans").arg(scans);
    if (missed >= 0)
        out_ << ", " << tr("%1 missed").arg(missed);
    out_ << Qt::endl;
    // The name is used: the series goes on after it, whatever ended the part.
    ++fileIndex_;
    finishedParts_.push_back(name);
    // Files counts kept and deleted parts, so rotation does not lower it.
    state_.files = static_cast<qint64>(finishedParts_.size()) + deletedParts_;
    state_.file.clear();
    notify(RunState::Change::File);
}

// Deletes the oldest finished parts, oldest first, until the guard's check passes. Without
// rotation, or with no part left, it returns false. A part that cannot be deleted is reported and
// dropped from the list, so the loop moves on to the next.
bool MainConsole::makeRoom(DiskGuard& guard)
{
    while (!guard.check()) {
        state_.freeBytes = guard.freeBytes();
        if (!rotate_ || finishedParts_.empty())
            return false;
        const QString oldest = finishedParts_.front();
        finishedParts_.pop_front();
        ++deletedParts_;
        // The size is read before the removal for the message.
        const qint64 size = QFileInfo(oldest).size();
        QFile file(oldest);
        if (!file.remove()) {
            out_ << "\n" << tr("Could not delete %1: %2").arg(oldest, file.errorString()) << Qt::endl;
            continue;
        }
        out_ << "\n"
             << tr("Disk almost full: deleted the oldest part %1 (%2) to keep the reserve of %3 free.")
                    .arg(oldest, formatByteSize(size), formatByteSize(guard.reserve()))
             << Qt::endl;
    }
    state_.freeBytes = guard.freeBytes();
    return true;
}

bool MainConsole::stopForDiskSpace(const QString& problem)
{
    // Waiting frees no space: the run ends here instead of retrying.
    out_ << "\n" << tr("Recording Error: ") << problem << Qt::endl;
    // True makes record() end the whole run with this status.
    exitStatus_ = ExitStatus::DiskAlmostFull;
    setPhase(RunState::Phase::DiskGuard);
    return true;
}

void MainConsole::setPhase(RunState::Phase phase)
{
    // Listeners and health hear only real phase changes.
    if (state_.phase == phase)
        return;
    state_.phase = phase;
    notify(RunState::Change::Phase);
}

void MainConsole::notify(RunState::Change change)
{
    // Health is told before the listener, on every change.
    tellHealth(change);
    if (listener_)
        listener_(state_, change);
}

void MainConsole::tellHealth(RunState::Change change)
{
    switch (change) {
    case RunState::Change::Phase:
        // Remembers whether health already heard of waiting, so the tick case does not tell it
        // again.
        healthToldWaiting_ = state_.phase == RunState::Phase::Waiting;
        switch (state_.phase) {
        case RunState::Phase::Waiting: health_.waiting(); break;
        case RunState::Phase::Recording: {
            // With a skip period the scanner is quiet on purpose between scans.
            const qint64 groupMinutes = std::max<qint64>(0, parseDuration(groupText_));
            health_.runStarted(
                static_cast<qint64>(static_cast<double>(groupMinutes) * 60000.0 / clock_.scale()),
                countMissed_);
            break;
        }
        case RunState::Phase::Retrying: health_.retrying(); break;
        case RunState::Phase::DiskGuard: health_.diskGuard(); break;
        case RunState::Phase::Stopped: health_.stopped(); break;
        }
        break;
    case RunState::Change::File:
        // closePart clears the file name before notifying, so only a newly opened part reaches
        // health.
        if (!state_.file.isEmpty())
            health_.partStarted(state_.file, state_.part);
        break;
    case RunState::Change::Scan: health_.scanWritten(state_.scans, state_.missed, state_.lastScanUtc); break;
    case RunState::Change::Tick:
        // The run starts in the waiting phase: the first wait for the window is still news.
        if (state_.phase == RunState::Phase::Waiting && !healthToldWaiting_) {
            healthToldWaiting_ = true;
            health_.waiting();
        }
        break;
    }
}
