#pragma once

#include <QString>
#include <QStringList>

// What qlf-convert did: its exit code (-1 when it crashed or ran past the time limit) and what it printed.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs qlf-convert with args, at most timeoutMs; under a file size limit (bytes, 0 for none)
// that stands in for a full disk.
ToolRun runQlfConvert(const QStringList& args, int timeoutMs, qint64 fileSizeLimit = 0);
