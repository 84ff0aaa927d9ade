#include "recorder.h"

#include "capture_failures.h"
#include "console_output.h"
#include "free_space.h"
#include "log_category.h"
#include "plan_choices.h"

#include "scanlog/rzt_log_handler.h"
#include "zsd/usb_com.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int kConnectionAttempts = 5;
constexpr long kSerialSpeed = 115200;
constexpr qint64 kWindowPollMs = 1000;
constexpr qint64 kTickMs = 1000;            // plan ms between two ticks while pausing
constexpr qint64 kMeasureAfterSeconds = 60; // plan time
const char* const kTimestampFormat = "yyyy_MM_dd_HH_mm_ss_zzz";

QString tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

// The part being written, and the plan's figures the scan loop works with.
struct Recorder::Part {
    QString name;
    qint64 durationMinutes = 0; // 0: no limit
    qint64 partMinutes = 0;
    qint64 groupMinutes = 0;
    qint64 elapsedMinutes = 0; // of the run when the part began
    int headerBytes = 0;
    qint64 scans = 0;
    qint64 bytes = 0;        // characters handed to the log; on disk when compressed
    qint64 missedBefore = 0; // the run's missed scans when the part began
};

Recorder::Recorder(const std::atomic<bool>& stopRequested, ConsoleOutput& output)
    : stopRequested_(stopRequested), output_(output)
{
    tcpConnection_.setStopRequest(&stopRequested_, stopGraceMsec);
    serialConnection_.setStopRequest(&stopRequested_, stopGraceMsec);
    portFinder_.addBaseName(QStringLiteral("/dev/ttyACM"));
    portFinder_.addBaseName(QStringLiteral("/dev/tty.usbmodem"));
    portFinder_.addDriverName(QStringLiteral("RZT Series USB Device Driver"));
    portFinder_.addDriverName(QStringLiteral("RZT-Q2 USB Device Driver"));
    hostClock_.start();
}

Recorder::~Recorder() = default;

long Recorder::ethernetPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("SKANVIK_TCP_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : zsd::TcpDevice::DefaultPort;
}

void Recorder::findSerialPorts(QStringList* ports, QList<bool>* scanners)
{
    QStringList descriptions;
    portFinder_.find(*ports, descriptions, true);
    const zsd::RztUsbCom usb;
    scanners->clear();
    for (const QString& port : std::as_const(*ports))
        scanners->append(usb.isUsbCom(port));
}

QString Recorder::startHealth(const QString& statusPath, const QString& version, const QString& folder)
{
    return health_.start(statusPath, version, folder);
}

int Recorder::run(const RecordingPlan& plan)
{
    plan_ = plan;
    bool windowJustClosed = false;
    while (!stopRequested_.load()) {
        if (!isInTimeWindow()) {
            setPhase(RunState::Phase::Waiting);
            if (!windowJustClosed)
                output_.waitingForStart(plan_.window.start);
            while (!isInTimeWindow() && !stopRequested_.load()) {
                sleepMs(kWindowPollMs);
                notify(RunState::Change::Tick);
            }
            if (stopRequested_.load())
                break;
        }
        windowJustClosed = false;
        output_.connecting();
        if (connectSensor()) {
            if (record()) {
                disconnectSensor();
                break;
            }
            if (windowClosed_) {
                // Closing time is no fault: no retry, just the wait for the next opening.
                output_.windowClosed(plan_.window.stop, plan_.window.start);
                windowJustClosed = true;
                continue;
            }
            if (!lastError_.isEmpty())
                output_.recordingError(lastError_);
        } else {
            // A stop cuts the attempts short; what they report then is no fault of the link.
            if (stopRequested_.load())
                break;
            output_.connectionError(lastError_);
        }
        missed_.fault();
        setPhase(RunState::Phase::Retrying);
        output_.tryingIn(plan_.retryAfterSeconds);
        pauseWithTicks(qint64{plan_.retryAfterSeconds} * 1000);
    }
    if (sensor_.isConnected())
        disconnectSensor();
    if (exitStatus_ != ExitStatus::RefusedOptions)
        printTotals();
    setPhase(RunState::Phase::Stopped);
    return static_cast<int>(exitStatus_);
}

void Recorder::pauseWithTicks(qint64 planMs)
{
    for (qint64 left = planMs; left > 0 && !stopRequested_.load(); left -= kTickMs) {
        if (!clock_.pause(std::min(left, kTickMs), stopRequested_))
            break;
        notify(RunState::Change::Tick);
    }
}

bool Recorder::connectSensor()
{
    if (!plan_.ethernetAddress.isEmpty()) {
        sensor_.setConnection(&tcpConnection_);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !stopRequested_.load();
             ++attempt)
            connected =
                sensor_.connect(plan_.connectAddress.isEmpty() ? plan_.ethernetAddress : plan_.connectAddress,
                                ethernetPort(), false);
        if (!connected) {
            lastError_ =
                tr("Could not connect to Ethernet device ") + plan_.ethernetAddress + "\n" + sensor_.what();
            return false;
        }
    } else if (plan_.serialPort.isEmpty()) {
        lastError_ = tr("No valid device");
        return false;
    } else {
        sensor_.setConnection(&serialConnection_);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !stopRequested_.load();
             ++attempt)
            connected =
                sensor_.connect(QString::fromLatin1(plan_.serialPort.toLatin1()), kSerialSpeed, false);
        if (!connected) {
            lastError_ = tr("Could not connect to Serial device ") + plan_.serialPort + "\n" + sensor_.what();
            return false;
        }
    }
    if (!sensor_.loadSensorInfo()) {
        lastError_ = tr("Error: ") + sensor_.what();
        return false;
    }
    lastError_.clear();
    return true;
}

void Recorder::disconnectSensor()
{
    sensor_.stop();
    sensor_.disconnect();
}

bool Recorder::selectCaptureMode()
{
    const int mode = captureModeFor(plan_.intensity, plan_.multiEcho, plan_.handshake);
    if (!sensor_.isModeSupported(mode)) {
        lastError_ = tr("Acquisition mode not supported by this sensor.");
        return false;
    }
    sensor_.setCaptureMode(mode);
    return true;
}

bool Recorder::applyRange()
{
    const RangeChoice choice = chooseRange(plan_.rangeText, sensor_.captureBegin(), sensor_.captureEnd());
    if (!choice.error.isEmpty()) {
        lastError_ = choice.error;
        return false;
    }
    if (choice.change)
        sensor_.setCaptureRange(choice.start, choice.end);
    return true;
}

bool Recorder::isInTimeWindow() const
{
    return plan_.window.contains(QTime::currentTime());
}

bool Recorder::record()
{
    lastError_.clear();
    windowClosed_ = false;
    exitStatus_ = ExitStatus::Normal;
    if (!sensor_.isConnected()) {
        lastError_ = tr("Sensor is not connected!");
        return false;
    }
    if (!selectCaptureMode() || !applyRange()) {
        // A wrong option does not get better by retrying.
        output_.recordingError(lastError_);
        exitStatus_ = ExitStatus::RefusedOptions;
        return true;
    }
    output_.sensorInformation(sensor_);
    plan_.print(output_.stream(),
                {sensor_.captureEnd() - sensor_.captureBegin() + 1, sensor_.captureMode(),
                 sensor_.maxDistance(), sensor_.scanMsec()},
                measuredBytesPerScan_);

    RztLogHandler handler;
    Part part;
    part.partMinutes = plan_.partMinutes();
    part.groupMinutes = plan_.groupMinutes();
    part.durationMinutes = plan_.durationMinutes();
    DiskGuard diskGuard(plan_.minFreeBytes);
    // Scans asked for one by one (and the skip period's) are not made unless asked for.
    countMissed_ = !plan_.handshake;
    missed_.setScanMsec(sensor_.scanMsec());
    missedSoFar_ = countMissed_ ? missed_.total() : -1;
    state_.missed = missedSoFar_;
    CaptureFailures failures(plan_.maxSkips, plan_.strictRetry ? CaptureFailures::Rule::PerFile
                                                               : CaptureFailures::Rule::Dense);

    output_.recordingStarted();
    // The duration counts from the first start: retries do not lengthen the plan.
    if (!runStart_.isValid())
        runStart_.start();
    setPhase(RunState::Phase::Recording);

    // The part loop: one file after another until the plan's duration is over.
    while (!stopRequested_.load()) {
        part.elapsedMinutes = clock_.secondsSince(runStart_) / 60;
        if (part.durationMinutes != 0 && part.elapsedMinutes >= part.durationMinutes)
            break;
        part.name = makeFileName(clampToInt32(part.durationMinutes), clampToInt32(part.partMinutes),
                                 clampToInt32(fileIndex_));
        diskGuard.setFolder(QFileInfo(part.name).absolutePath());
        if (!makeRoom(diskGuard))
            return stopForDiskSpace(diskGuard.problem());
        if (!handler.create(part.name)) {
            // A file that was created but refused its first lines is a write error, with its reason.
            const bool notCreated = handler.lastFailure() == RztLogHandler::Failure::CannotCreate;
            lastError_ = notCreated ? tr("Could not create %1.").arg(part.name) : handler.lastError();
            return false;
        }
        output_.fileCreated(part.name);
        state_.file = part.name;
        state_.part = fileIndex_;
        notify(RunState::Change::File);
        writeFailed_ = false;
        part.headerBytes = writeHeader(handler);
        byteAverage_.add(part.headerBytes);
        if (writeFailed_) {
            lastError_ = handler.lastError();
            closePart(handler, part.name, 0, countMissed_ ? 0 : -1);
            return false;
        }
        showProgress(0, part.elapsedMinutes, part.durationMinutes,
                     static_cast<unsigned>(byteAverage_.average()), true);

        part.scans = 0;
        part.bytes = part.headerBytes;
        part.missedBefore = missed_.total();
        failures.newPart();
        const PartEnd end = recordScans(handler, part, failures, diskGuard);
        closePart(handler, part.name, part.scans, countMissed_ ? missed_.total() - part.missedBefore : -1);
        switch (end) {
        case PartEnd::Done: break;
        case PartEnd::Fault: return false;
        case PartEnd::DiskFull: return stopForDiskSpace(diskGuard.problem());
        case PartEnd::WindowClosed:
            missed_.pause();
            windowClosed_ = true;
            setPhase(RunState::Phase::Waiting);
            return false;
        }
    }
    return true;
}

Recorder::PartEnd Recorder::recordScans(RztLogHandler& handler, Part& part, CaptureFailures& failures,
                                        DiskGuard& diskGuard)
{
    QElapsedTimer fileStart;
    fileStart.start();
    qint64 fileMinutes = 0;
    while (!stopRequested_.load() && fileMinutes < part.partMinutes) {
        int timestamp = 0;
        // The capture that starts a stream brings the scanner's acknowledgement, no scan.
        const bool startsStream = !plan_.handshake && !sensor_.isContinuous();
        const int n = captureScan(handler, &timestamp);
        if (n <= 0 && startsStream && sensor_.isContinuous())
            continue;
        // A capture cut short by the stop is no fault of the scanner.
        if (n <= 0 && stopRequested_.load())
            break;
        if (writeFailed_) {
            // Disk full or the like: every block before this one is complete in the file.
            lastError_ = handler.lastError();
            return PartEnd::Fault;
        }
        if (n > 0) {
            ++part.scans;
            ++runScans_;
            part.bytes += n;
            state_.scans = runScans_;
            state_.lastScanUtc = QDateTime::currentDateTimeUtc();
            if (countMissed_) {
                const MissedScans::Gap gap = missed_.add(timestamp, hostClock_.elapsed());
                if (gap.clockReset)
                    output_.scannerClockReset(timestamp);
                missedSoFar_ = missed_.total();
                state_.missed = missedSoFar_;
            }
            notify(RunState::Change::Scan);
        } else {
            ++failedCaptures_;
        }
        // Sporadic bad scans are skipped; only dense failures end the part.
        if (failures.add(n <= 0)) {
            lastError_ = (failures.rule() == CaptureFailures::Rule::PerFile
                              ? tr("Capture Error: data skipped %1 times in the last %2 minutes.")
                                    .arg(failures.count())
                                    .arg(fileMinutes + 1)
                              : tr("Capture Error: data skipped %1 times in the last %2 captures.")
                                    .arg(failures.count())
                                    .arg(CaptureFailures::window)) +
                         " " + sensor_.what();
            return PartEnd::Fault;
        }
        byteAverage_.add(n);
        const auto average = static_cast<unsigned>(byteAverage_.average());
        const bool roomLeft = diskGuard.checkWhenDue(n) || makeRoom(diskGuard);
        state_.freeBytes = diskGuard.freeBytes();
        if (!roomLeft)
            return PartEnd::DiskFull;
        if (measuredBytesPerScan_ <= 0 && part.scans > 0 &&
            clock_.secondsSince(runStart_) >= kMeasureAfterSeconds) {
            // On disk, so a compressed log is measured compressed.
            const qint64 onDisk = QFileInfo(part.name).size();
            measuredBytesPerScan_ = std::max<qint64>(1, (onDisk - part.headerBytes) / part.scans);
            plan_.printMeasured(output_.stream(), measuredBytesPerScan_, sensor_.scanMsec(),
                                runStart_.isValid() ? clock_.secondsSince(runStart_) / 60 : 0,
                                diskGuard.freeBytes());
        }

        for (qint64 paused = 1; part.groupMinutes > 0 && paused <= part.groupMinutes * 60; ++paused) {
            if (!clock_.pause(1000, stopRequested_))
                break;
            showProgress(fileMinutes * 60 + paused, part.elapsedMinutes, part.durationMinutes, average,
                         false);
            notify(RunState::Change::Tick);
        }
        const qint64 s = clock_.secondsSince(fileStart);
        showProgress(s, part.elapsedMinutes, part.durationMinutes, average, false);
        fileMinutes = s / 60;
        if (part.durationMinutes != 0 && clock_.secondsSince(runStart_) / 60 >= part.durationMinutes)
            break;
        if (plan_.window.active() && !isInTimeWindow())
            return PartEnd::WindowClosed;
        if (plan_.partSizeBytes > 0 && n > 0) {
            const qint64 size = plan_.compressed ? QFileInfo(part.name).size() : part.bytes;
            if (size >= plan_.partSizeBytes)
                break;
        }
        sleepMs(sensor_.scanMsec() / 4);
    }
    return PartEnd::Done;
}

void Recorder::closePart(RztLogHandler& handler, const QString& name, qint64 scans, qint64 missed)
{
    if (!handler.close())
        qCWarning(consoleLog) << "closing" << name << "failed:" << handler.lastError();
    output_.fileClosed(name, scans, missed);
    // The name is used: the series goes on after it, whatever ended the part.
    ++fileIndex_;
    finishedParts_.push_back(name);
    state_.files = static_cast<qint64>(finishedParts_.size()) + deletedParts_;
    state_.file.clear();
    notify(RunState::Change::File);
}

bool Recorder::makeRoom(DiskGuard& guard)
{
    while (!guard.check()) {
        state_.freeBytes = guard.freeBytes();
        if (!plan_.rotate || finishedParts_.empty())
            return false;
        const QString oldest = finishedParts_.front();
        finishedParts_.pop_front();
        ++deletedParts_;
        const qint64 size = QFileInfo(oldest).size();
        QFile file(oldest);
        if (!file.remove()) {
            output_.couldNotDelete(oldest, file.errorString());
            continue;
        }
        output_.deletedOldest(oldest, size, guard.reserve());
    }
    state_.freeBytes = guard.freeBytes();
    return true;
}

bool Recorder::stopForDiskSpace(const QString& problem)
{
    // Waiting frees no space: the run ends here instead of retrying.
    output_.recordingError(problem);
    exitStatus_ = ExitStatus::DiskAlmostFull;
    setPhase(RunState::Phase::DiskGuard);
    return true;
}

QString Recorder::connectionFileStem() const
{
    const zsd::Connection* connection = sensor_.connection();
    const QString name = connection ? connection->name() : QString();
    // A serial port is a device path here: only its last part fits into a file name.
    return QFileInfo(name).fileName();
}

QString Recorder::makeFileName(qint32 durationMinutes, qint32 partMinutes, qint32 fileIndex)
{
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimestampFormat));
    // The compressed log is the same log with zstd's ending; naming is otherwise unchanged.
    const QString compressedEnding = plan_.compressed ? QStringLiteral(".zst") : QString();
    if (plan_.fileBase.isEmpty())
        return connectionFileStem() + "-" + now + ".qlf" + compressedEnding;
    const QString name =
        numberedFileName(plan_.fileBase, durationMinutes, partMinutes, fileIndex) + compressedEnding;
    if (!plan_.force && QFileInfo::exists(name)) {
        lastError_ = tr("This file exists: %1. \nSwitching to timestamp mode").arg(name);
        plan_.fileBase = QFileInfo(name).absolutePath() + "/" + connectionFileStem() + "-" + now;
        return makeFileName(durationMinutes, partMinutes, fileIndex);
    }
    return name;
}

int Recorder::writeHeader(RztLogHandler& handler)
{
    const zsd::SensorParameter parameter = sensor_.parameter();
    int written = 0;
    auto add = [&](int result) {
        if (result < 0)
            writeFailed_ = true;
        else
            written += result;
    };
    handler.setFlush(true);
    handler.setCaptureMode(sensor_.captureMode()); // returns the mode, not characters
    add(handler.writeSensorParameters(parameter));
    add(handler.writeCaptureMode(sensor_.captureMode()));
    add(handler.writeScanMsec(sensor_.scanMsec()));
    add(handler.writeStartStep(sensor_.captureBegin()));
    add(handler.writeEndStep(sensor_.captureEnd()));
    add(handler.writeSerialNumber(sensor_.serialNumber()));
    return written;
}

int Recorder::captureScan(RztLogHandler& handler, int* scanTimestamp)
{
    int timestamp = 0;
    const int count = sensor_.capture(distances_, intensities_, timestamp);
    if (scanTimestamp)
        *scanTimestamp = timestamp;
    if (count > 0 && !distances_.steps.empty()) {
        if (!handler.fileExists())
            return 0;
        const int written = handler.writeScan(distances_, intensities_, timestamp);
        if (written < 0)
            writeFailed_ = true;
        return written;
    }
    return count;
}

void Recorder::showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                            bool forced)
{
    output_.progress(seconds, minutes, durationMinutes, average, plan_.progressWidth, missedSoFar_,
                     clock_.scale(), forced);
}

void Recorder::printTotals()
{
    missed_.finish(hostClock_.elapsed());
    output_.counts(state_.files, runScans_, countMissed_ ? missed_.total() : -1, missed_.whileReconnecting());
    if (failedCaptures_ > 0)
        output_.failedCaptures(failedCaptures_);
}

void Recorder::setPhase(RunState::Phase phase)
{
    if (state_.phase == phase)
        return;
    state_.phase = phase;
    notify(RunState::Change::Phase);
}

void Recorder::notify(RunState::Change change)
{
    tellHealth(change);
    if (listener_)
        listener_(state_, change);
}

void Recorder::tellHealth(RunState::Change change)
{
    switch (change) {
    case RunState::Change::Phase:
        healthToldWaiting_ = state_.phase == RunState::Phase::Waiting;
        switch (state_.phase) {
        case RunState::Phase::Waiting: health_.waiting(); break;
        case RunState::Phase::Recording: {
            // With a skip period the scanner is quiet on purpose between scans.
            const qint64 groupMinutes = std::max<qint64>(0, plan_.groupMinutes());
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
