/*
 * Sets up the process environment shared by the shell tests and runs the head simulator program.
 * runShellTests parses the GoogleTest flags. Unless the tests are only listed, it then points
 * settings, home and head port at one temporary folder before building the offscreen QApplication,
 * so those variables are in place first. HeadSimulator starts sonar-head-sim on an ephemeral port
 * and learns the port from its output, and writeSurveyFile runs the same program to write data
 * files.
 */
#include "test_environment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

QString prepareTestEnvironment()
{
    // Static, so the folder and the files in it last until the program ends.
    static QTemporaryDir dir;
    const QByteArray root = dir.path().toLocal8Bit();
    qputenv("VELQUIN_INI", root + "/Velquin.INI");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("HOME", root);
    // A port nobody listens on: the link keeps retrying without a head.
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which is read back and then released.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
    QFile ini(dir.path() + QStringLiteral("/Velquin.INI"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(
            "[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\nDiagnostics Visible=1\n");
    return dir.path();
}

QString writeSurveyFile(const QString& folder, int records, const QStringList& options, const QString& name)
{
    const QString path =
        folder + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("survey%1.vqk").arg(records) : name);
    // An existing file is reused, so tests asking for the same name share one run of the
    // simulator.
    if (QFile::exists(path))
        return path;
    QProcess sim;
    sim.start(QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"),
              QStringList{QStringLiteral("--write-vqk"), path, QStringLiteral("--records"),
                          QString::number(records)} +
                  options);
    // The path is returned even when the simulator fails or is killed after 30 s.
    if (!sim.waitForFinished(30000))
        sim.kill();
    return path;
}

HeadSimulator::~HeadSimulator()
{
    stop();
}

void HeadSimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the simulator to end first, and kills it only if it hasn't ended after 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool HeadSimulator::start(const QStringList& options)
{
    m_process.start(QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"),
                    QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--port"), QStringLiteral("0")} +
                        options);
    if (!m_process.waitForStarted(5000))
        return false;
    // The simulator binds port 0 and prints the port it got. Its stdout is read for up to 5 s,
    // until that line appears or the process ends.
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = listening.match(QString::fromLatin1(output));
        if (m.hasMatch()) {
            m_port = static_cast<quint16>(m.captured(1).toUInt());
            // A printed port of 0 counts as a failure.
            return m_port != 0;
        }
    }
    return false;
}

int runShellTests(int argc, char** argv, QString* folder)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests returns before any environment or QApplication is made.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    *folder = prepareTestEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
