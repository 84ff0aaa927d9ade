#pragma once

#include <QString>
#include <QStringList>

struct QlfHeader;
struct QlfScan;

struct ConversionResult {
    bool ok = false;
    int scans = 0;     // scans in the output
    qint64 missed = 0; // scans that never arrived (the overview: the recorder's count where known)
    QString message;   // what went wrong, for the user
    QString note;      // said also on success: the input was cut short
};

// Where the scans of a conversion go. Each call writes into `path`, a temporary file that
// takes the output's place only when the conversion keeps it.
class ScanSink {
public:
    enum class Added {
        Yes,
        Full,   // not taken, but the output holds every scan before it and can be kept
        Failed, // the output is unusable
    };
    virtual ~ScanSink() = default;
    virtual bool begin(const QlfHeader& header, const QString& path, QString* error) = 0;
    virtual Added add(const QlfScan& scan, QString* error) = 0;
    // Before finish: the input ended where the recording was cut off, not at a scan's end or
    // a compressed frame's end.
    virtual void inputEnded(bool cutShort) { (void)cutShort; }
    virtual bool finish(QString* error) = 0;
};

// Reads a scan log (.qlf, or .qlf.zst) into the sink and puts the result in outputFile's place.
// An output that is the input (by identity, not by name) is refused. Damage in the input keeps
// the scans before it (ok stays false); a scan longer than the header allows is skipped and the
// scans after it are kept (ok stays false too); an input cut short keeps every complete scan,
// is ok and says so in note. A failure of the output leaves any old outputFile untouched.
ConversionResult convertScans(const QString& inputFile, const QString& outputFile, ScanSink& sink);

class QlfReader;
// One line for each damaged stretch the reader passed over ("FILE: line 12: …; read on from the
// next scan at line 16.").
QStringList damagedStretches(const QString& inputFile, const QlfReader& reader);

// The spreadsheet and point outputs, chosen by the output's suffix (.csv, .xls, .xy).
ConversionResult convertScanLog(const QString& inputFile, const QString& outputFile);
