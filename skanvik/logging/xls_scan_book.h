#pragma once

#include "logging/xls_workbook.h"
#include "zsd/sensor_data_array.h"

#include <QByteArray>
#include <QString>

// The workbook layout of a recording: an "Info" sheet of header items and one sheet per echo
// with two columns (distance, intensity) per scan.
class XlsScanBook {
public:
    static constexpr int echoCount = 3;
    // Column 0 holds the step index, so 127 scans fill the 255 columns that remain.
    static constexpr int scansPerSheet = 127;
    // Further scans go to further sets of echo sheets, up to this many sets.
    static constexpr int maxSheetSets = 10;
    static constexpr int maxScans = scansPerSheet * maxSheetSets;

    void create();
    void addTextItem(const char* tag, const QByteArray& latin1);
    void addIntegerItem(const char* tag, int value);
    void addRealItem(const char* tag, double value);

    enum class ScanResult { Written, WorkbookFull, TooManySteps };
    // Scan k (from 0) of the file.
    ScanResult writeScan(int k, const zsd::SensorDataArray& distances,
                         const zsd::SensorDataArray& intensities);

    bool save(const QString& fileName, QString* error);
    const XlsWorkbook& workbook() const { return book_; }

private:
    XlsCell nextInfoRow(const char* tag);
    XlsSheet* echoSheet(int set, int echo);

    XlsWorkbook book_;
};
