// The Velquin program itself, run as a process: termination signals end it promptly in states
// where a message box is open, and a file size limit stops a recording instead of the program.
#include "file_size_limit.h"
#include "test_environment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

class VelquinProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("ok.ini"));
        QFile file(m_ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[System Settings]\nIP Address=127.0.0.1\nOutput UDP Address=127.0.0.1\n");
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(2000);
        }
    }
    void start(quint16 headPort, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELQUIN_INI"), m_ini);
        env.insert(QStringLiteral("VELQUIN_HEAD_PORT"), QString::number(headPort));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // The shell's prompts are logged at info level: the test sees a message box open.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velquin.shell.info=true"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(TEST_BIN_DIR "/Velquin"), arguments);
        ASSERT_TRUE(m_program.waitForStarted(5000));
    }
    bool waitForOutput(const QByteArray& text, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.contains(text) && timer.elapsed() < ms) {
            m_program.waitForReadyRead(50);
            m_output += m_program.readAll();
        }
        return m_output.contains(text);
    }
    // SIGTERM; true when the program ended by itself, with exit code 0, within the time.
    bool terminatesWithin(int ms)
    {
        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        if (!m_program.waitForFinished(ms))
            return false;
        return m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    }
    bool terminatesWithin2s() { return terminatesWithin(2000); }
    bool settingsSaved()
    {
        QFile saved(m_ini);
        // The program writes every key on the way out, not just the three given.
        return saved.open(QIODevice::ReadOnly) && saved.readAll().contains("Gain=");
    }
    static quint16 unusedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QTemporaryDir m_dir;
    QString m_ini;
    QProcess m_program;
    QByteArray m_output;
};

TEST_F(VelquinProcess, TerminationWhileAStartUpMessageBoxIsOpenEndsTheProgram)
{
    start(unusedPort(), {QStringLiteral("/no/such/folder/rec")});
    ASSERT_TRUE(waitForOutput("message: Failed to open document.", 10000)) << m_output.toStdString();
    EXPECT_TRUE(terminatesWithin2s()) << m_output.toStdString();
    EXPECT_TRUE(settingsSaved());
}

TEST_F(VelquinProcess, FileSizeLimitStopsTheRecordingAtAWholeRecordAndTheProgramRuns)
{
    HeadSimulator head;
    ASSERT_TRUE(head.start());
    const QString record = m_dir.filePath(QStringLiteral("run.vqk"));
    {
        // Inherited by the program: twenty records and part of the next fit.
        ScopedFileSizeLimit limit(20 * 512 + 100);
        start(head.port(), {m_dir.filePath(QStringLiteral("run"))});
    }
    ASSERT_TRUE(waitForOutput("message: Can't write to", 15000)) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains("File too large"));
    EXPECT_EQ(m_program.state(), QProcess::Running);
    EXPECT_EQ(QFile(record).size(), 20 * 512);
    EXPECT_TRUE(terminatesWithin2s()) << m_output.toStdString();
}

// A head that sends records unasked, far faster than they can be painted, while the
// "Can't write" box of the recording it filled is open: the program must still end at once.
TEST_F(VelquinProcess, TerminationWithAFloodingHeadAndAMessageBoxOpenEndsTheProgram)
{
    HeadSimulator head;
    ASSERT_TRUE(head.start({QStringLiteral("--flood"), QStringLiteral("200000")}));
    {
        ScopedFileSizeLimit limit(200 * 512);
        start(head.port(), {m_dir.filePath(QStringLiteral("flood"))});
    }
    ASSERT_TRUE(waitForOutput("message: Can't write to", 15000)) << m_output.toStdString();
    // Let the backlog build up behind the box; the program stays up meanwhile.
    EXPECT_FALSE(m_program.waitForFinished(4000));
    QElapsedTimer timer;
    timer.start();
    // Generous for a loaded machine: the program ends within a second on its own.
    EXPECT_TRUE(terminatesWithin(5000)) << m_output.toStdString();
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(settingsSaved());
}

} // namespace
