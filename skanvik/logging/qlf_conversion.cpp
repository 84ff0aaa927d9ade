/*
 * Converts a .qlf scan log into .csv, .xls or .xy output by reading it with QlfReader and
 * replaying it into an RztLogHandler. The checks run in a fixed order: output suffix, input opens,
 * output is not the input, header parses, output is created. Any of these failing returns a result
 * that carries only a message. The header items are written before any scan, then scans stream one
 * at a time until the reader stops or a write fails. The result counts the scans the writer
 * accepted, and what was written before an error stays in the output.
 */
#include "logging/qlf_conversion.h"

#include "logging/qlf_reader.h"
#include "logging/rzt_log_handler.h"

#include <QFile>
#include <QFileInfo>

ConversionResult convertScanLog(const QString& inputFile, const QString& outputFile)
{
    ConversionResult result;
    // The suffix decides the format and is compared in lower case, so "Out.CSV" passes as csv.
    const QString suffix = QFileInfo(outputFile).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xls")
        && suffix != QLatin1String("xy")) {
        result.message = QStringLiteral("Unknown output format \"%1\": the output name must end "
                                        "in .csv, .xls or .xy.")
                             .arg(suffix.isEmpty() ? outputFile : QStringLiteral(".") + suffix);
        return result;
    }
    QFile input(inputFile);
    if (!input.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("Cannot open %1: %2").arg(inputFile, input.errorString());
        return result;
    }
    const QFileInfo in(inputFile);
    const QFileInfo out(outputFile);
    // The output must exist before canonicalFilePath can match the input, so a new output name
    // never trips this check.
    if (out.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
        result.message = QStringLiteral("The output %1 is the input file.").arg(outputFile);
        return result;
    }

    QlfReader reader(&input);
    if (!reader.readHeader()) {
        result.message = QStringLiteral("%1: %2").arg(inputFile, reader.errorString());
        return result;
    }
    const QlfHeader& header = reader.header();

    RztLogHandler log;
    if (!log.create(outputFile)) {
        result.message = QStringLiteral("Cannot create %1: %2").arg(outputFile, log.lastError());
        return result;
    }
    // Same sequence as the recorder's header.
    log.setCaptureMode(header.captureMode);
    log.writeSensorParameters(header.parameter);
    log.writeCaptureMode(header.captureMode);
    log.writeScanMsec(header.scanMsec);
    log.writeStartStep(header.startStep);
    log.writeEndStep(header.endStep);
    log.writeSerialNumber(header.serialNumber);

    QlfScan scan;
    QString failure;
    while (reader.readScan(&scan)) {
        // A negative result from writeScan means the write failed. The millisecond timestamp is
        // narrowed to qint32 for the writer.
        if (log.writeScan(scan.distances, scan.intensities, static_cast<qint32>(scan.timestamp)) < 0) {
            failure = QStringLiteral("Stopped at the scan ending on line %1 of %2: %3")
                          .arg(reader.lineNumber())
                          .arg(inputFile, log.lastError());
            break;
        }
        ++result.scans;
    }
    // A reader error is used only when no write failed first, so the message names the first
    // cause.
    if (failure.isEmpty() && reader.hasError())
        failure = QStringLiteral("%1: %2").arg(inputFile, reader.errorString());
    // close runs on every path past create. Its error is reported only when nothing failed
    // earlier.
    if (!log.close() && failure.isEmpty())
        failure = log.lastError();
    if (!failure.isEmpty()) {
        result.message = QStringLiteral("%1\n%2 scans written to %3 before the error.")
                             .arg(failure)
                             .arg(result.scans)
                             .arg(outputFile);
        return result;
    }
    result.ok = true;
    return result;
}
