/*
 * Converts a scan log into whatever output the caller's ScanSink writes. convertScans opens the
 * input (plain or zstd), refuses an output that is the input and reads the header. It then stages
 * a temporary output and feeds the sink every scan the reader yields, until the input ends or the
 * sink is full or fails. The sink's calls run in a fixed order (begin once, add per scan,
 * inputEnded, finish), and only after finish succeeds does the staged file replace the output. The
 * reader's skipped scans, damaged stretches and stop reason become the user's messages here, and
 * LogWriterSink is the sink convertScanLog uses for .csv, .xls and .xy.
 */
#include "scanlog/qlf_conversion.h"

#include "scanlog/file_identity.h"
#include "scanlog/qlf_format.h"
#include "scanlog/qlf_input.h"
#include "scanlog/qlf_reader.h"
#include "scanlog/rzt_log_handler.h"
#include "scanlog/staged_output.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The log writer's CSV, XLS and XY outputs.
class LogWriterSink : public ScanSink {
public:
    // Creates the log at the staged path and writes the header values the reader parsed. A create
    // failure hands back the handler's own error text, which convertScans rewrites so it names the
    // output, not the temporary path.
    bool begin(const QlfHeader& header, const QString& path, QString* error) override
    {
        if (!m_log.create(path)) {
            *error = m_log.lastError();
            return false;
        }
        // Same sequence as the recorder's header; these outputs cannot fail in it.
        m_log.setCaptureMode(header.captureMode);
        m_log.writeSensorParameters(header.parameter);
        m_log.writeCaptureMode(header.captureMode);
        m_log.writeScanMsec(header.scanMsec);
        m_log.writeStartStep(header.startStep);
        m_log.writeEndStep(header.endStep);
        m_log.writeSerialNumber(header.serialNumber);
        return true;
    }

    Added add(const QlfScan& scan, QString* error) override
    {
        // A negative result of writeScan counts as a refusal. The timestamp fits qint32 because
        // the reader refuses any [timestamp] value outside the 32-bit range.
        if (m_log.writeScan(scan.distances, scan.intensities, static_cast<qint32>(scan.timestamp)) >= 0)
            return Added::Yes;
        *error = m_log.lastError();
        // Only the workbook refuses a scan without a write: it is full.
        return m_log.fileName().endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? Added::Full
                                                                                     : Added::Failed;
    }

    // A failed close makes convertScans return before committing, so the staged file never takes
    // the output's place.
    bool finish(QString* error) override
    {
        if (m_log.close())
            return true;
        *error = m_log.lastError();
        return false;
    }

private:
    // One handler per sink, so a LogWriterSink serves a single conversion: begin creates its file
    // and finish closes it.
    RztLogHandler m_log;
};

// "line 32" or "lines 32, 40 and 48", and how many more were skipped than listed.
QString skippedScans(const QString& inputFile, const QlfReader& reader)
{
    QStringList lines;
    for (int line : reader.skippedLines())
        lines << QString::number(line);
    QString where = lines.size() == 1 ? QStringLiteral("line ") + lines.front()
                                      : QStringLiteral("lines ") +
                                            lines.mid(0, lines.size() - 1).join(QStringLiteral(", ")) +
                                            QStringLiteral(" and ") + lines.back();
    const int unlisted = reader.skippedScans() - static_cast<int>(lines.size());
    if (unlisted > 0)
        where += QStringLiteral(" and %1 more").arg(unlisted);
    // The step count comes from the header range: startStep 0 and endStep 1080 report 1081 steps,
    // the range every data line was checked against.
    const QlfHeader& h = reader.header();
    return QStringLiteral("%1: %2: %3 damaged %4 skipped: longer than the header's %5 steps "
                          "(steps %6..%7, at most %8 echoes each) allow.")
        .arg(inputFile, where)
        .arg(reader.skippedScans())
        .arg(reader.skippedScans() == 1 ? QStringLiteral("scan") : QStringLiteral("scans"))
        .arg(h.endStep - h.startStep + 1)
        .arg(h.startStep)
        .arg(h.endStep)
        .arg(qlf::kMaxEchoes);
}

} // namespace

// Each listed Damage becomes one line, and resumedAt 0 means no later [timestamp] was found to
// read on from. The reader lists a bounded number of stretches, so the rest become a single count:
// 7 stretches with 5 listed add "2 more damaged stretches".
QStringList damagedStretches(const QString& inputFile, const QlfReader& reader)
{
    QStringList lines;
    for (const QlfReader::Damage& damage : reader.damages())
        lines << (damage.resumedAt > 0
                      ? QStringLiteral("%1: line %2: %3; read on from the next scan at line %4.")
                            .arg(inputFile)
                            .arg(damage.line)
                            .arg(damage.what)
                            .arg(damage.resumedAt)
                      : QStringLiteral("%1: line %2: %3; no scan follows it.")
                            .arg(inputFile)
                            .arg(damage.line)
                            .arg(damage.what));
    const int unlisted = reader.damagedStretches() - static_cast<int>(reader.damages().size());
    if (unlisted > 0)
        lines << QStringLiteral("%1: %2 more damaged stretches.").arg(inputFile).arg(unlisted);
    return lines;
}

ConversionResult convertScans(const QString& inputFile, const QString& outputFile, ScanSink& sink)
{
    ConversionResult result;
    QlfInput input;
    if (!input.open(inputFile)) {
        result.message = QStringLiteral("Cannot open %1: %2").arg(inputFile, input.errorString());
        return result;
    }
    // Comparing identities rather than names catches an output that reaches the input by another
    // path, and the refusal comes before anything is staged.
    if (isSameFile(inputFile, outputFile)) {
        result.message = QStringLiteral("The output %1 is the input file.").arg(outputFile);
        return result;
    }

    QlfReader reader(input.device());
    const bool headerRead = reader.readHeader();
    if (!headerRead) {
        // A header that breaks off where compressed data was cut is reported as a cut. Any other
        // failure carries the reader's "line N: ..." text.
        result.message = input.endedAtCut()
                             ? QStringLiteral("%1 was cut short before its header ended.").arg(inputFile)
                             : QStringLiteral("%1: %2").arg(inputFile, reader.errorString());
        return result;
    }

    // From here on every failure returns through nothingWritten, which sets scans to 0 and returns
    // without commit, so outputFile keeps its old contents.
    StagedOutput staged(outputFile);
    QString outputError;
    // The temporary name shows nowhere: messages name the output.
    const auto named = [&](const QString& text) { return QString(text).replace(staged.path(), outputFile); };
    const auto nothingWritten = [&](const QString& why) {
        result.message = QStringLiteral("%1\nNothing was written to %2.").arg(why, outputFile);
        result.scans = 0;
        return result;
    };
    if (!staged.create())
        return nothingWritten(QStringLiteral("Cannot create %1: %2").arg(outputFile, staged.errorString()));
    if (!sink.begin(reader.header(), staged.path(), &outputError))
        return nothingWritten(QStringLiteral("Cannot create %1: %2").arg(outputFile, named(outputError)));

    QlfScan scan;
    QString stop;
    // Only scans the sink accepted are counted. A Full scan is not counted, and breaking out keeps
    // the scans already added in the output.
    while (reader.readScan(&scan)) {
        const ScanSink::Added added = sink.add(scan, &outputError);
        if (added == ScanSink::Added::Failed)
            return nothingWritten(named(outputError));
        if (added == ScanSink::Added::Full) {
            stop = QStringLiteral("Stopped at the scan ending on line %1 of %2: %3")
                       .arg(reader.lineNumber())
                       .arg(inputFile, named(outputError));
            break;
        }
        ++result.scans;
    }
    // A cut counts only when the loop ran to the input's end rather than stopping. The sink also
    // hears of an unfinished recording when the reader met the end inside a block, such as after a
    // [scan] tag with no data line.
    const bool cut = stop.isEmpty() && input.endedAtCut();
    sink.inputEnded(cut || (stop.isEmpty() && reader.endedInsideBlock()));
    // When the input was cut, the reader's end-of-file error is the cut itself, so it becomes the
    // note instead of damage.
    if (stop.isEmpty() && !cut && reader.hasError())
        stop = QStringLiteral("%1: %2").arg(inputFile, reader.errorString());
    if (!sink.finish(&outputError))
        return nothingWritten(named(outputError));
    // Committing follows finish, so only a finished file replaces the output.
    if (!staged.commit())
        return nothingWritten(QStringLiteral("Cannot replace %1: %2").arg(outputFile, staged.errorString()));
    if (cut)
        result.note = QStringLiteral("%1 was cut short (the recording did not end cleanly): "
                                     "every complete scan before the cut was converted.")
                          .arg(inputFile);
    // Skipped scans are damage as well, though the scans after them were converted.
    QStringList damage;
    if (reader.skippedScans() > 0)
        damage << skippedScans(inputFile, reader);
    damage << damagedStretches(inputFile, reader);
    if (!stop.isEmpty())
        damage << stop;
    // Any damage leaves ok false even though the scans are kept. With 12 scans and a stop, the
    // last line reads "12 scans written to out.csv before the error."
    if (!damage.isEmpty()) {
        result.message =
            QStringLiteral("%1\n%2 scans written to %3%4.")
                .arg(damage.join(QLatin1Char('\n')))
                .arg(result.scans)
                .arg(outputFile, stop.isEmpty() ? QString() : QStringLiteral(" before the error"));
        return result;
    }
    result.ok = true;
    return result;
}

ConversionResult convertScanLog(const QString& inputFile, const QString& outputFile)
{
    // The suffix is compared in lower case, so "scan.XLS" is accepted. A name without a suffix is
    // shown whole in the message, while "scan.txt" shows as ".txt".
    const QString suffix = QFileInfo(outputFile).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xls") && suffix != QLatin1String("xy")) {
        ConversionResult result;
        result.message = QStringLiteral("Unknown output format \"%1\": the output name must end "
                                        "in .csv, .xls or .xy.")
                             .arg(suffix.isEmpty() ? outputFile : QStringLiteral(".") + suffix);
        return result;
    }
    LogWriterSink sink;
    return convertScans(inputFile, outputFile, sink);
}
