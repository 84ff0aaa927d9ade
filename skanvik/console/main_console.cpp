#include "main_console.h"

#include "byte_size.h"
#include "diagnostics.h"
#include "duration.h"
#include "free_space.h"
#include "log_category.h"
#include "plan_choices.h"
#include "progress_text.h"
#include "start_checks.h"

#include "scanlog/rzt_log_handler.h"
#include "zsd/usb_com.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kConnectionAttempts = 5;
constexpr long kSerialSpeed = 115200;
constexpr qint64 kProgressThrottleMs = 1000;
constexpr qint64 kLogProgressEveryMs = 60 * 1000; // plan time
const char* const kTimestampFormat = "yyyy_MM_dd_HH_mm_ss_zzz";

QString consoleText(const char* text)
{
    return QCoreApplication::translate("console", text);
}

} // namespace

MainConsole::MainConsole(const std::atomic<bool>& stopRequested)
    : stopRequested_(stopRequested), progressToTerminal_(::isatty(STDOUT_FILENO) == 1), out_(stdout)
{
    tcpConnection_.setStopRequest(&stopRequested_, stopGraceMsec);
    serialConnection_.setStopRequest(&stopRequested_, stopGraceMsec);
    portFinder_.addBaseName(QStringLiteral("/dev/ttyACM"));
    portFinder_.addBaseName(QStringLiteral("/dev/tty.usbmodem"));
    portFinder_.addDriverName(QStringLiteral("RZT Series USB Device Driver"));
    portFinder_.addDriverName(QStringLiteral("RZT-Q2 USB Device Driver"));
    // The measured line has a non-ASCII sign; everything else is ASCII.
    out_.setEncoding(QStringConverter::Utf8);
    registerOptions();
    resetPlan();
    hostClock_.start();
}

MainConsole::~MainConsole() = default;

QString MainConsole::tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

long MainConsole::ethernetPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("SKANVIK_TCP_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : zsd::TcpDevice::DefaultPort;
}

void MainConsole::resetPlan()
{
    ethernetAddress_.clear();
    serialPort_.clear();
    fileBase_.clear();
    durationText_.clear();
    partText_.clear();
    groupText_.clear();
    rangeText_.clear();
    timeText_.clear();
    intensity_ = false;
    multiEcho_ = false;
    force_ = false;
    handshake_ = false;
    compressed_ = false;
    minFreeBytes_ = parseByteSize(QLatin1String(defaultMinFree)).value_or(0);
    debug_ = false;
    retryAfterSeconds_ = defaultRetryAfterSeconds;
    strictRetry_ = false;
    rotate_ = false;
    partSizeBytes_ = 0;
    connectAddress_.clear();
    statusPath_.clear();
    progressWidth_ = 40;
    maxSkips_ = 10;
    progressTimer_.restart();
}

void MainConsole::registerOptions()
{
    parser_.addVersionOption();
    parser_.addHelpOption();
    parser_.addOptions({
        {{"l", "list"}, consoleText("List all COMs.")},
        {{"i", "intensity"}, consoleText("Activates Intensity recording mode.")},
        {{"m", "multiecho"}, consoleText("Activates Multi-echo recording mode.")},
        {{"k", "handshake"}, consoleText("Activates Handshake recording mode.")},
        {{"e", "ethernet"}, consoleText("Ethernet device with  <IP address>."), "IP address"},
        {{"s", "serial"}, consoleText("Serial device with  <COM number>."), "COM number"},
        {{"f", "file"}, consoleText("Output <filename> without extension."), "filename"},
        {{"d", "duration"},
         consoleText("<duration> of recording. Values can be [[[[1m]:1h]:1d]:1w]."),
         "duration"},
        {{"p", "part"},
         consoleText("Split file every <duration>. Values can be [[[[1m]:1h]:1d]:1w]."),
         "duration"},
        {{"r", "range"},
         consoleText("Record steps within the <interval>. Value has [%,%] format."),
         "interval"},
        {{"t", "time"}, consoleText("Record within the <interval>. Value has [%,%] format."), "interval"},
        {{"g", "group"},
         consoleText("Split scans every <duration>. Values can be [[[[1m]:1h]:1d]:1w]."),
         "duration"},
        {"force", consoleText("Override output file if it exists.")},
        {"debug", consoleText("Output debug information.")},
        {{"z", "zstd"}, consoleText("Compress the scan logs with zstd (<filename>.qlf.zst).")},
        {"min-free",
         consoleText("Stop recording when less than <size> is free in the output folder (default 256M)."),
         "size"},
        {"rotate",
         consoleText("Below --min-free, delete this run's oldest finished part and go on recording.")},
        {"part-size", consoleText("Also split the file when it reaches <size> (e.g. 2G)."), "size"},
        {"retry-after", consoleText("Pause <seconds> before trying again after a fault (default 60)."),
         "seconds"},
        {"strict-retry",
         consoleText("End a part after 10 failed captures in it, however rare (default: 10 within the "
                     "last 100 captures).")},
        {"status",
         consoleText("Write the recorder's state as JSON to <file> every 10 s and at every change."), "file"},
    });
}

void MainConsole::printBanner()
{
    out_ << applicationName << " by " << organizationName << "\n"
         << "Version"
         << ": " << applicationVersion << "\n"
         << "Contact: support@" << organizationDomain << "\n"
         << tr("Press CTRL+C to exit the application at anytime") << "\n"
         << Qt::endl;
}

bool MainConsole::parseArguments(const QStringList& arguments)
{
    resetPlan();
    exitStatus_ = ExitStatus::Normal;
    if (!parser_.parse(arguments))
        return refuse(parser_.errorText());
    if (!parser_.positionalArguments().isEmpty())
        return refuse(tr("Unexpected argument: %1").arg(parser_.positionalArguments().constFirst()));
    if (parser_.isSet(QStringLiteral("help"))) {
        out_ << helpText() << Qt::flush;
        return false;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
        out_.flush();
        parser_.showVersion();
    }
    if (parser_.isSet(QStringLiteral("list"))) {
        listSerialPorts();
        return false;
    }
    intensity_ = parser_.isSet(QStringLiteral("intensity"));
    multiEcho_ = parser_.isSet(QStringLiteral("multiecho"));
    force_ = parser_.isSet(QStringLiteral("force"));
    handshake_ = parser_.isSet(QStringLiteral("handshake"));
    compressed_ = parser_.isSet(QStringLiteral("zstd"));
    debug_ = parser_.isSet(QStringLiteral("debug"));
    ethernetAddress_ = parser_.value(QStringLiteral("ethernet"));
    serialPort_ = parser_.value(QStringLiteral("serial"));
    fileBase_ = parser_.value(QStringLiteral("file"));
    durationText_ = parser_.value(QStringLiteral("duration"));
    partText_ = parser_.value(QStringLiteral("part"));
    groupText_ = parser_.value(QStringLiteral("group"));
    rangeText_ = parser_.value(QStringLiteral("range"));
    if (!groupText_.isEmpty())
        handshake_ = true;
    timeText_ = parser_.value(QStringLiteral("time"));
    window_ = TimeWindow::parse(timeText_);
    if (parser_.isSet(QStringLiteral("min-free"))) {
        const auto reserve = parseByteSize(parser_.value(QStringLiteral("min-free")));
        if (!reserve)
            return refuse(
                tr("Invalid size for --min-free: %1").arg(parser_.value(QStringLiteral("min-free"))));
        minFreeBytes_ = *reserve;
    }
    rotate_ = parser_.isSet(QStringLiteral("rotate"));
    strictRetry_ = parser_.isSet(QStringLiteral("strict-retry"));
    if (parser_.isSet(QStringLiteral("part-size"))) {
        const QString text = parser_.value(QStringLiteral("part-size"));
        const auto size = parseByteSize(text);
        if (!size || *size <= 0)
            return refuse(tr("Invalid size for --part-size: %1").arg(text));
        partSizeBytes_ = *size;
    }
    if (parser_.isSet(QStringLiteral("retry-after"))) {
        const QString text = parser_.value(QStringLiteral("retry-after"));
        bool ok = false;
        retryAfterSeconds_ = text.toInt(&ok);
        if (!ok || retryAfterSeconds_ < 1)
            return refuse(tr("Invalid number of seconds for --retry-after: %1").arg(text));
    }
    statusPath_ = parser_.value(QStringLiteral("status"));
    if (parser_.isSet(QStringLiteral("status")) && statusPath_.isEmpty())
        return refuse(tr("No file name for --status."));
    const QString refusal = checkValues();
    if (!refusal.isEmpty())
        return refuse(refusal);

    if (ethernetAddress_.isEmpty() && serialPort_.isEmpty()) {
        out_ << helpText() << Qt::flush;
        return false;
    }
    applyDefaults();

    // File splitting needs parts of at least a minute, and a negative duration would end
    // every run before it starts.
    if (parseDuration(partText_) <= 0)
        return refuse(tr("Split duration must be at least 1 minute: %1").arg(partText_));
    if (parseDuration(durationText_) < 0)
        return refuse(tr("Duration must not be negative: %1").arg(durationText_));
    if (parseDuration(groupText_) < 0)
        return refuse(tr("Skip period must not be negative: %1").arg(groupText_));
    // No retry mends these: refuse them now instead of trying every minute for ever.
    const QString folderProblem = outputFolderProblem(outputFolder());
    if (!folderProblem.isEmpty())
        return refuse(folderProblem);
    if (!ethernetAddress_.isEmpty()) {
        const QString addressProblem = ipv4AddressProblem(ethernetAddress_, &connectAddress_);
        if (!addressProblem.isEmpty())
            return refuse(addressProblem);
    }
    if (debug_)
        showDiagnostics();
    const QString healthRefusal =
        health_.start(statusPath_, QLatin1String(applicationVersion), outputFolder());
    if (!healthRefusal.isEmpty())
        return refuse(healthRefusal);
    return true;
}

QString MainConsole::checkValues() const
{
    // A typo must not quietly become "no limit" or "no window": it would record for days.
    if (!ethernetAddress_.isEmpty() && !serialPort_.isEmpty())
        return tr("Give either -e/--ethernet or -s/--serial, not both.");
    const struct {
        const char* option;
        const QString& text;
    } durations[] = {{"-d/--duration", durationText_}, {"-p/--part", partText_}, {"-g/--group", groupText_}};
    for (const auto& duration : durations) {
        if (!duration.text.isEmpty() && !durationConverts(duration.text))
            return tr("Invalid duration for %1: %2").arg(QLatin1String(duration.option), duration.text);
    }
    if (!timeText_.isEmpty() && (!window_.start.isValid() || !window_.stop.isValid()))
        return tr("Invalid time window for -t/--time: %1").arg(timeText_);
    if (!rangeText_.isEmpty() && !isRangeText(rangeText_))
        return tr("Invalid step interval for -r/--range: %1").arg(rangeText_);
    return {};
}

bool MainConsole::refuse(const QString& message)
{
    out_ << message << Qt::endl;
    exitStatus_ = ExitStatus::RefusedOptions;
    return false;
}

QString MainConsole::helpText() const
{
    return parser_.helpText() + QLatin1Char('\n') +
           tr("Exit status:\n"
              "  0  normal end of the plan, or stopped by CTRL+C, SIGTERM or SIGHUP in any\n"
              "     state (also while pausing after a fault); also after --help, --version,\n"
              "     --list and without a device\n"
              "  2  command line refused: unknown option, bad value, -e with -s, an output\n"
              "     folder that does not exist or cannot be written, an -e host that does not\n"
              "     resolve, or a step range or capture mode the scanner does not offer;\n"
              "     nothing recorded\n"
              "  3  disk almost full: less than --min-free left in the output folder (with\n"
              "     --rotate: and none of this run's finished parts left to delete)\n");
}

void MainConsole::applyDefaults()
{
    if (durationText_.isEmpty())
        out_ << tr("Duration not set. Infinit mode") << Qt::endl;
    if (partText_.isEmpty()) {
        partText_ = QStringLiteral("1h");
        out_ << tr("Split Duration not set. Made default [1h]") << Qt::endl;
    }
    if (groupText_.isEmpty()) {
        groupText_ = QStringLiteral("0m");
        out_ << tr("Grouping not set. Made default [0m]") << Qt::endl;
    }
    if (timeText_.isEmpty())
        out_ << tr("Scheduling function disabled.") << Qt::endl;
}

void MainConsole::listSerialPorts()
{
    out_ << tr("Serial devices list:") << Qt::endl;
    QStringList ports, descriptions;
    portFinder_.find(ports, descriptions, true);
    const zsd::RztUsbCom usb;
    for (const QString& port : ports) {
        out_ << "\t " << port;
        if (usb.isUsbCom(port))
            out_ << " <-- RZT sensor";
        out_ << Qt::endl;
    }
}

qint64 MainConsole::parseDuration(const QString& text)
{
    return parseDurationMinutes(text);
}

bool MainConsole::selectCaptureMode()
{
    const int mode = captureModeFor(intensity_, multiEcho_, handshake_);
    if (!sensor_.isModeSupported(mode)) {
        lastError_ = tr("Acquisition mode not supported by this sensor.");
        return false;
    }
    sensor_.setCaptureMode(mode);
    return true;
}

bool MainConsole::applyRange()
{
    const RangeChoice choice = chooseRange(rangeText_, sensor_.captureBegin(), sensor_.captureEnd());
    if (!choice.error.isEmpty()) {
        lastError_ = choice.error;
        return false;
    }
    if (choice.change)
        sensor_.setCaptureRange(choice.start, choice.end);
    return true;
}

bool MainConsole::isInTimeWindow() const
{
    return window_.contains(QTime::currentTime());
}

void MainConsole::printSensorInformation()
{
    out_ << "\n"
         << "-------Sensor Information---------"
         << "\n"
         << tr("Model:\t\t") << sensor_.parameter().model << "\n"
         << tr("Serial:\t\t") << sensor_.serialNumber() << "\n"
         << tr("Scan cycle:\t") << sensor_.scanMsec() << "ms"
         << "\n"
         << tr("Start step:\t") << sensor_.captureBegin() << "\n"
         << tr("End step:\t") << sensor_.captureEnd() << "\n"
         << tr("Total steps:\t") << sensor_.captureEnd() - sensor_.captureBegin() + 1 << "\n"
         << "-------Sensor Information---------"
         << "\n"
         << Qt::endl;
}

void MainConsole::printPlan()
{
    const qint64 duration = parseDuration(durationText_);
    const qint64 part = parseDuration(partText_);
    const QString noLimit = tr("No limit");
    QString filesCount = noLimit;
    if (duration != 0 && part > 0)
        filesCount = QString::number(duration / part + (duration % part != 0 ? 1 : 0));
    auto timeText = [](const QTime& t) {
        return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : tr("None");
    };
    out_ << tr("Duration") << ":\t" << (duration != 0 ? durationText_ : noLimit) << "\n"
         << tr("Partition") << ":\t" << partText_ << "\n"
         << tr("Files count") << ":\t" << filesCount << "\n"
         << tr("Skip period") << ":\t" << groupText_ << "\n"
         << tr("Start time") << ":\t" << timeText(window_.start) << "\n"
         << tr("Stop time") << ":\t" << timeText(window_.stop) << Qt::endl;
    printSpacePlan(duration, part, parseDuration(groupText_));
}

QString MainConsole::outputFolder() const
{
    return fileBase_.isEmpty() ? QDir::currentPath() : QFileInfo(fileBase_).absolutePath();
}

void MainConsole::printSpacePlan(qint64 durationMinutes, qint64 partMinutes, qint64 groupMinutes)
{
    // Until a minute has been measured, the scan's size follows from its steps and mode.
    const qint64 perScan = measuredBytesPerScan_ > 0
                               ? measuredBytesPerScan_
                               : estimatedBytesPerScan(sensor_.captureEnd() - sensor_.captureBegin() + 1,
                                                       sensor_.captureMode(), sensor_.maxDistance());
    const int scanMsec = sensor_.scanMsec();
    // A plan shorter than a part has one short part.
    const qint64 partSpan = durationMinutes > 0 ? std::min(partMinutes, durationMinutes) : partMinutes;
    const qint64 partBytes = expectedScans(partSpan, scanMsec, groupMinutes) * perScan;
    const qint64 planBytes =
        durationMinutes > 0 ? expectedScans(durationMinutes, scanMsec, groupMinutes) * perScan : -1;
    const QString uncompressed =
        compressed_ && measuredBytesPerScan_ <= 0 ? tr(" before compression") : QString();
    out_ << tr("Expected size") << ":\t"
         << (planBytes >= 0
                 ? tr("%1 per part, %2 in all").arg(formatByteSize(partBytes), formatByteSize(planBytes))
                 : tr("%1 per part, no limit in all").arg(formatByteSize(partBytes)))
         << uncompressed << "\n";
    const QString folder = outputFolder();
    const FreeSpace space = freeSpaceOf(folder);
    if (!space.known) {
        out_ << tr("Free space") << ":\t" << tr("unknown in %1: %2").arg(folder, space.error) << Qt::endl;
        return;
    }
    out_ << tr("Free space") << ":\t" << tr("%1 in %2").arg(formatByteSize(space.bytes), folder) << Qt::endl;
    // Recording stops at the reserve, so only what lies above it can be filled.
    const qint64 usable = std::max<qint64>(0, space.bytes - minFreeBytes_);
    // With --rotate only a part has to fit: older ones make room for it.
    const bool wholePlan = planBytes >= 0 && !rotate_;
    const qint64 needed = wholePlan ? planBytes : partBytes;
    if (needed <= usable)
        return;
    const QString text =
        wholePlan
            ? tr("Warning: the plan needs about %1, more than the %2 free in %3 above the reserve of %4. "
                 "Recording starts anyway.")
            : tr("Warning: one part needs about %1, more than the %2 free in %3 above the reserve of %4. "
                 "Recording starts anyway.");
    out_ << text.arg(formatByteSize(needed), formatByteSize(usable), folder, formatByteSize(minFreeBytes_))
         << Qt::endl;
}

void MainConsole::printMeasured(qint64 bytesPerScan, qint64 durationMinutes, qint64 partMinutes,
                                qint64 groupMinutes, qint64 freeBytes)
{
    measuredBytesPerScan_ = bytesPerScan;
    const int scanMsec = sensor_.scanMsec();
    const qint64 partSpan = durationMinutes > 0 ? std::min(partMinutes, durationMinutes) : partMinutes;
    const qint64 partBytes = expectedScans(partSpan, scanMsec, groupMinutes) * bytesPerScan;
    constexpr qint64 kDayMinutes = 24 * 60;
    const qint64 runBytes =
        expectedScans(durationMinutes > 0 ? durationMinutes : kDayMinutes, scanMsec, groupMinutes) *
        bytesPerScan;
    const QString freeText = freeBytes >= 0 ? formatByteSize(freeBytes) : tr("unknown");
    out_ << "\n"
         << (durationMinutes > 0 ? tr("Measured: %1 bytes/scan, a part ≈ %2, the run ≈ %3, free %4")
                                 : tr("Measured: %1 bytes/scan, a part ≈ %2, a day ≈ %3, free %4"))
                .arg(bytesPerScan)
                .arg(formatByteSize(partBytes), formatByteSize(runBytes), freeText)
         << Qt::endl;
    if (freeBytes < 0)
        return;
    const qint64 usable = std::max<qint64>(0, freeBytes - minFreeBytes_);
    const QString folder = outputFolder();
    if (rotate_ || durationMinutes <= 0) {
        if (partBytes > usable)
            out_ << tr("Warning: a part needs about %1, more than the %2 free in %3 above the reserve of %4.")
                        .arg(formatByteSize(partBytes), formatByteSize(usable), folder,
                             formatByteSize(minFreeBytes_))
                 << Qt::endl;
        return;
    }
    const qint64 elapsedMinutes = runStart_.isValid() ? clock_.secondsSince(runStart_) / 60 : 0;
    const qint64 restBytes =
        expectedScans(std::max<qint64>(0, durationMinutes - elapsedMinutes), scanMsec, groupMinutes) *
        bytesPerScan;
    if (restBytes > usable)
        out_
            << tr("Warning: the run will not fit: the rest of it needs about %1, more than the %2 free in %3 "
                  "above the reserve of %4.")
                   .arg(formatByteSize(restBytes), formatByteSize(usable), folder,
                        formatByteSize(minFreeBytes_))
            << Qt::endl;
}

bool MainConsole::connectSensor()
{
    if (!ethernetAddress_.isEmpty()) {
        sensor_.setConnection(&tcpConnection_);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !stopRequested_.load();
             ++attempt)
            connected = sensor_.connect(connectAddress_.isEmpty() ? ethernetAddress_ : connectAddress_,
                                        ethernetPort(), false);
        if (!connected) {
            lastError_ =
                tr("Could not connect to Ethernet device ") + ethernetAddress_ + "\n" + sensor_.what();
            return false;
        }
    } else if (serialPort_.isEmpty()) {
        lastError_ = tr("No valid device");
        return false;
    } else {
        sensor_.setConnection(&serialConnection_);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected && !stopRequested_.load();
             ++attempt)
            connected = sensor_.connect(QString::fromLatin1(serialPort_.toLatin1()), kSerialSpeed, false);
        if (!connected) {
            lastError_ = tr("Could not connect to Serial device ") + serialPort_ + "\n" + sensor_.what();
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

void MainConsole::disconnectSensor()
{
    sensor_.stop();
    sensor_.disconnect();
}

QString MainConsole::connectionFileStem() const
{
    const zsd::Connection* connection = sensor_.connection();
    const QString name = connection ? connection->name() : QString();
    // A serial port is a device path here: only its last part fits into a file name.
    return QFileInfo(name).fileName();
}

QString MainConsole::makeFileName(qint32 durationMinutes, qint32 partMinutes, qint32 fileIndex)
{
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kTimestampFormat));
    // The compressed log is the same log with zstd's ending; naming is otherwise unchanged.
    const QString compressedEnding = compressed_ ? QStringLiteral(".zst") : QString();
    if (fileBase_.isEmpty())
        return connectionFileStem() + "-" + now + ".qlf" + compressedEnding;
    const QString name =
        numberedFileName(fileBase_, durationMinutes, partMinutes, fileIndex) + compressedEnding;
    if (!force_ && QFileInfo::exists(name)) {
        lastError_ = tr("This file exists: %1. \nSwitching to timestamp mode").arg(name);
        fileBase_ = QFileInfo(name).absolutePath() + "/" + connectionFileStem() + "-" + now;
        return makeFileName(durationMinutes, partMinutes, fileIndex);
    }
    return name;
}

int MainConsole::writeHeader(RztLogHandler& handler)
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

int MainConsole::captureScan(RztLogHandler& handler, int* scanTimestamp)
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

void MainConsole::showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                               bool forced)
{
    const qint64 throttleMs =
        progressToTerminal_ ? kProgressThrottleMs
                            : static_cast<qint64>(static_cast<double>(kLogProgressEveryMs) / clock_.scale());
    if (!forced && progressTimer_.isValid() && progressTimer_.elapsed() <= throttleMs)
        return;
    progressTimer_.restart();
    out_ << progressLine(seconds, minutes, durationMinutes, average, progressWidth_, missedSoFar_,
                         progressToTerminal_ ? LineEnd::Overwrite : LineEnd::NewLine);
    out_.flush();
}

void MainConsole::printCounts(qint64 files, qint64 scans, qint64 missed, qint64 whileReconnecting)
{
    out_ << "\n" << tr("File count:\t") << files << "\n" << tr("Scan count:\t") << scans << "\n";
    if (missed >= 0)
        out_ << tr("Scans missed:\t") << tr("%1 (%2 while reconnecting)").arg(missed).arg(whileReconnecting)
             << Qt::endl;
    else
        out_ << tr("Scans missed:\t") << tr("not counted: scans are requested one by one") << Qt::endl;
}

void MainConsole::printTotals()
{
    missed_.finish(hostClock_.elapsed());
    printCounts(state_.files, runScans_, countMissed_ ? missed_.total() : -1, missed_.whileReconnecting());
    if (failedCaptures_ > 0)
        out_ << tr("Failed captures:\t") << failedCaptures_ << Qt::endl;
}
