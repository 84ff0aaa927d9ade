#pragma once

#include <map>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a command-line tool did: its exit code (-1 when it crashed or ran past the time limit)
// and what it printed.
struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program with args to its end, at most timeoutMs; ini, when given, is its settings file.
ProcessResult runTool(const QString& program, const QStringList& args, const QString& ini, int timeoutMs);

// The head simulator the tool tests write their survey files with.
QString simulatorProgram();

// A run on a fresh tmpfs in a private mount namespace, where setup (a shell script run in the
// folder first) may make FIFOs, devices and links: the program's result and what the folder held
// afterwards, by name: "type|size|md5" (md5 "-" unless a regular file). skipped, with the reason
// in why, where the namespace or the setup cannot be made here.
struct TmpfsRun {
    ProcessResult result;
    bool skipped = false;
    QString why;
    std::map<std::string, std::string> entries;
};
TmpfsRun runOnPrivateTmpfs(const QString& setup, const QString& program, const QStringList& args,
                           const QString& ini, int timeoutMs);
