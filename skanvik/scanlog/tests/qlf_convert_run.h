#pragma once

#include <map>
#include <string>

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

// qlf-convert run on a fresh tmpfs in a private mount namespace, where setup (a shell script
// run in the folder first) may make FIFOs, devices and links; args name files in that folder.
// entries: what the folder held afterwards, by name, "type|size|md5" (md5 "-" unless a regular
// file). skipped, with the reason in why, where the namespace or the setup cannot be made here.
struct TmpfsRun {
    ToolRun run;
    bool skipped = false;
    QString why;
    std::map<std::string, std::string> entries;
};
TmpfsRun runOnPrivateTmpfs(const QString& setup, const QString& program, const QStringList& args,
                           int timeoutMs);
QString qlfConvertProgram();
