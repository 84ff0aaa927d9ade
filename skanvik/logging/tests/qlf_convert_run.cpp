/*
 * Runs the built qlf-convert tool as a child process for tests, optionally through prlimit with a
 * file size cap, and collects its exit code and printed output.
 */
#include "qlf_convert_run.h"

#include <QProcess>

ToolRun runQlfConvert(const QStringList& args, int timeoutMs, qint64 fileSizeLimit)
{
    QProcess p;
    const QString tool = QStringLiteral(TEST_BIN_DIR "/qlf-convert");
    if (fileSizeLimit > 0)
        p.start(QStringLiteral("prlimit"),
                QStringList{QStringLiteral("--fsize=%1").arg(fileSizeLimit), tool} + args);
    else
        p.start(tool, args);
    ToolRun run;
    // On timeout the process is killed and reaped, and the default ToolRun is returned: exit code
    // -1 and empty output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A crash also gives -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}
