#pragma once

#include <QString>

struct ConversionResult {
    bool ok = false;
    int scans = 0;   // scans written to the output
    QString message; // what went wrong, for the user
};

// Reads a .qlf scan log and writes it through the log writer as .csv, .xls or .xy, chosen by
// the output's suffix. On damage the scans before it are kept in the output.
ConversionResult convertScanLog(const QString& inputFile, const QString& outputFile);
