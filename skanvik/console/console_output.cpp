/*
 * Writes every message meant for the operator to standard output through one UTF-8 QTextStream,
 * and translates the fixed phrases in the "MainConsole" context. Most messages end with Qt::endl,
 * which flushes at once so that a service log receives each line when it happens. The progress
 * line is the one throttled output: its timer starts in the constructor, and whether standard
 * output is a terminal decides how often progress() draws and whether it overwrites the line or
 * appends a new one. Missed-scan figures follow one rule throughout: a negative count means not
 * counted.
 */
#include "console_output.h"

#include "byte_size.h"
#include "progress_text.h"

#include "zsd/rzt_device.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>

namespace {

// Real milliseconds between redraws of the progress line on a terminal, whatever the clock scale.
constexpr qint64 kProgressThrottleMs = 1000;
// progress() divides this by the clock scale, so at scale 60 a log line comes every real second.
constexpr qint64 kLogProgressEveryMs = 60 * 1000; // plan time

QString tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

// Whole minutes print as minutes and anything else as seconds: 120 gives "2m", 90 gives "90s" and
// 0 gives "0m".
QString pauseText(int seconds)
{
    return seconds % 60 == 0 ? QStringLiteral("%1m").arg(seconds / 60) : QStringLiteral("%1s").arg(seconds);
}

} // namespace

// isatty is asked once, here, so the choice between redrawing in place and logging a line per
// interval holds for the object's whole life.
ConsoleOutput::ConsoleOutput() : m_out(stdout), m_progressToTerminal(::isatty(STDOUT_FILENO) == 1)
{
    // The measured line has a non-ASCII sign; everything else is ASCII.
    m_out.setEncoding(QStringConverter::Utf8);
    // Started here, so the first unforced progress() call waits out a full throttle period before
    // it draws.
    m_progressTimer.start();
}

void ConsoleOutput::line(const QString& text)
{
    m_out << text << Qt::endl;
}

// Flushes without adding a line end, so a text that carries its own line ends appears at once.
void ConsoleOutput::text(const QString& text)
{
    m_out << text << Qt::flush;
}

void ConsoleOutput::flush()
{
    m_out.flush();
}

void ConsoleOutput::banner(const char* name, const char* organization, const char* version,
                           const char* domain)
{
    m_out << name << " by " << organization << "\n"
          << "Version"
          << ": " << version << "\n"
          << "Contact: support@" << domain << "\n"
          << tr("Press CTRL+C to exit the application at anytime") << "\n"
          << Qt::endl;
}

void ConsoleOutput::serialPorts(const QStringList& ports, const QList<bool>& scanners)
{
    m_out << tr("Serial devices list:") << Qt::endl;
    for (int i = 0; i < ports.size(); ++i) {
        m_out << "\t " << ports.at(i);
        // A scanners list shorter than ports leaves the remaining ports unmarked instead of
        // indexing past its end.
        if (i < scanners.size() && scanners.at(i))
            m_out << " <-- RZT sensor";
        m_out << Qt::endl;
    }
}

void ConsoleOutput::sensorInformation(const zsd::RztDevice& sensor)
{
    // Total steps counts both end steps: a capture from step 0 to step 1080 gives 1081.
    m_out << "\n"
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
    m_out << "\n"
          << tr("Waiting for starting time [") << start.toString(QStringLiteral("HH:mm")) << "]..."
          << Qt::endl;
}

void ConsoleOutput::connecting()
{
    m_out << "\n" << tr("Connecting...") << Qt::endl;
}

void ConsoleOutput::windowClosed(const QTime& stop, const QTime& start)
{
    m_out << "\n"
          << tr("Window closed at %1; waiting until %2")
                 .arg(stop.toString(QStringLiteral("HH:mm")), start.toString(QStringLiteral("HH:mm")))
          << Qt::endl;
}

void ConsoleOutput::recordingError(const QString& reason)
{
    m_out << "\n" << tr("Recording Error: ") << reason << Qt::endl;
}

void ConsoleOutput::connectionError(const QString& reason)
{
    m_out << "\n" << tr("Connection Error: ") << reason << Qt::endl;
}

void ConsoleOutput::tryingIn(int seconds)
{
    m_out << tr("Trying in %1").arg(pauseText(seconds)) << Qt::endl;
}

void ConsoleOutput::recordingStarted()
{
    m_out << tr("Recording started...") << Qt::endl;
}

void ConsoleOutput::fileCreated(const QString& name)
{
    m_out << "\n" << tr("File created") << ": " << name << Qt::endl;
}

void ConsoleOutput::fileClosed(const QString& name, qint64 scans, qint64 missed)
{
    m_out << "\n" << tr("File closed") << ": " << name << ", " << tr("%1 scans").arg(scans);
    // A negative missed count leaves the figure out of the line, so only the scan count is shown.
    if (missed >= 0)
        m_out << ", " << tr("%1 missed").arg(missed);
    m_out << Qt::endl;
}

void ConsoleOutput::scannerClockReset(int timestamp)
{
    // The time shown is the local wall clock at the moment of the report, not the plan clock.
    m_out << "\n"
          << tr("Scanner clock reset at %1 (time stamp %2 ms): the jump is not counted as "
                "missed scans.")
                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")))
                 .arg(timestamp)
          << Qt::endl;
}

void ConsoleOutput::scannerClockJumped(qint64 ms)
{
    // Milliseconds are shown as seconds with one decimal: 2500 prints "2.5 s".
    m_out << "\n"
          << tr("Scanner clock jumped forward by %1 s: the jump is not counted as missed scans.")
                 .arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1)
          << Qt::endl;
}

void ConsoleOutput::couldNotDelete(const QString& name, const QString& reason)
{
    m_out << "\n" << tr("Could not delete %1: %2").arg(name, reason) << Qt::endl;
}

void ConsoleOutput::deletedOldest(const QString& name, qint64 size, qint64 reserve)
{
    m_out << "\n"
          << tr("Disk almost full: deleted the oldest part %1 (%2) to keep the reserve of %3 free.")
                 .arg(name, formatByteSize(size), formatByteSize(reserve))
          << Qt::endl;
}

void ConsoleOutput::progress(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average,
                             int width, qint64 missed, double clockScale, bool forced)
{
    // With scale 1 a log gets a line every 60000 ms, and with scale 60 it gets one every 1000 ms;
    // a terminal always uses 1000 ms.
    const qint64 throttleMs =
        m_progressToTerminal ? kProgressThrottleMs
                             : static_cast<qint64>(static_cast<double>(kLogProgressEveryMs) / clockScale);
    // forced bypasses the throttle. Otherwise nothing is drawn until more than throttleMs has
    // passed since the last draw, or since the last restartProgressTimer().
    if (!forced && m_progressTimer.isValid() && m_progressTimer.elapsed() <= throttleMs)
        return;
    // Restarting before the write measures the next interval from this drawn line.
    m_progressTimer.restart();
    // On a terminal the line ends so that the next call overwrites it; in a log each line ends
    // with a new line.
    m_out << progressLine(seconds, minutes, durationMinutes, average, width, missed,
                          m_progressToTerminal ? LineEnd::Overwrite : LineEnd::NewLine);
    // Without Qt::endl the line would sit in the buffer, so it is flushed here.
    m_out.flush();
}

void ConsoleOutput::counts(qint64 files, qint64 scans, qint64 missed, qint64 whileReconnecting)
{
    m_out << "\n" << tr("File count:\t") << files << "\n" << tr("Scan count:\t") << scans << "\n";
    // A negative missed count prints why there is no count, instead of a number.
    if (missed >= 0)
        m_out << tr("Scans missed:\t") << tr("%1 (%2 while reconnecting)").arg(missed).arg(whileReconnecting)
              << Qt::endl;
    else
        m_out << tr("Scans missed:\t") << tr("not counted: scans are requested one by one") << Qt::endl;
}

void ConsoleOutput::failedCaptures(qint64 count)
{
    m_out << tr("Failed captures:\t") << count << Qt::endl;
}
