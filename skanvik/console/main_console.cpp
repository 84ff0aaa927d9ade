#include "main_console.h"

#include "duration.h"
#include "logging_category.h"
#include "plan_choices.h"
#include "progress_text.h"

#include "logging/rzt_log_handler.h"
#include "zsd/usb_com.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int kConnectionAttempts = 5;
constexpr long kSerialSpeed = 115200;
constexpr qint64 kProgressThrottleMs = 1000;
const char* const kTimestampFormat = "yyyy_MM_dd_HH_mm_ss_zzz";

QString consoleText(const char* text) {
    return QCoreApplication::translate("console", text);
}

} // namespace

MainConsole::MainConsole(const std::atomic<bool>& stopRequested)
    : stopRequested_(stopRequested), out_(stdout) {
    portFinder_.addBaseName(QStringLiteral("/dev/ttyACM"));
    portFinder_.addBaseName(QStringLiteral("/dev/tty.usbmodem"));
    portFinder_.addDriverName(QStringLiteral("RZT Series USB Device Driver"));
    portFinder_.addDriverName(QStringLiteral("RZT-Q2 USB Device Driver"));
    registerOptions();
    resetPlan();
}

MainConsole::~MainConsole() = default;

QString MainConsole::tr(const char* text) {
    return QCoreApplication::translate("MainConsole", text);
}

long MainConsole::ethernetPort() {
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("SKANVIK_TCP_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : zsd::TcpDevice::DefaultPort;
}

void MainConsole::resetPlan() {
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
    progressWidth_ = 40;
    maxSkips_ = 10;
    progressTimer_.restart();
}

void MainConsole::registerOptions() {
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
    });
}

void MainConsole::printBanner() {
    out_ << applicationName << " by " << organizationName << "\n"
         << "Version"
         << ": " << applicationVersion << "\n"
         << "Contact: support@" << organizationDomain << "\n"
         << tr("Press CTRL+C to exit the application at anytime") << "\n"
         << Qt::endl;
}

bool MainConsole::parseArguments(const QStringList& arguments) {
    resetPlan();
    // Errors are not reported: an unknown option is ignored, an option without value is unset.
    parser_.parse(arguments);
    if (parser_.isSet(QStringLiteral("help"))) {
        out_.flush();
        parser_.showHelp(0);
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

    if (ethernetAddress_.isEmpty() && serialPort_.isEmpty()) {
        out_.flush();
        parser_.showHelp(0);
    }
    applyDefaults();

    // File splitting needs parts of at least a minute, and a negative duration would end
    // every run before it starts.
    if (parseDuration(partText_) <= 0) {
        out_ << tr("Split duration must be at least 1 minute: %1").arg(partText_) << Qt::endl;
        return false;
    }
    if (parseDuration(durationText_) < 0) {
        out_ << tr("Duration must not be negative: %1").arg(durationText_) << Qt::endl;
        return false;
    }
    return true;
}

void MainConsole::applyDefaults() {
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

void MainConsole::listSerialPorts() {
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

qint64 MainConsole::parseDuration(const QString& text) {
    return parseDurationMinutes(text);
}

bool MainConsole::selectCaptureMode() {
    const int mode = captureModeFor(intensity_, multiEcho_, handshake_);
    if (!sensor_.isModeSupported(mode)) {
        lastError_ = tr("Acquisition mode not supported by this sensor.");
        return false;
    }
    sensor_.setCaptureMode(mode);
    return true;
}

bool MainConsole::applyRange() {
    const RangeChoice choice = chooseRange(rangeText_, sensor_.captureBegin(), sensor_.captureEnd());
    if (!choice.error.isEmpty()) {
        lastError_ = choice.error;
        return false;
    }
    if (choice.change)
        sensor_.setCaptureRange(choice.start, choice.end);
    return true;
}

bool MainConsole::isInTimeWindow() const {
    return window_.contains(QTime::currentTime());
}

void MainConsole::printSensorInformation() {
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

void MainConsole::printPlan() {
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
}

bool MainConsole::connectSensor() {
    if (!ethernetAddress_.isEmpty()) {
        sensor_.setConnection(&tcpConnection_);
        bool connected = false;
        for (int attempt = 0; attempt < kConnectionAttempts && !connected; ++attempt)
            connected =
                sensor_.connect(QString::fromLatin1(ethernetAddress_.toLatin1()), ethernetPort(), false);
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
        for (int attempt = 0; attempt < kConnectionAttempts && !connected; ++attempt)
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

void MainConsole::disconnectSensor() {
    sensor_.stop();
    sensor_.disconnect();
}

QString MainConsole::connectionFileStem() const {
    const zsd::Connection* connection = sensor_.connection();
    const QString name = connection ? connection->name() : QString();
    // A serial port is a device path here: only its last part fits into a file name.
    return QFileInfo(name).fileName();
}

QString MainConsole::makeFileName(qint32 durationMinutes, qint32 partMinutes, qint32 fileIndex) {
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

int MainConsole::writeHeader(RztLogHandler& handler) {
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

int MainConsole::captureScan(RztLogHandler& handler) {
    zsd::SensorDataArray distances, intensities;
    int timestamp = 0;
    const int count = sensor_.capture(distances, intensities, timestamp);
    if (count > 0 && !distances.steps.empty()) {
        if (!handler.fileExists())
            return 0;
        const int written = handler.writeScan(distances, intensities, timestamp);
        if (written < 0)
            writeFailed_ = true;
        return written;
    }
    return count;
}

void MainConsole::showProgress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                               bool forced) {
    if (!forced && progressTimer_.isValid() && progressTimer_.elapsed() <= kProgressThrottleMs)
        return;
    progressTimer_.restart();
    out_ << progressLine(seconds, minutes, durationMinutes, average, progressWidth_);
    out_.flush();
}

void MainConsole::printCounts(qint64 files, qint64 scans) {
    out_ << "\n" << tr("File count:\t") << files << "\n" << tr("Scan count:\t") << scans << Qt::endl;
}
