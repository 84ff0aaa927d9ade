#pragma once

#include "scanlog/scratch_file.h"
#include "scanlog/xls_workbook.h"
#include "zsd/sensor_data_array.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The workbook layout of a recording: an "Info" sheet of header items and one sheet per echo
// with two columns (distance, intensity) per scan. The scans wait in a scratch file beside the
// workbook until it is saved, so memory stays small for any number of steps.
class XlsScanBook {
public:
    static constexpr int kEchoCount = 3;
    // Column 0 holds the step index, so 127 scans fill the 255 columns that remain.
    static constexpr int kScansPerSheet = 127;
    // Further scans go to further sets of echo sheets, up to this many sets.
    static constexpr int kMaxSheetSets = 10;
    static constexpr int kMaxScans = kScansPerSheet * kMaxSheetSets;

    // Starts over; the workbook will be saved as fileName or beside it.
    void create(const QString& fileName);
    void addTextItem(const char* tag, const QByteArray& latin1);
    void addIntegerItem(const char* tag, int value);
    void addRealItem(const char* tag, double value);

    enum class ScanResult { Written, WorkbookFull, TooManySteps };
    // Scan k (from 0) of the file. A scan that cannot go to the scratch file counts as written;
    // save then fails with the reason.
    ScanResult writeScan(int k, const zsd::SensorDataArray& distances,
                         const zsd::SensorDataArray& intensities);

    bool save(const QString& fileName, QString* error);

private:
    class EchoSheet;
    XlsCell nextInfoRow(const char* tag);

    // Where scan k's values are: per echo, a (distance, intensity) pair per step.
    struct ScanColumns {
        qint64 offset = -1; // -1: not written
        int steps = 0;
    };
    XlsWorkbook m_info;
    std::vector<ScanColumns> m_scans;
    int m_sheetSets = 1;
    QString m_fileName;
    ScratchFile m_scratch;
    QString m_scratchError;
};
