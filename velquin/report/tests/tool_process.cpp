/*
 * Test helpers that run a command-line tool as a child process and collect its exit code and both
 * output streams. runTool hands the child the current environment, adds VELQUIN_INI when a
 * settings file is given, and kills a child that overruns its limit. runOnPrivateTmpfs runs a
 * helper script through runTool, passing it a fresh disk folder, a listing path, the setup script
 * and the program with its arguments. It turns exit codes 99 and 98 into a skipped run, and
 * otherwise reads the listing into entries.
 */
#include "tool_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

ProcessResult runTool(const QString& program, const QStringList& args, const QString& ini, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ini.isEmpty())
        env.insert(QStringLiteral("VELQUIN_INI"), ini);
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    // On timeout the child is killed and given up to 5 s to be reaped, and the default result is
    // returned: exit code -1 with empty output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash counts as -1 whatever exitCode() would report.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString simulatorProgram()
{
    return QStringLiteral(TEST_BIN_DIR "/sonar-head-sim");
}

TmpfsRun runOnPrivateTmpfs(const QString& setup, const QString& program, const QStringList& args,
                           const QString& ini, int timeoutMs)
{
    TmpfsRun run;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    const QString listing = dir.filePath(QStringLiteral("listing"));
    // Both paths lie inside dir, which removes itself with its contents when the function returns.
    if (!dir.isValid() || !QDir().mkpath(folder)) {
        run.skipped = true;
        run.why = QStringLiteral("no temporary folder");
        return run;
    }
    run.result = runTool(QStringLiteral(PRIVATE_TMPFS_SCRIPT),
                         QStringList{folder, listing, setup, program} + args, ini, timeoutMs);
    if (run.result.exitCode == 99 || run.result.exitCode == 98) {
        run.skipped = true;
        run.why =
            run.result.exitCode == 99
                ? QStringLiteral("no private mount namespace with a tmpfs can be made here (needs root)")
                : QStringLiteral("the nodes cannot be made here: ") + QString::fromLocal8Bit(run.result.err);
        return run;
    }
    QFile file(listing);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const int bar = line.indexOf('|'); bar > 0)
                run.entries[line.left(bar).toStdString()] = line.mid(bar + 1).toStdString();
    return run;
}
