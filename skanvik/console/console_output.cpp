#include "console_output.h"

#include "byte_size.h"
#include "progress_text.h"

#include "zsd/rzt_device.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 kProgressThrottleMs = 1000;
constexpr qint64 kLogProgressEveryMs = 60 * 1000; // plan time

QString tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

QString pauseText(int seconds)
{
    return seconds % 60 == 0 ? QStringLiteral("%1m").arg(seconds / 60) : QStringLiteral("%1s").arg(seconds);
}

} // namespace

ConsoleOutput::ConsoleOutput() : out_(stdout), progressToTerminal_(::isatty(STDOUT_FILENO) == 1)
{
    // The measured line has a non-ASCII sign; everything else is ASCII.
    out_.setEncoding(QStringConverter::Utf8);
    progressTimer_.start();
}

void ConsoleOutput::line(const QString& text)
{
    out_ << text << Qt::endl;
}

void ConsoleOutput::text(const QString& text)
{
    out_ << text << Qt::flush;
}

void ConsoleOutput::flush()
{
    out_.flush();
}

void ConsoleOutput::banner(const char* name, const char* organization, const char* version,
                           const char* domain)
{
    out_ << name << " by " << organization << "\n"
         << "Version"
         << ": " << version << "\n"
         << "Contact: support@" << domain << "\n"
         << tr("Press CTRL+C to exit the application at anytime") << "\n"
         << Qt::endl;
}

void ConsoleOutput::serialPorts(const QStringList& ports, const QList<bool>& scanners)
{
    out_ << tr("Serial devices list:") << Qt::endl;
    for (int i = 0; i < ports.size(); ++i) {
        out_ << "\t " << ports.at(i);
        if (i < scanners.size() && scanners.at(i))
            out_ << " <-- RZT sensor";
        out_ << Qt::endl;
    }
}

void ConsoleOutput::sensorInformation(const zsd::RztDevice& sensor)
{
    out_ << "\n"
         << "-------Sensor Information---------"
         << "\n"
         << tr("Model:\t\t") << sensor.parameter().model << "\n"
         << tr("Serial:\t\t") << sensor.serialNumber() << "\n"
         << tr("Scan cycle:\t") << sensor.scanMsec() << "ms"
         << "\n"
         << tr("Start step:\t") << sensor.captureBegin() << "\n"
         << tr("End step:\t") << sensor.captureEnd() << "\n"
         << tr("Total steps:\t") << sensor.captureEnd() - sensor.captureBegin() + 1 << "\n"
         << "-------Sensor Information---------"
         << "\n"
         << Qt::endl;
}

void ConsoleOutput::waitingForStart(const QTime& start)
{
    out_ << "\n"
         << tr("Waiting for starting time [") << start.toString(QStringLiteral("HH:mm")) << "]..."
         << Qt::endl;
}

void ConsoleOutput::connecting()
{
    out_ << "\n" << tr("Connecting...") << Qt::endl;
}

void ConsoleOutput::windowClosed(const QTime& stop, const QTime& start)
{
    out_ << "\n"
         << tr("Window closed at %1; waiting until %2")
                .arg(stop.toString(QStringLiteral("HH:mm")), start.toString(QStringLiteral("HH:mm")))
         << Qt::endl;
}

void ConsoleOutput::recordingError(const QString& reason)
{
    out_ << "\n" << tr("Recording Error: ") << reason << Qt::endl;
}

void ConsoleOutput::connectionError(const QString& reason)
{
    out_ << "\n" << tr("Connection Error: ") << reason << Qt::endl;
}

void ConsoleOutput::tryingIn(int seconds)
{
    out_ << tr("Trying in %1").arg(pauseText(seconds)) << Qt::endl;
}

void ConsoleOutput::recordingStarted()
{
    out_ << tr("Recording started...") << Qt::endl;
}

void ConsoleOutput::fileCreated(const QString& name)
{
    out_ << "\n" << tr("File created") << ": " << name << Qt::endl;
}

void ConsoleOutput::fileClosed(const QString& name, qint64 scans, qint64 missed)
{
    out_ << "\n" << tr("File closed") << ": " << name << ", " << tr("%1 scans").arg(scans);
    if (missed >= 0)
        out_ << ", " << tr("%1 missed").arg(missed);
    out_ << Qt::endl;
}

void ConsoleOutput::scannerClockReset(int timestamp)
{
    out_ << "\n"
         << tr("Scanner clock reset at %1 (time stamp %2 ms): the jump is not counted as "
               "missed scans.")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")))
                .arg(timestamp)
         << Qt::endl;
}

void ConsoleOutput::couldNotDelete(const QString& name, const QString& reason)
{
    out_ << "\n" << tr("Could not delete %1: %2").arg(name, reason) << Qt::endl;
}

void ConsoleOutput::deletedOldest(const QString& name, qint64 size, qint64 reserve)
{
    out_ << "\n"
         << tr("Disk almost full: deleted the oldest part %1 (%2) to keep the reserve of %3 free.")
                .arg(name, formatByteSize(size), formatByteSize(reserve))
         << Qt::endl;
}

void ConsoleOutput::progress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                             int width, qint64 missed, double clockScale, bool forced)
{
    const qint64 throttleMs =
        progressToTerminal_ ? kProgressThrottleMs
                            : static_cast<qint64>(static_cast<double>(kLogProgressEveryMs) / clockScale);
    if (!forced && progressTimer_.isValid() && progressTimer_.elapsed() <= throttleMs)
        return;
    progressTimer_.restart();
    out_ << progressLine(seconds, minutes, durationMinutes, average, width, missed,
                         progressToTerminal_ ? LineEnd::Overwrite : LineEnd::NewLine);
    out_.flush();
}

void ConsoleOutput::counts(qint64 files, qint64 scans, qint64 missed, qint64 whileReconnecting)
{
    out_ << "\n" << tr("File count:\t") << files << "\n" << tr("Scan count:\t") << scans << "\n";
    if (missed >= 0)
        out_ << tr("Scans missed:\t") << tr("%1 (%2 while reconnecting)").arg(missed).arg(whileReconnecting)
             << Qt::endl;
    else
        out_ << tr("Scans missed:\t") << tr("not counted: scans are requested one by one") << Qt::endl;
}

void ConsoleOutput::failedCaptures(qint64 count)
{
    out_ << tr("Failed captures:\t") << count << Qt::endl;
}
