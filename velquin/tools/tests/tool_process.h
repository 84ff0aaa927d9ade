#pragma once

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
