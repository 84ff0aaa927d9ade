/*
 * Turns the command line into a RecordingPlan and judges it, then reports what the plan will cost
 * on disk. PlanReader::read parses the arguments into a fresh plan and runs checkValues, which
 * refuses typos and contradictions. applyDefaults fills in the part and grouping texts and returns
 * the notices to show. checkBeforeStart refuses what no retry could mend: bad spans, an unusable
 * folder, a --force target that is not a plain file, a bad address. print and printSpace estimate
 * sizes before recording; printMeasured repeats the estimate once a scan's real size on disk is
 * known.
 */
#include "recording_plan.h"

#include "byte_size.h"
#include "duration.h"
#include "free_space.h"
#include "plan_choices.h"
#include "start_checks.h"

#include "scanlog/staged_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

// Texts of the console's messages are looked up in the "MainConsole" translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainConsole", text);
}

// The option descriptions use a separate "console" context.
QString consoleText(const char* text)
{
    return QCoreApplication::translate("console", text);
}

} // namespace

// The reserve starts at kDefaultMinFree; if that text did not parse, value_or leaves a reserve of
// 0.
RecordingPlan::RecordingPlan() : minFreeBytes(parseByteSize(QLatin1String(kDefaultMinFree)).value_or(0)) {}

// An empty duration gives 0, which print and printSpace treat as "no limit".
qint64 RecordingPlan::durationMinutes() const
{
    return durationText.isEmpty() ? 0 : parseDurationMinutes(durationText);
}

// Unlike durationMinutes, there is no empty case here: partText and groupText are expected to have
// been filled by applyDefaults.
qint64 RecordingPlan::partMinutes() const
{
    return parseDurationMinutes(partText);
}

qint64 RecordingPlan::groupMinutes() const
{
    return parseDurationMinutes(groupText);
}

// A relative base is resolved against the current folder: "logs/run" gives "<current>/logs".
// Without a base, the current folder itself is used.
QString RecordingPlan::outputFolder() const
{
    return fileBase.isEmpty() ? QDir::currentPath() : QFileInfo(fileBase).absolutePath();
}

// Returns only the first problem found, or an empty string when all values can be used; the device
// clash is checked before the durations, window and range.
QString RecordingPlan::checkValues() const
{
    // A typo must not quietly become "no limit" or "no window": it would record for days.
    if (!ethernetAddress.isEmpty() && !serialPort.isEmpty())
        return tr("Give either -e/--ethernet or -s/--serial, not both.");
    // Pairs each option's name with its member text, so one loop can name the option that failed;
    // the references point into this plan and live only for the call.
    const struct {
        const char* option;
        const QString& text;
    } durations[] = {{"-d/--duration", durationText}, {"-p/--part", partText}, {"-g/--group", groupText}};
    for (const auto& duration : durations) {
        if (!duration.text.isEmpty() && !durationConverts(duration.text))
            return tr("Invalid duration for %1: %2").arg(QLatin1String(duration.option), duration.text);
    }
    // The window was parsed when the plan was read; an unreadable start or stop is only an error
    // when -t was given at all.
    if (!timeText.isEmpty() && (!window.start.isValid() || !window.stop.isValid()))
        return tr("Invalid time window for -t/--time: %1").arg(timeText);
    if (!rangeText.isEmpty() && !isRangeText(rangeText))
        return tr("Invalid step interval for -r/--range: %1").arg(rangeText);
    return {};
}

// Only the part span (1h) and the skip period (0m) get values. An empty duration or time stays
// empty and means no limit or no window, so those two only produce a notice.
QStringList RecordingPlan::applyDefaults()
{
    QStringList notices;
    if (durationText.isEmpty())
        notices << tr("Duration not set. Infinit mode");
    if (partText.isEmpty()) {
        partText = QStringLiteral("1h");
        notices << tr("Split Duration not set. Made default [1h]");
    }
    if (groupText.isEmpty()) {
        groupText = QStringLiteral("0m");
        notices << tr("Grouping not set. Made default [0m]");
    }
    if (timeText.isEmpty())
        notices << tr("Scheduling function disabled.");
    return notices;
}

// Runs after applyDefaults, so partText is never empty here; each check returns its text at once
// and stops the rest.
QString RecordingPlan::checkBeforeStart()
{
    // File splitting needs parts of at least a minute, and a negative duration would end
    // every run before it starts.
    if (parseDurationMinutes(partText) <= 0)
        return tr("Split duration must be at least 1 minute: %1").arg(partText);
    // Zero is allowed and means no limit; only a negative span is refused.
    if (parseDurationMinutes(durationText) < 0)
        return tr("Duration must not be negative: %1").arg(durationText);
    if (parseDurationMinutes(groupText) < 0)
        return tr("Skip period must not be negative: %1").arg(groupText);
    // No retry mends these: refuse them now instead of trying every minute for ever.
    const QString folderProblem = outputFolderProblem(outputFolder());
    // With waitForOutputFolder the problem is let through, and the recorder waits for the folder
    // at run time instead.
    if (!folderProblem.isEmpty() && !waitForOutputFolder)
        return folderProblem;
    // Only the first file name (index 0, plus ".zst" when compressed) is tested, and only when the
    // folder itself is usable.
    if (force && !fileBase.isEmpty() && folderProblem.isEmpty()) {
        // --force replaces a file, never a FIFO, device or folder: no retry mends that either.
        const QString first = numberedFileName(fileBase, parseDurationMinutes(durationText),
                                               parseDurationMinutes(partText), 0) +
                              (compressed ? QStringLiteral(".zst") : QString());
        const QString refusal = StagedOutput::refusal(first);
        if (!refusal.isEmpty())
            return tr("Cannot record into %1: %2").arg(first, refusal);
    }
    // The address check comes last; its text is the result, empty when the address is fine, and
    // connectAddress is handed over for it to fill.
    if (!ethernetAddress.isEmpty())
        return ipv4AddressProblem(ethernetAddress, &connectAddress);
    return {};
}

// Files count is a rounded-up division: a 150-minute plan in 60-minute parts gives 2 + 1 = 3.
// Without a duration, or with a part of 0 or less, it shows "No limit".
void RecordingPlan::print(QTextStream& out, const PlanScanner& scanner, qint64 measuredBytesPerScan) const
{
    const qint64 duration = parseDurationMinutes(durationText);
    const qint64 part = parseDurationMinutes(partText);
    const QString noLimit = tr("No limit");
    QString filesCount = noLimit;
    if (duration != 0 && part > 0)
        filesCount = QString::number(duration / part + (duration % part != 0 ? 1 : 0));
    // An unset window end prints as "None" rather than an empty time.
    auto timeText = [](const QTime& t) {
        return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : tr("None");
    };
    out << tr("Duration") << ":\t" << (duration != 0 ? durationText : noLimit) << "\n"
        << tr("Partition") << ":\t" << partText << "\n"
        << tr("Files count") << ":\t" << filesCount << "\n"
        << tr("Skip period") << ":\t" << groupText << "\n"
        << tr("Start time") << ":\t" << timeText(window.start) << "\n"
        << tr("Stop time") << ":\t" << timeText(window.stop) << Qt::endl;
    printSpace(out, scanner, measuredBytesPerScan, duration, part, parseDurationMinutes(groupText));
}

// Example: a 30-minute plan with 60-minute parts gives partSpan 30, so the part estimate covers 30
// minutes of scans. Without a duration, planBytes is -1 and only the part estimate is printed.
void RecordingPlan::printSpace(QTextStream& out, const PlanScanner& scanner, qint64 measuredBytesPerScan,
                               qint64 durationMinutes, qint64 partMinutes, qint64 groupMinutes) const
{
    // Until a minute has been measured, the scan's size follows from its steps and mode.
    const qint64 perScan =
        measuredBytesPerScan > 0
            ? measuredBytesPerScan
            : estimatedBytesPerScan(scanner.steps, scanner.captureMode, scanner.maxDistance);
    // A plan shorter than a part has one short part.
    const qint64 partSpan = durationMinutes > 0 ? std::min(partMinutes, durationMinutes) : partMinutes;
    const qint64 partBytes = expectedScans(partSpan, scanner.scanMsec, groupMinutes) * perScan;
    const qint64 planBytes =
        durationMinutes > 0 ? expectedScans(durationMinutes, scanner.scanMsec, groupMinutes) * perScan : -1;
    // A measured size is read from the disk and so already compressed; only the estimate from
    // steps and mode needs the " before compression" note.
    const QString uncompressed =
        compressed && measuredBytesPerScan <= 0 ? tr(" before compression") : QString();
    out << tr("Expected size") << ":\t"
        << (planBytes >= 0
                ? tr("%1 per part, %2 in all").arg(formatByteSize(partBytes), formatByteSize(planBytes))
                : tr("%1 per part, no limit in all").arg(formatByteSize(partBytes)))
        << uncompressed << "\n";
    const QString folder = outputFolder();
    const FreeSpace space = freeSpaceOf(folder);
    // Unknown free space is reported with its error, and no warning is given, because there is
    // nothing to compare against.
    if (!space.known) {
        out << tr("Free space") << ":\t" << tr("unknown in %1: %2").arg(folder, space.error) << Qt::endl;
        return;
    }
    out << tr("Free space") << ":\t" << tr("%1 in %2").arg(formatByteSize(space.bytes), folder) << Qt::endl;
    // Recording stops at the reserve, so only what lies above it can be filled.
    const qint64 usable = std::max<qint64>(0, space.bytes - minFreeBytes);
    // With --rotate only a part has to fit: older ones make room for it.
    const bool wholePlan = planBytes >= 0 && !rotate;
    // Without --rotate, a limited plan must fit as a whole; an unlimited plan or a rotating one
    // need only fit one part.
    const qint64 needed = wholePlan ? planBytes : partBytes;
    if (needed <= usable)
        return;
    const QString text =
        wholePlan
            ? tr("Warning: the plan needs about %1, more than the %2 free in %3 above the reserve of %4. "
                 "Recording starts anyway.")
            : tr("Warning: one part needs about %1, more than the %2 free in %3 above the reserve of %4. "
                 "Recording starts anyway.");
    out << text.arg(formatByteSize(needed), formatByteSize(usable), folder, formatByteSize(minFreeBytes))
        << Qt::endl;
}

// Works from the measured size per scan. Without a duration, a day of recording stands in for "the
// run" so the line still gives a sense of scale. A negative freeBytes means the free space is
// unknown: it is shown as "unknown" and no warning follows.
void RecordingPlan::printMeasured(QTextStream& out, qint64 bytesPerScan, int scanMsec, qint64 elapsedMinutes,
                                  qint64 freeBytes) const
{
    const qint64 duration = durationMinutes();
    const qint64 part = partMinutes();
    const qint64 group = groupMinutes();
    const qint64 partSpan = duration > 0 ? std::min(part, duration) : part;
    const qint64 partBytes = expectedScans(partSpan, scanMsec, group) * bytesPerScan;
    constexpr qint64 kDayMinutes = 24 * 60;
    const qint64 runBytes =
        expectedScans(duration > 0 ? duration : kDayMinutes, scanMsec, group) * bytesPerScan;
    const QString freeText = freeBytes >= 0 ? formatByteSize(freeBytes) : tr("unknown");
    out << "\n"
        << (duration > 0 ? tr("Measured: %1 bytes/scan, a part ≈ %2, the run ≈ %3, free %4")
                         : tr("Measured: %1 bytes/scan, a part ≈ %2, a day ≈ %3, free %4"))
               .arg(bytesPerScan)
               .arg(formatByteSize(partBytes), formatByteSize(runBytes), freeText)
        << Qt::endl;
    if (freeBytes < 0)
        return;
    const qint64 usable = std::max<qint64>(0, freeBytes - minFreeBytes);
    const QString folder = outputFolder();
    // With --rotate or no duration, only one part has to fit, so the remaining run is not
    // compared.
    if (rotate || duration <= 0) {
        if (partBytes > usable)
            out << tr("Warning: a part needs about %1, more than the %2 free in %3 above the reserve of %4.")
                       .arg(formatByteSize(partBytes), formatByteSize(usable), folder,
                            formatByteSize(minFreeBytes))
                << Qt::endl;
        return;
    }
    // Only what is left of the plan counts: a 120-minute plan measured after 1 minute needs 119
    // minutes of scans. An overrun elapsed time counts as 0.
    const qint64 restBytes =
        expectedScans(std::max<qint64>(0, duration - elapsedMinutes), scanMsec, group) * bytesPerScan;
    if (restBytes > usable)
        out << tr("Warning: the run will not fit: the rest of it needs about %1, more than the %2 free in %3 "
                  "above the reserve of %4.")
                   .arg(formatByteSize(restBytes), formatByteSize(usable), folder,
                        formatByteSize(minFreeBytes))
            << Qt::endl;
}

// Options given a value name ("IP address", "size" and so on) take a value; the rest are flags
// read with isSet.
PlanReader::PlanReader()
{
    m_parser.addVersionOption();
    m_parser.addHelpOption();
    m_parser.addOptions({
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

// Keeps the text for the caller to show and turns it into the Refused outcome in one step.
PlanReader::Outcome PlanReader::refuse(const QString& text)
{
    m_refusal = text;
    return Outcome::Refused;
}

// The plan is reset first, so nothing from an earlier read survives a refusal.
PlanReader::Outcome PlanReader::read(const QStringList& arguments, RecordingPlan* plan)
{
    *plan = RecordingPlan();
    m_refusal.clear();
    if (!m_parser.parse(arguments))
        return refuse(m_parser.errorText());
    if (!m_parser.positionalArguments().isEmpty())
        return refuse(tr("Unexpected argument: %1").arg(m_parser.positionalArguments().constFirst()));
    // Help, version and list return before any value is read or checked, so a bad --min-free does
    // not block --list.
    if (m_parser.isSet(QStringLiteral("help")))
        return Outcome::Help;
    if (m_parser.isSet(QStringLiteral("version")))
        return Outcome::Version;
    if (m_parser.isSet(QStringLiteral("list")))
        return Outcome::ListPorts;
    RecordingPlan& p = *plan;
    p.intensity = m_parser.isSet(QStringLiteral("intensity"));
    p.multiEcho = m_parser.isSet(QStringLiteral("multiecho"));
    p.force = m_parser.isSet(QStringLiteral("force"));
    p.handshake = m_parser.isSet(QStringLiteral("handshake"));
    p.compressed = m_parser.isSet(QStringLiteral("zstd"));
    p.debug = m_parser.isSet(QStringLiteral("debug"));
    p.ethernetAddress = m_parser.value(QStringLiteral("ethernet"));
    p.serialPort = m_parser.value(QStringLiteral("serial"));
    p.fileBase = m_parser.value(QStringLiteral("file"));
    p.durationText = m_parser.value(QStringLiteral("duration"));
    p.partText = m_parser.value(QStringLiteral("part"));
    p.groupText = m_parser.value(QStringLiteral("group"));
    p.rangeText = m_parser.value(QStringLiteral("range"));
    // A skip period turns on handshake mode whether or not -k was given.
    if (!p.groupText.isEmpty())
        p.handshake = true;
    p.timeText = m_parser.value(QStringLiteral("time"));
    // Parsed even when the text is empty; checkValues judges the result only when -t was given.
    p.window = TimeWindow::parse(p.timeText);
    if (m_parser.isSet(QStringLiteral("min-free"))) {
        const auto reserve = parseByteSize(m_parser.value(QStringLiteral("min-free")));
        if (!reserve)
            return refuse(
                tr("Invalid size for --min-free: %1").arg(m_parser.value(QStringLiteral("min-free"))));
        p.minFreeBytes = *reserve;
    }
    p.rotate = m_parser.isSet(QStringLiteral("rotate"));
    p.strictRetry = m_parser.isSet(QStringLiteral("strict-retry"));
    if (m_parser.isSet(QStringLiteral("part-size"))) {
        const QString text = m_parser.value(QStringLiteral("part-size"));
        const auto size = parseByteSize(text);
        // A size of 0 or less is refused as well as unreadable text, so any split by size has a
        // positive limit.
        if (!size || *size <= 0)
            return refuse(tr("Invalid size for --part-size: %1").arg(text));
        p.partSizeBytes = *size;
    }
    if (m_parser.isSet(QStringLiteral("retry-after"))) {
        const QString text = m_parser.value(QStringLiteral("retry-after"));
        bool ok = false;
        p.retryAfterSeconds = text.toInt(&ok);
        // "0", negative numbers and non-numbers are all refused: the pause after a fault is at
        // least one second.
        if (!ok || p.retryAfterSeconds < 1)
            return refuse(tr("Invalid number of seconds for --retry-after: %1").arg(text));
    }
    p.statusPath = m_parser.value(QStringLiteral("status"));
    // Given without a value, --status is refused rather than quietly writing no status file.
    if (m_parser.isSet(QStringLiteral("status")) && p.statusPath.isEmpty())
        return refuse(tr("No file name for --status."));
    // Value checks run last, after every field is filled, so checkValues sees the whole plan.
    const QString refusal = p.checkValues();
    if (!refusal.isEmpty())
        return refuse(refusal);
    // A plan without -e or -s is not an error: it comes back as NoDevice, which the help text
    // lists under exit status 0.
    return p.hasDevice() ? Outcome::Plan : Outcome::NoDevice;
}

QString PlanReader::helpText() const
{
    // Adds the table of exit statuses after Qt's generated option list.
    return m_parser.helpText() + QLatin1Char('\n') +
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

void PlanReader::showVersion()
{
    // QCommandLineParser::showVersion prints the version and ends the process, so this call does
    // not return.
    m_parser.showVersion();
}
