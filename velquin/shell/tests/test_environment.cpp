#include "test_environment.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>

#include <cstdlib>

QString prepareTestEnvironment()
{
    static QTemporaryDir dir;
    const QByteArray root = dir.path().toLocal8Bit();
    qputenv("VELQUIN_INI", root + "/Velquin.INI");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("HOME", root);
    // A port nobody listens on: the link keeps retrying without a head.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
    QFile ini(dir.path() + QStringLiteral("/Velquin.INI"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\nDiagnostics Visible=1\n");
    return dir.path();
}

QString writeSurveyFile(const QString& folder, int records)
{
    const QString path = folder + QStringLiteral("/survey%1.vqk").arg(records);
    if (QFile::exists(path))
        return path;
    QProcess sim;
    sim.start(QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"),
              {QStringLiteral("--write-vqk"), path, QStringLiteral("--records"), QString::number(records)});
    if (!sim.waitForFinished(30000))
        sim.kill();
    return path;
}
