#include "recorder.h"

#include "byte_size.h"
#include "capture_failures.h"
#include "console_output.h"
#include "free_space.h"
#include "log_category.h"
#include "plan_choices.h"
#include "start_checks.h"

#include "scanlog/rzt_log_handler.h"
#include "scanlog/staged_output.h"
#include "zsd/usb_com.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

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

// Whether anything is under the name, a dangling link too.
bool nameTaken(const QString& name)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(name).constData(), &info) == 0;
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
    qint64 bytes = 0;             // characters handed to the log; on disk when compressed
    qint64 missedBefore = 0;      // the run's missed scans when the part began
    qint64 missedAtFirstScan = 0; // the gap its first scan closed (a boundary, a fault, a dead scanner)
    PartJournal::Before before = PartJournal::Before::Start;
};

Recorder::Recorder(const std::atomic<bool>& stopRequested, ConsoleOutput& output)
    : m_stopRequested(stopRequested), m_output(output)
{
    m_tcpConnection.setStopRequest(&m_stopRequested, kStopGraceMsec);
    m_serialConnection.setStopRequest(&m_stopRequested, kStopGraceMsec);
    m_portFinder.addBaseName(QStringLiteral("/dev/ttyACM"));
    m_portFinder.addBaseName(QStringLiteral("/dev/tty.usbmodem"));
    m_portFinder.addDriverName(QStringLiteral("RZT Series USB Device Driver"));
    m_portFinder.addDriverName(QStringLiteral("RZT-Q2 USB Device Driver"));
    m_hostClock.start();
}

Recorder::~Recorder() = default;

long Recorder::ethernetPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("SKANVIK_TCP_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : zsd::TcpDevice::kDefaultPort;
}

void Recorder::findSerialPorts(QStringList* ports, QList<bool>* scanners)
{
    QStringList descriptions;
    m_portFinder.find(*ports, descriptions, true);
    const zsd::RztUsbCom usb;
    scanners->clear();
    for (const QString& port : std::as_const(*ports))
        scanners->append(usb.isUsbCom(port));
}

QString Recorder::startHealth(const QString& statusPath, const QString& version, const QString& folder)
{
    return m_health.start(statusPath, version, folder);
}

int Recorder::run(const RecordingPlan& plan)
{
    m_plan = plan;
    if (m_plan.waitForOutputFolder && !waitForOutputFolder()) {
        printTotals();
        setPhase(RunState::Phase::Stopped);
        return static_cast<int>(m_exitStatus);
    }
    bool windowJustClosed = false;
    while (!m_stopRequested.load()) {
        if (!isInTimeWindow()) {
            // A fault still open at closing time counts up to the closing.
            m_missed.pause(m_hostClock.elapsed());
            if (m_nextBefore != PartJournal::Before::Start)
                m_nextBefore = PartJournal::Before::Window;
            setPhase(RunState::Phase::Waiting);
            if (!windowJustClosed)
                m_output.waitingForStart(m_plan.window.start);
            while (!isInTimeWindow() && !m_stopRequested.load()) {
                // A sped-up clock (tests) is asked as often as its minutes pass.
                sleepMs(
                    std::max<qint64>(20, std::llround(static_cast<double>(kWindowPollMs) / m_clock.scale())));
                notify(RunState::Change::Tick);
            }
            if (m_stopRequested.load())
                break;
            m_missed.windowOpened(m_hostClock.elapsed());
        }
        windowJustClosed = false;
        m_output.connecting();
        if (connectSensor()) {
            if (record()) {
                disconnectSensor();
                break;
            }
            if (m_windowClosed) {
                // Closing time is no fault: no retry, just the wait for the next opening. The
                // scanner's laser goes off and the link is let go, so nothing streams into a
                // socket nobody reads; the opening connects afresh.
                disconnectSensor();
                m_nextBefore = PartJournal::Before::Window;
                m_output.windowClosed(m_plan.window.stop, m_plan.window.start);
                windowJustClosed = true;
                continue;
            }
            if (!m_lastError.isEmpty())
                m_output.recordingError(m_lastError);
        } else {
            // A stop cuts the attempts short; what they report then is no fault of the link.
            if (m_stopRequested.load())
                break;
            m_output.connectionError(m_lastError);
        }
        m_missed.fault();
        // Closed hours stay what came before the next part, even if a fault follows them.
        if (m_nextBefore != PartJournal::Before::Window)
            m_nextBefore = PartJournal::Before::Fault;
        setPhase(RunState::Phase::Retrying);
        m_output.tryingIn(m_plan.retryAfterSeconds);
        pauseWithTicks(qint64{m_plan.retryAfterSeconds} * 1000);
    }
    if (m_sensor.isConnected())
        disconnectSensor();
    if (m_exitStatus != ExitStatus::RefusedOptions)
        printTotals();
    setPhase(RunState::Phase::Stopped);
    return static_cast<int>(m_exitStatus);
}

bool Recorder::waitForOutputFolder()
{
    QString problem = outputFolderProblem(m_plan.outputFolder());
    if (problem.isEmpty())
        return true;
    setPhase(RunState::Phase::Waiting);
    m_output.line(QString());
    m_output.line(tr("Waiting for output folder %1: %2").arg(m_plan.outputFolder(), problem));
    while (!m_stopRequested.load()) {
        sleepMs(kWindowPollMs);
        notify(RunState::Change::Tick);
        problem = outputFolderProblem(m_plan.outputFolder());
        if (problem.isEmpty()) {
            m_output.line(tr("Output folder %1 is there.").arg(m_plan.outputFolder()));
            return true;
        }
    }
    return false;
}

void Recorder::pauseWithTicks(qint64 planMs)
{
    for (qint64 left = planMs; left > 0 && !m_stopRequested.load(); left -= kTickMs) {
        // Closing time ends the pause: what is missed is counted up to the closing.
        if (m_plan.window.active() && !isInTimeWindow())
            break;
        if (!m_clock.pause(std::min(left, kTickMs), m_stopRequested))
            break;
        notify(RunState::Change::Tick);
    }
}

bool Recorder::connectSensor()
{
    if (!m_plan.ethernetAddress.isEmpty()) {
        m_sensor.setConnection(&m_tcpConnection);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !m_stopRequested.load();
             ++attempt)
            connected = m_sensor.connect(m_plan.connectAddress.isEmpty() ? m_plan.ethernetAddress
                                                                         : m_plan.connectAddress,
                                         ethernetPort(), false);
        if (!connected) {
            m_lastError =
                tr("Could not connect to Ethernet device ") + m_plan.ethernetAddress + "\n" + m_sensor.what();
            return false;
        }
    } else if (m_plan.serialPort.isEmpty()) {
        m_lastError = tr("No valid device");
        return false;
    } else {
        m_sensor.setConnection(&m_serialConnection);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !m_stopRequested.load();
             ++attempt)
            connected =
                m_sensor.connect(QString::fromLatin1(m_plan.serialPort.toLatin1()), kSerialSpeed, false);
        if (!connected) {
            m_lastError =
                tr("Could not connect to Serial device ") + m_plan.serialPort + "\n" + m_sensor.what();
            return false;
        }
    }
    if (!m_sensor.loadSensorInfo()) {
        m_lastError = tr("Error: ") + m_sensor.what();
        return false;
    }
    m_lastError.clear();
    return true;
}

void Recorder::disconnectSensor()
{
    m_sensor.stop();
    m_sensor.disconnect();
}

bool Recorder::selectCaptureMode()
{
    const int mode = captureModeFor(m_plan.intensity, m_plan.multiEcho, m_plan.handshake);
    if (!m_sensor.isModeSupported(mode)) {
        m_lastError = tr("Acquisition mode not supported by this sensor.");
        return false;
    }
    m_sensor.setCaptureMode(mode);
    return true;
}

bool Recorder::applyRange()
{
    const RangeChoice choice = chooseRange(m_plan.rangeText, m_sensor.captureBegin(), m_sensor.captureEnd());
    if (!choice.error.isEmpty()) {
        m_lastError = choice.error;
        return false;
    }
    if (choice.change)
        m_sensor.setCaptureRange(choice.start, choice.end);
    return true;
}

bool Recorder::isInTimeWindow() const
{
    return m_plan.window.contains(m_clock.timeOfDay());
}

bool Recorder::record()
{
    m_lastError.clear();
    m_windowClosed = false;
    m_exitStatus = ExitStatus::Normal;
    if (!m_sensor.isConnected()) {
        m_lastError = tr("Sensor is not connected!");
        return false;
    }
    if (!selectCaptureMode() || !applyRange()) {
        // A wrong option does not get better by retrying.
        m_output.recordingError(m_lastError);
        m_exitStatus = ExitStatus::RefusedOptions;
        return true;
    }
    m_output.sensorInformation(m_sensor);
    // The plan and its space warning once a run: a reconnect changes neither.
    if (!std::exchange(m_planPrinted, true))
        m_plan.print(m_output.stream(),
                     {m_sensor.captureEnd() - m_sensor.captureBegin() + 1, m_sensor.captureMode(),
                      m_sensor.maxDistance(), m_sensor.scanMsec()},
                     m_measuredBytesPerScan);

    RztLogHandler handler;
    Part part;
    part.partMinutes = m_plan.partMinutes();
    part.groupMinutes = m_plan.groupMinutes();
    part.durationMinutes = m_plan.durationMinutes();
    DiskGuard diskGuard(m_plan.minFreeBytes);
    // Scans asked for one by one (and the skip period's) are not made unless asked for.
    m_countMissed = !m_plan.handshake;
    m_missed.setScanMsec(m_sensor.scanMsec());
    m_missedSoFar = m_countMissed ? m_missed.total() : -1;
    m_state.missed = m_missedSoFar;
    CaptureFailures failures(m_plan.maxSkips, m_plan.strictRetry ? CaptureFailures::Rule::PerFile
                                                                 : CaptureFailures::Rule::Dense);

    loadJournal();
    m_output.recordingStarted();
    // The duration counts from the first start: retries do not lengthen the plan.
    if (!m_runStart.isValid())
        m_runStart.start();
    setPhase(RunState::Phase::Recording);

    // The part loop: one file after another until the plan's duration is over.
    while (!m_stopRequested.load()) {
        part.elapsedMinutes = m_clock.secondsSince(m_runStart) / 60;
        if (part.durationMinutes != 0 && part.elapsedMinutes >= part.durationMinutes)
            break;
        part.name = makeFileName(clampToInt32(part.durationMinutes), clampToInt32(part.partMinutes));
        if (part.name.isEmpty())
            return false;
        diskGuard.setFolder(QFileInfo(part.name).absolutePath());
        if (!makeRoom(diskGuard))
            return stopForDiskSpace(diskGuard.problem());
        if (!handler.create(part.name)) {
            // A file that was created but refused its first lines is a write error, with its reason.
            const bool notCreated = handler.lastFailure() == RztLogHandler::Failure::CannotCreate;
            m_lastError = notCreated ? tr("Could not create %1: %2").arg(part.name, handler.createError())
                                     : handler.lastError();
            // The empty file a full disk left behind would take the name from the next attempt.
            PartIdentity left;
            if (!notCreated && PartIdentity::of(part.name, &left) && left.size == 0)
                ::unlink(QFile::encodeName(part.name).constData());
            return false;
        }
        if (!PartIdentity::of(part.name, &m_currentPart))
            m_currentPart = PartIdentity();
        m_output.fileCreated(part.name);
        m_state.file = part.name;
        m_state.part = m_fileIndex;
        notify(RunState::Change::File);
        m_writeFailed = false;
        part.headerBytes = writeHeader(handler);
        m_byteAverage.add(part.headerBytes);
        if (m_writeFailed) {
            m_lastError = handler.lastError();
            closePart(handler, part.name, 0, {m_countMissed ? 0 : -1, 0, m_nextBefore});
            return false;
        }
        showProgress(0, part.elapsedMinutes, part.durationMinutes,
                     static_cast<unsigned>(m_byteAverage.average()), true);

        part.scans = 0;
        part.bytes = part.headerBytes;
        part.missedBefore = m_missed.total();
        part.missedAtFirstScan = 0;
        part.before = m_nextBefore;
        failures.newPart();
        const PartEnd end = recordScans(handler, part, failures, diskGuard);
        if (part.scans > 0)
            m_nextBefore = PartJournal::Before::Part;
        closePart(
            handler, part.name, part.scans,
            {m_countMissed ? m_missed.total() - part.missedBefore : -1, part.missedAtFirstScan, part.before});
        switch (end) {
        case PartEnd::Done: break;
        case PartEnd::Fault: return false;
        case PartEnd::DiskFull: return stopForDiskSpace(diskGuard.problem());
        case PartEnd::WindowClosed:
            m_missed.pause(m_hostClock.elapsed());
            m_windowClosed = true;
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
    while (!m_stopRequested.load() && fileMinutes < part.partMinutes) {
        int timestamp = 0;
        // The capture that starts a stream brings the scanner's acknowledgement, no scan.
        const bool startsStream = !m_plan.handshake && !m_sensor.isContinuous();
        const int n = captureScan(handler, &timestamp);
        if (n <= 0 && startsStream && m_sensor.isContinuous())
            continue;
        // A capture cut short by the stop is no fault of the scanner.
        if (n <= 0 && m_stopRequested.load())
            break;
        if (m_writeFailed) {
            // Disk full or the like: every block before this one is complete in the file.
            m_lastError = handler.lastError();
            return PartEnd::Fault;
        }
        if (n > 0) {
            ++part.scans;
            ++m_runScans;
            part.bytes += n;
            m_state.scans = m_runScans;
            m_state.lastScanUtc = QDateTime::currentDateTimeUtc();
            if (m_countMissed) {
                const MissedScans::Gap gap = m_missed.add(timestamp, m_hostClock.elapsed());
                if (part.scans == 1)
                    part.missedAtFirstScan = gap.missed;
                if (gap.clockReset)
                    m_output.scannerClockReset(timestamp);
                if (gap.steppedForwardMs > 0)
                    m_output.scannerClockJumped(gap.steppedForwardMs);
                m_missedSoFar = m_missed.total();
                m_state.missed = m_missedSoFar;
            }
            notify(RunState::Change::Scan);
        } else {
            ++m_failedCaptures;
        }
        // Sporadic bad scans are skipped; only dense failures end the part.
        if (failures.add(n <= 0)) {
            m_lastError = (failures.rule() == CaptureFailures::Rule::PerFile
                               ? tr("Capture Error: data skipped %1 times in the last %2 minutes.")
                                     .arg(failures.count())
                                     .arg(fileMinutes + 1)
                               : tr("Capture Error: data skipped %1 times in the last %2 captures.")
                                     .arg(failures.count())
                                     .arg(CaptureFailures::kWindow)) +
                          " " + m_sensor.what();
            return PartEnd::Fault;
        }
        m_byteAverage.add(n);
        const auto average = static_cast<unsigned>(m_byteAverage.average());
        const bool roomLeft = diskGuard.checkWhenDue(n) || makeRoom(diskGuard);
        m_state.freeBytes = diskGuard.freeBytes();
        if (!roomLeft)
            return PartEnd::DiskFull;
        if (m_measuredBytesPerScan <= 0 && part.scans > 0 &&
            m_clock.secondsSince(m_runStart) >= kMeasureAfterSeconds) {
            // On disk, so a compressed log is measured compressed.
            const qint64 onDisk = QFileInfo(part.name).size();
            m_measuredBytesPerScan = std::max<qint64>(1, (onDisk - part.headerBytes) / part.scans);
            m_plan.printMeasured(m_output.stream(), m_measuredBytesPerScan, m_sensor.scanMsec(),
                                 m_runStart.isValid() ? m_clock.secondsSince(m_runStart) / 60 : 0,
                                 diskGuard.freeBytes());
        }

        for (qint64 paused = 1; part.groupMinutes > 0 && paused <= part.groupMinutes * 60; ++paused) {
            if (!m_clock.pause(1000, m_stopRequested))
                break;
            showProgress(fileMinutes * 60 + paused, part.elapsedMinutes, part.durationMinutes, average,
                         false);
            notify(RunState::Change::Tick);
        }
        const qint64 s = m_clock.secondsSince(fileStart);
        showProgress(s, part.elapsedMinutes, part.durationMinutes, average, false);
        fileMinutes = s / 60;
        if (part.durationMinutes != 0 && m_clock.secondsSince(m_runStart) / 60 >= part.durationMinutes)
            break;
        if (m_plan.window.active() && !isInTimeWindow())
            return PartEnd::WindowClosed;
        if (m_plan.partSizeBytes > 0 && n > 0) {
            const qint64 size = m_plan.compressed ? QFileInfo(part.name).size() : part.bytes;
            if (size >= m_plan.partSizeBytes)
                break;
        }
        sleepMs(m_sensor.scanMsec() / 4);
    }
    return PartEnd::Done;
}

void Recorder::closePart(RztLogHandler& handler, const QString& name, qint64 scans,
                         const PartJournal::Counts& counts)
{
    const qint64 missed = counts.missed;
    if (!handler.close())
        qCWarning(consoleLog) << "closing" << name << "failed:" << handler.lastError();
    m_state.file.clear();
    m_state.part = -1;
    if (scans == 0) {
        // A part without a scan tells nothing: it goes, and its name is free for the next part.
        removeEmptyPart(name);
        notify(RunState::Change::File);
        return;
    }
    m_output.fileClosed(name, scans, missed);
    // The name is used: the series goes on after it, whatever ended the part.
    ++m_fileIndex;
    ++m_partsWritten;
    PartIdentity closed;
    if (PartIdentity::of(name, &closed) && closed.device == m_currentPart.device &&
        closed.inode == m_currentPart.inode) {
        m_journal.add(name, closed, counts);
        saveJournal();
    }
    m_state.files = m_partsWritten;
    notify(RunState::Change::File);
}

void Recorder::removeEmptyPart(const QString& name)
{
    PartIdentity now;
    if (!PartIdentity::of(name, &now) || now.device != m_currentPart.device ||
        now.inode != m_currentPart.inode)
        return;
    if (::unlink(QFile::encodeName(name).constData()) != 0) {
        m_output.couldNotDelete(name, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_output.line(QString());
    m_output.line(tr("File removed: %1 (no scan in it)").arg(name));
}

void Recorder::loadJournal()
{
    if (m_journalLoaded)
        return;
    m_journalLoaded = true;
    const QString series =
        m_plan.fileBase.isEmpty() ? connectionFileStem() : QFileInfo(m_plan.fileBase).fileName();
    const int dropped = m_journal.load(PartJournal::pathFor(m_plan.outputFolder(), series));
    if (dropped > 0)
        saveJournal();
    // --force writes the series afresh from its first name.
    if (m_journal.isEmpty() || m_plan.force)
        return;
    // The series goes on after the highest number an earlier run wrote.
    const QRegularExpression numbered("^" + QRegularExpression::escape(series) + "_(\\d+)\\.qlf(\\.zst)?$");
    for (const PartJournal::Entry& entry : m_journal.entries()) {
        const QRegularExpressionMatch match = numbered.match(entry.name);
        if (match.hasMatch())
            m_fileIndex = std::max(m_fileIndex, match.captured(1).toLongLong() + 1);
    }
    m_output.line(QString());
    m_output.line(tr("Earlier parts of this series: %1 (%2 to %3), listed in %4")
                      .arg(m_journal.entries().size())
                      .arg(shownName(m_journal.entries().front()), shownName(m_journal.entries().back()),
                           m_journal.path()));
}

void Recorder::saveJournal()
{
    if (m_journal.save()) {
        m_journalSaveFailed = false;
        return;
    }
    if (!m_journalSaveFailed)
        m_output.line(
            tr("Could not write the list of parts %1: %2").arg(m_journal.path(), m_journal.error()));
    m_journalSaveFailed = true;
}

QString Recorder::shownName(const PartJournal::Entry& entry) const
{
    if (!m_plan.fileBase.contains(QLatin1Char('/')))
        return entry.name;
    return QFileInfo(m_plan.fileBase).path() + QLatin1Char('/') + entry.name;
}

bool Recorder::makeRoom(DiskGuard& guard)
{
    while (!guard.check()) {
        m_state.freeBytes = guard.freeBytes();
        if (!m_plan.rotate)
            return false;
        // Deleting is worth it only when it restores the reserve: otherwise someone else fills
        // the disk and our parts would all go for nothing.
        const qint64 ours = m_journal.deletableBytes();
        const qint64 needed = guard.reserve() - guard.freeBytes();
        if (ours <= 0)
            return false;
        if (ours < needed) {
            const auto [oursText, neededText] = formatByteSizesApart(ours, needed);
            guard.explain(tr("Disk almost full: %1 is filled by other files: %2 of ours would not free the "
                             "%3 needed.")
                              .arg(QFileInfo(m_journal.path()).absolutePath(), oursText, neededText));
            return false;
        }
        const PartJournal::Entry oldest = m_journal.oldest();
        m_journal.dropOldest();
        const QString shown = shownName(oldest);
        PartIdentity now;
        if (!m_journal.stillOurs(oldest, &now)) {
            m_output.line(QString());
            m_output.line(tr("Not deleted: %1 is no longer the part this recorder wrote.").arg(shown));
            saveJournal();
            continue;
        }
        if (::unlink(QFile::encodeName(m_journal.filePath(oldest)).constData()) != 0) {
            m_output.couldNotDelete(shown, QString::fromLocal8Bit(std::strerror(errno)));
            saveJournal();
            continue;
        }
        ++m_deletedParts;
        saveJournal();
        m_output.deletedOldest(shown, now.size, guard.reserve());
    }
    m_state.freeBytes = guard.freeBytes();
    return true;
}

bool Recorder::stopForDiskSpace(const QString& problem)
{
    // Waiting frees no space: the run ends here instead of retrying.
    m_output.recordingError(problem);
    m_exitStatus = ExitStatus::DiskAlmostFull;
    setPhase(RunState::Phase::DiskGuard);
    return true;
}

QString Recorder::connectionFileStem() const
{
    const zsd::Connection* connection = m_sensor.connection();
    const QString name = connection ? connection->name() : QString();
    // A serial port is a device path here: only its last part fits into a file name.
    return QFileInfo(name).fileName();
}

QString Recorder::makeFileName(qint32 durationMinutes, qint32 partMinutes)
{
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimestampFormat));
    // The compressed log is the same log with zstd's ending; naming is otherwise unchanged.
    const QString compressedEnding = m_plan.compressed ? QStringLiteral(".zst") : QString();
    if (m_plan.fileBase.isEmpty())
        return connectionFileStem() + "-" + now + ".qlf" + compressedEnding;
    const auto nameAt = [&](qint64 index) {
        return numberedFileName(m_plan.fileBase, durationMinutes, partMinutes, clampToInt32(index)) +
               compressedEnding;
    };
    // With --force a regular file or a link is replaced; anything else, and without it any
    // name that is taken (a dangling link too), is never written through: the series skips it.
    const auto taken = [&](const QString& name) {
        return m_plan.force ? !StagedOutput::refusal(name).isEmpty() : nameTaken(name);
    };
    const QString first = nameAt(m_fileIndex);
    if (!taken(first))
        return first;
    const QString why =
        m_plan.force ? StagedOutput::refusal(first) : tr("a file this recorder did not write has the name");
    if (nameAt(m_fileIndex + 1) == first) {
        // A plan of one part has a single name: the time stamp tells the next one apart.
        m_output.line(QString());
        m_output.line(tr("Not writing %1: %2. Switching to timestamp names.").arg(first, why));
        m_plan.fileBase = QFileInfo(first).path() + "/" + connectionFileStem() + "-" + now;
        return makeFileName(durationMinutes, partMinutes);
    }
    qint64 index = m_fileIndex + 1;
    while (index < std::numeric_limits<qint32>::max() && taken(nameAt(index)))
        ++index;
    if (index >= std::numeric_limits<qint32>::max()) {
        m_lastError = tr("No free name left after %1.").arg(first);
        return {};
    }
    m_fileIndex = index;
    m_output.line(QString());
    m_output.line(tr("Not writing %1: %2. The series goes on with %3.").arg(first, why, nameAt(index)));
    return nameAt(index);
}

int Recorder::writeHeader(RztLogHandler& handler)
{
    const zsd::SensorParameter parameter = m_sensor.parameter();
    int written = 0;
    auto add = [&](int result) {
        if (result < 0)
            m_writeFailed = true;
        else
            written += result;
    };
    handler.setFlush(true);
    handler.setCaptureMode(m_sensor.captureMode()); // returns the mode, not characters
    add(handler.writeSensorParameters(parameter));
    add(handler.writeCaptureMode(m_sensor.captureMode()));
    add(handler.writeScanMsec(m_sensor.scanMsec()));
    add(handler.writeStartStep(m_sensor.captureBegin()));
    add(handler.writeEndStep(m_sensor.captureEnd()));
    add(handler.writeSerialNumber(m_sensor.serialNumber()));
    return written;
}

int Recorder::captureScan(RztLogHandler& handler, int* scanTimestamp)
{
    int timestamp = 0;
    const int count = m_sensor.capture(m_distances, m_intensities, timestamp);
    if (scanTimestamp)
        *scanTimestamp = timestamp;
    if (count > 0 && !m_distances.steps.empty()) {
        if (!handler.fileExists())
            return 0;
        const int written = handler.writeScan(m_distances, m_intensities, timestamp);
        if (written < 0)
            m_writeFailed = true;
        return written;
    }
    return count;
}

void Recorder::showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                            bool forced)
{
    m_output.progress(seconds, minutes, durationMinutes, average, m_plan.progressWidth, m_missedSoFar,
                      m_clock.scale(), forced);
}

void Recorder::printTotals()
{
    m_missed.finish(m_hostClock.elapsed());
    if (m_countMissed && m_runStart.isValid()) {
        // The status file ends with the same count as the console.
        m_missedSoFar = m_missed.total();
        m_state.missed = m_missedSoFar;
        m_health.scanWritten(m_state.scans, m_state.missed, m_state.lastScanUtc);
    }
    m_output.counts(m_state.files, m_runScans, m_countMissed ? m_missed.total() : -1,
                    m_missed.whileReconnecting());
    if (m_failedCaptures > 0)
        m_output.failedCaptures(m_failedCaptures);
}

void Recorder::setPhase(RunState::Phase phase)
{
    if (m_state.phase == phase)
        return;
    m_state.phase = phase;
    notify(RunState::Change::Phase);
}

void Recorder::notify(RunState::Change change)
{
    tellHealth(change);
    if (m_listener)
        m_listener(m_state, change);
}

void Recorder::tellHealth(RunState::Change change)
{
    switch (change) {
    case RunState::Change::Phase:
        m_healthToldWaiting = m_state.phase == RunState::Phase::Waiting;
        switch (m_state.phase) {
        case RunState::Phase::Waiting: m_health.waiting(); break;
        case RunState::Phase::Recording: {
            // With a skip period the scanner is quiet on purpose between scans.
            const qint64 groupMinutes = std::max<qint64>(0, m_plan.groupMinutes());
            m_health.runStarted(
                static_cast<qint64>(static_cast<double>(groupMinutes) * 60000.0 / m_clock.scale()),
                m_countMissed);
            break;
        }
        case RunState::Phase::Retrying: m_health.retrying(); break;
        case RunState::Phase::DiskGuard: m_health.diskGuard(); break;
        case RunState::Phase::Stopped: m_health.stopped(); break;
        }
        break;
    case RunState::Change::File:
        if (m_state.file.isEmpty())
            m_health.partClosed();
        else
            m_health.partStarted(m_state.file, m_state.part);
        break;
    case RunState::Change::Scan:
        m_health.scanWritten(m_state.scans, m_state.missed, m_state.lastScanUtc);
        break;
    case RunState::Change::Tick:
        m_health.alive();
        // The run starts in the waiting phase: the first wait for the window is still news.
        if (m_state.phase == RunState::Phase::Waiting && !m_healthToldWaiting) {
            m_healthToldWaiting = true;
            m_health.waiting();
        }
        break;
    }
}
