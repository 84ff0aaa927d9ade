#pragma once

#include <QString>

class QTextStream;

// What one run of the converter is asked to do.
struct ConvertRequest {
    QString input;     // sonar data file
    QString output;    // XYZ file; empty = the input name with "xyz" for its last three characters
    QString imagePath; // PNG of the sonar image after the last record; empty = none
    QString iniPath;   // settings file
};

// Plays the file once from start to end through the same decoding, painting and
// profile point output the program uses, writing one XYZ line per painted record.
// Messages go to err, the summary to out. Returns the process exit code: 0 on
// success, 1 when the file is missing, unreadable, of the wrong type or empty, or an
// output cannot be written.
int convertSonarFile(const ConvertRequest& request, QTextStream& out, QTextStream& err);
