/*
 * Starts the built qlf-convert tool as a child process and collects its exit code and both output
 * streams. runQlfConvert can wrap the tool in prlimit to cap the size of files it writes.
 * runOnPrivateTmpfs passes a setup script and a program to a shell script that runs them in a
 * fresh folder; the script writes a listing of that folder, which is parsed into entries. Both
 * helpers kill the child after timeoutMs, and exitCode then stays -1.
 */
#include "qlf_convert_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

ToolRun runQlfConvert(const QStringList& args, int timeoutMs, qint64 fileSizeLimit)
{
    QProcess p;
    const QString tool = QStringLiteral(TEST_BIN_DIR "/qlf-convert");
    // prlimit --fsize makes writes past the limit fail, as they would on a full disk.
    if (fileSizeLimit > 0)
        p.start(QStringLiteral("prlimit"),
                QStringList{QStringLiteral("--fsize=%1").arg(fileSizeLimit), tool} + args);
    else
        p.start(tool, args);
    ToolRun run;
    // On timeout the child is killed and reaped. run keeps its defaults: exit code -1 and empty
    // output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A crash is reported as -1, the same as a timeout.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

QString qlfConvertProgram()
{
    return QStringLiteral(TEST_BIN_DIR "/qlf-convert");
}

TmpfsRun runOnPrivateTmpfs(const QString& setup, const QString& program, const QStringList& args,
                           int timeoutMs)
{
    TmpfsRun result;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("disk"));
    const QString listing = dir.filePath(QStringLiteral("listing"));
    if (!dir.isValid() || !QDir().mkpath(folder)) {
        result.skipped = true;
        result.why = QStringLiteral("no temporary folder");
        return result;
    }
    QProcess p;
    p.start(QStringLiteral(TEST_SOURCE_DIR "/../../../cmake/on-private-tmpfs.sh"),
            QStringList{folder, listing, setup, program} + args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    result.run.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Exit codes 99 and 98 from the script mean the environment could not be prepared. The run is
    // marked skipped instead of failed.
    if (result.run.exitCode == 99 || result.run.exitCode == 98) {
        result.skipped = true;
        result.why =
            result.run.exitCode == 99
                ? QStringLiteral("no private mount namespace with a tmpfs can be made here (needs root)")
                : QStringLiteral("the nodes cannot be made here: ") + result.run.err;
        return result;
    }
    QFile file(listing);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const int bar = line.indexOf('|'); bar > 0)
                result.entries[line.left(bar).toStdString()] = line.mid(bar + 1).toStdString();
    return result;
}
