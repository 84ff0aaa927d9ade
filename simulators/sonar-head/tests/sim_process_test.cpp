// Runs the real simulator binary: port announcement, replies over TCP, fault options,
// survey files and a clean stop on SIGTERM.

#include "document/orientation_sentence.h"
#include "document/vqk_reader.h"
#include "link/return_record.h"
#include "link/switch_command.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kSim = QStringLiteral(TEST_BIN_DIR "/sonar-head-sim");

class Simulator {
public:
    explicit Simulator(QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("0");
        m_process.start(kSim, args);
        // If either wait fails, m_port stays 0. Only some output is awaited, so the announcement
        // must be the first line the simulator prints.
        if (!m_process.waitForStarted(5000) || !m_process.waitForReadyRead(5000))
            return;
        const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("listening on 127.0.0.1:")))
            m_port = static_cast<quint16>(line.section(QLatin1Char(':'), -1).toUInt());
    }
    ~Simulator()
    {
        // Kills only a process still running, so a test that already stopped the simulator with
        // SIGTERM and waited for it is left alone; the wait reaps the killed process before
        // QProcess is destroyed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Sends one command and collects what arrives within the time limit.
QByteArray exchange(QTcpSocket& socket, const QByteArray& command, int want, int timeoutMs = 2000)
{
    socket.write(command);
    socket.flush();
    QByteArray got;
    // Each wait gets the full timeout, so a slow trickle can take longer than timeoutMs in total;
    // a short timeout with an empty result is how the tests prove the head stayed silent.
    while (got.size() < want && socket.waitForReadyRead(timeoutMs))
        got += socket.readAll();
    return got;
}

TEST(SonarHeadSim, AnswersEachCommandWithOneRecord)
{
    Simulator sim({});
    ASSERT_NE(sim.port(), 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    SwitchCommand command;
    int previous = -1;
    // Five exchanges on one connection, with a stray 0x55 byte sent before the third command.
    for (int i = 0; i < 5; ++i) {
        // A stray byte before the command must not stop the head from answering.
        const QByteArray reply =
            exchange(socket, (i == 2 ? QByteArray("\x55", 1) : QByteArray()) + command.toByteArray(), 283);
        // 283 bytes is one whole reply record; anything else means a lost or split reply.
        ASSERT_EQ(reply.size(), 283) << i;
        const auto header =
            return_record::decodeHeader(reinterpret_cast<const std::uint8_t*>(reply.constData()), 283);
        ASSERT_TRUE(header);
        if (previous >= 0) {
            // The head moves three positions per answered command and wraps at 1200, e.g. 1198 is
            // followed by (1198 + 3) % 1200 = 1.
            EXPECT_EQ(header->headPosition, (previous + 3) % 1200);
        }
        previous = header->headPosition;
    }

    ::kill(static_cast<pid_t>(sim.process().processId()), SIGTERM);
    // The signal must end the process normally with exit code 0, not leave it to the destructor's
    // kill.
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
}

TEST(SonarHeadSim, OrientationPtyCarriesOneSentencePerAnsweredRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("orientation"));
    Simulator sim({QStringLiteral("--orientation-pty"), path, QStringLiteral("--distance-step"),
                   QStringLiteral("0.25"), QStringLiteral("--pitch"), QStringLiteral("-4.5")});
    ASSERT_NE(sim.port(), 0);
    // The orientation path is a symbolic link the simulator creates; the test checks this before
    // opening it.
    ASSERT_TRUE(QFileInfo(path).isSymLink());
    // Opened without becoming the controlling terminal and non-blocking, so a read with nothing
    // waiting returns instead of hanging the test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    // Each answered command should put exactly one sentence on the pty, so four commands give four
    // sentences.
    constexpr int kRecords = 4;
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(exchange(socket, SwitchCommand().toByteArray(), 283).size(), 283) << i;

    QByteArray got;
    pollfd ready{fd, POLLIN, 0};
    // Each poll waits up to 3 s; the loop ends once all four sentences' bytes are in, on a poll
    // timeout, or when read reports end or error.
    while (got.size() < kRecords * kOrientationSentenceLength && ::poll(&ready, 1, 3000) > 0) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<int>(n));
    }
    ::close(fd);
    // The exact total matters because the sentences are cut apart at fixed multiples of
    // kOrientationSentenceLength below.
    ASSERT_EQ(got.size(), kRecords * kOrientationSentenceLength) << got.toStdString();
    for (int i = 0; i < kRecords; ++i) {
        const auto r = parseOrientationSentence(
            got.mid(i * kOrientationSentenceLength, kOrientationSentenceLength), 0.0, 0.0);
        ASSERT_TRUE(r.has_value()) << i;
        EXPECT_NEAR(r->pitch, -4.5, 1e-9) << i;
        // Roll is not set by the options here, so −2.0 is the simulator's own default.
        EXPECT_NEAR(r->roll, -2.0, 1e-9) << i;
        // Distance starts at 1 m and grows by the 0.25 m step per record: 1.0, 1.25, 1.5 and 1.75
        // for records 0 to 3.
        EXPECT_NEAR(r->depth, 1.0 + 0.25 * i, 1e-9) << i;
    }

    ::kill(static_cast<pid_t>(sim.process().processId()), SIGTERM);
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo(path).isSymLink()); // the link goes with the simulator
}

TEST(SonarHeadSim, FaultOptionsShapeTheStream)
{
    const QByteArray command = SwitchCommand().toByteArray();
    {
        // After two replies the simulator closes the connection.
        Simulator sim({QStringLiteral("--drop-after"), QStringLiteral("2")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        EXPECT_EQ(exchange(socket, command, 283).size(), 283);
        EXPECT_EQ(exchange(socket, command, 283).size(), 283);
        // Waits for the close only if it has not already been seen, then requires the socket to be
        // unconnected either way.
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForDisconnected(3000);
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    }
    {
        // One reply, then no more; the 400 ms timeout of the second exchange is enough to see
        // nothing arrive.
        Simulator sim({QStringLiteral("--silence-after"), QStringLiteral("1"), QStringLiteral("--delay-ms"),
                       QStringLiteral("50")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        EXPECT_EQ(exchange(socket, command, 283).size(), 283);
        EXPECT_EQ(exchange(socket, command, 283, 400).size(), 0);
    }
    {
        // No reply at all, yet the connection must stay open rather than be closed.
        Simulator sim({QStringLiteral("--never-answer")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        EXPECT_EQ(exchange(socket, command, 283, 400).size(), 0);
        EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    }
    {
        // With these options the second reply is cut short and the third is preceded by garbage
        // bytes.
        Simulator sim({QStringLiteral("--short-record-every"), QStringLiteral("2"),
                       QStringLiteral("--garbage-every"), QStringLiteral("3")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        EXPECT_EQ(exchange(socket, command, 283).size(), 283);
        // The short reply is 141 bytes and never reaches 283, so a 400 ms timeout keeps the wait
        // brief.
        EXPECT_EQ(exchange(socket, command, 283, 400).size(), 141);
        const QByteArray third = exchange(socket, command, 283 + 19);
        EXPECT_EQ(third.size(), 283 + 19);
        // The full record follows the 19 garbage bytes, so its "YAQ" start sits at offset 19.
        EXPECT_EQ(third.mid(19, 3), QByteArray("YAQ"));
    }
    {
        Simulator sim({QStringLiteral("--false-marker-every"), QStringLiteral("2")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        EXPECT_EQ(exchange(socket, command, 283).size(), 283);
        // Here the stray bytes come before the second reply: 9 of them, then the whole 283-byte
        // record.
        const QByteArray second = exchange(socket, command, 283 + 9);
        ASSERT_EQ(second.size(), 283 + 9);
        EXPECT_EQ(second.mid(2, 3), QByteArray("YAQ")); // a marker in the stray bytes
        EXPECT_EQ(second.mid(9, 3), QByteArray("YAQ")); // and the reply behind them
    }
    {
        // Paced like a head unless told otherwise: 20 ms of stepping plus 5 ms a metre of range.
        Simulator sim({});
        // The bounds are lower limits only: five records at 25 ms each for code 10 (125 ms) and at
        // 50 ms each for code 60 (250 ms).
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        for (const int code : {10, 60}) {
            SwitchCommand paced;
            // Both range codes are timed on the same connection, one after the other.
            paced.setRangeCode(static_cast<std::uint8_t>(code));
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(exchange(socket, paced.toByteArray(), 283).size(), 283);
            EXPECT_GE(timer.elapsed(), code == 10 ? 5 * 25 : 5 * 50) << code;
        }
    }
    {
        // The fields a head chooses: count, end byte and the header bytes nothing reads.
        Simulator sim({QStringLiteral("--count"), QStringLiteral("251"), QStringLiteral("--end-byte"),
                       QStringLiteral("0x0D")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        const QByteArray reply = exchange(socket, command, 283);
        ASSERT_EQ(reply.size(), 283);
        EXPECT_EQ(reply.mid(10, 2), QByteArray("\x7B\x01", 2)); // 251 = 1 x 128 + 123
        // The end byte is the last of the 283 bytes.
        EXPECT_EQ(reply.at(282), '\x0D');
        // Bytes 3 and 31 must be filled in, not left zero.
        EXPECT_NE(reply.at(3), '\0');
        EXPECT_NE(reply.at(31), '\0');
    }
    {
        // One command, then whole records unasked: far more than one in half a second.
        Simulator sim({QStringLiteral("--flood"), QStringLiteral("2000")});
        ASSERT_NE(sim.port(), 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(3000));
        // A single command is sent; the 3 s wait collects at least 100 unasked records.
        const QByteArray flood = exchange(socket, command, 100 * 283, 3000);
        ASSERT_GE(flood.size(), 100 * 283);
        // Every 283-byte slot must start with "YAQ", which shows the flood sends whole records
        // back to back with nothing between them.
        for (int at = 0; at + 283 <= 100 * 283; at += 283)
            EXPECT_EQ(flood.mid(at, 3), QByteArray("YAQ")) << at;
    }
}

TEST(SonarHeadSim, LiveDentFollowsTheDistanceOfEachRecord)
{
    // Records 1 m apart along the run from 1 m: only the second lies in the dented stretch. The
    // head starts at the crown and turns less than a degree per record.
    Simulator sim({QStringLiteral("--noise"), QStringLiteral("0"), QStringLiteral("--debris"),
                   QStringLiteral("0"), QStringLiteral("--offset-x"), QStringLiteral("0"),
                   QStringLiteral("--offset-y"), QStringLiteral("0"), QStringLiteral("--distance-step"),
                   QStringLiteral("1"), QStringLiteral("--dent"), QStringLiteral("0.1"), QStringLiteral("12"),
                   QStringLiteral("60"), QStringLiteral("--dent-along"), QStringLiteral("1.5"),
                   QStringLiteral("2.5")});
    // With offsets, noise and debris at zero, only the dent changes the wall range.
    ASSERT_NE(sim.port(), 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    std::vector<double> walls;
    for (int i = 0; i < 3; ++i) {
        const QByteArray reply = exchange(socket, SwitchCommand().toByteArray(), 283);
        ASSERT_EQ(reply.size(), 283) << i;
        const auto header =
            return_record::decodeHeader(reinterpret_cast<const std::uint8_t*>(reply.constData()), 283);
        ASSERT_TRUE(header);
        // The header's profile range is a count, turned into metres by the library's scale factor.
        walls.push_back(header->profileRange * return_record::kProfileMetresPerCount);
    }
    // Records lie at 1, 2 and 3 m, so only the record at 2 m falls in the 1.5–2.5 m dent and sees
    // the wall 0.1 m closer.
    EXPECT_NEAR(walls[0] - walls[1], 0.1, 0.002);
    // The third record at 3 m is past the dent and must match the first.
    EXPECT_NEAR(walls[2] - walls[0], 0.0, 0.001);
}

// Only a nonzero exit is required here, not a particular code.
TEST(SonarHeadSim, RefusesANonLoopbackBind)
{
    QProcess process;
    process.start(kSim, {QStringLiteral("--bind"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                         QStringLiteral("0")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_NE(process.exitCode(), 0);
}

TEST(SonarHeadSim, RefusedValuesNameTheirOptionAndVersionAnswers)
{
    struct Case {
        QStringList args;
        const char* named; // in the message
    };
    // Each bad value must give exit code 2 and a message on stderr that names both the value and
    // its option.
    const Case cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("70000")}, "bad value '70000' for --port"},
        {{QStringLiteral("--records"), QStringLiteral("-3")}, "bad value '-3' for --records"},
        {{QStringLiteral("--diameter"), QStringLiteral("wide")}, "bad value 'wide' for --diameter"},
        {{QStringLiteral("--noise"), QStringLiteral("-0.1")}, "bad value '-0.1' for --noise"},
        {{QStringLiteral("--range-code"), QStringLiteral("256")}, "bad value '256' for --range-code"},
        {{QStringLiteral("--count"), QStringLiteral("32768")}, "bad value '32768' for --count"},
        {{QStringLiteral("--end-byte"), QStringLiteral("0x100")}, "bad value '0x100' for --end-byte"},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.start(kSim, c.args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2) << c.named;
        EXPECT_TRUE(process.readAllStandardError().contains(c.named)) << c.named;
    }

    QProcess version;
    version.start(kSim, {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(5000));
    EXPECT_EQ(version.exitCode(), 0);
    // The version text goes to standard output, unlike the refusals above.
    EXPECT_TRUE(version.readAllStandardOutput().startsWith("sonar-head-sim "));
}

TEST(SonarHeadSim, WritesASurveyFileOfWholeRecords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("survey.vqk"));
    QProcess process;
    process.start(kSim, {QStringLiteral("--write-vqk"), path, QStringLiteral("--records"),
                         QStringLiteral("7"), QStringLiteral("--with-orientation")});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each record takes 512 bytes in the file, so seven records make 3584 bytes.
    EXPECT_EQ(file.size(), 7 * 512);
    VqkReader reader(&file);
    QStringList times;
    for (int i = 0; i < 7; ++i) {
        const VqkReader::Result r = reader.next();
        ASSERT_EQ(r.status, VqkReader::Status::Record) << i;
        EXPECT_TRUE(return_record::decodeHeader(r.record.header.data(), r.record.header.size()).has_value());
        EXPECT_EQ(r.record.rangeCode, 10);
        EXPECT_EQ(r.record.sonarUpDown, 1);         // an aft head, as the program assumes by default
        EXPECT_EQ(r.record.trainAngleShown, 360.0); // train 60 is shown as 360, not 0
        EXPECT_TRUE(r.record.orientation.depthValid);
        // Distance again starts at 1 m, here with a 0.01 m step per record.
        EXPECT_NEAR(r.record.orientation.depth, 1.0 + 0.01 * i, 1e-6);
        times << r.record.time + QLatin1Char('.') + r.record.milliseconds;
    }
    EXPECT_EQ(times.first(), QStringLiteral("10:00:00.000"));
    // Records are 40 ms apart, so the seventh is 6 × 40 = 240 ms after the first.
    EXPECT_EQ(times.last(), QStringLiteral("10:00:00.240"));
    // After exactly seven records the reader must be at the end, with nothing left over.
    EXPECT_TRUE(reader.atEnd());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
