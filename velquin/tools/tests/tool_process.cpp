/*
 * Shared child-process helpers for the tool tests. runTool sets VELQUIN_INI when an ini path is
 * given, waits up to timeoutMs, and reports -1 after killing a child that overran or on a crash.
 * simulatorProgram gives the built simulator's path from TEST_BIN_DIR.
 */
#include "tool_process.h"

#include <QProcess>
#include <QProcessEnvironment>

ProcessResult runTool(const QString& program, const QStringList& args, const QString& ini, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ini.isEmpty())
        env.insert(QStringLiteral("VELQUIN_INI"), ini);
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString simulatorProgram()
{
    return QStringLiteral(TEST_BIN_DIR "/sonar-head-sim");
}
