/*
 * Drives a SonarLink against a scripted head and checks its side channels end to end: a
 * pseudo-terminal posing as the orientation sensor's COM port, the recording file, and the UDP
 * datagrams. Each test builds the link through start() from the fixture's objects, and only after
 * the environment and settings it depends on are in place, because the ports are opened during the
 * connect. PseudoTerminal writes on its master side what the link reads from the slave path, which
 * VELQUIN_COM7 maps to COM 7. The failure cases check that the reasons are kept and that records
 * keep arriving.
 */
#include "link/header_decoder.h"
#include "link_test_support.h"
#include "runtime/live/sonar_link.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave side stands in for the orientation sensor's port.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    QString slavePath;
    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            slavePath = QString::fromLocal8Bit(name);
            // Raw mode keeps the terminal line discipline from echoing or translating the CR LF,
            // so the bytes written on the master reach the reader unchanged.
            termios raw{};
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
        }
    }
    ~PseudoTerminal()
    {
        // Either descriptor stays -1 when openpty failed, so only opened ones are closed.
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    bool write(const QByteArray& bytes) const
    {
        // A short write counts as failure, so the whole sentence must be queued in one call.
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
};

struct SideChannelTest : ::testing::Test {
    LinkFixtureObjects objects;
    ScriptedHead head{distinctRecord};
    std::unique_ptr<SonarLink> link;

    // Set before any link exists. The environment is process-wide, so TearDown removes it again.
    void SetUp() override { qputenv("VELQUIN_HEAD_PORT", QByteArray::number(head.port())); }
    void TearDown() override
    {
        // The link goes first, while the objects and environment it was built with still exist.
        // VELQUIN_COM7 is removed so that a later test does not open the path of a closed
        // pseudo-terminal.
        link.reset();
        qunsetenv("VELQUIN_HEAD_PORT");
        qunsetenv("VELQUIN_COM7");
    }
    // The full connect's result: false when the enabled orientation port did not open.
    bool start()
    {
        link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours,
                                           objects.outputs, objects.hold);
        return link->fullConnect();
    }
};

float floatAt(const QByteArray& bytes, int offset)
{
    float value = 0;
    // memcpy reads a float at any offset, aligned or not, without breaking aliasing rules.
    std::memcpy(&value, bytes.constData() + offset, 4); // little-endian on this machine and in the file
    return value;
}

} // namespace

TEST_F(SideChannelTest, OrientationSentenceReachesValuesRollCorrectionAndRecording)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    // This must come before start(), because the orientation port is opened during the connect and
    // COM 7 resolves to this path through the override.
    qputenv("VELQUIN_COM7", pty.slavePath.toLocal8Bit());
    objects.settings.enablePrdInput = 1;
    objects.settings.prdComPort = 7;
    objects.settings.prdComPortBaud = 38400;
    objects.settings.rollCorrection = 1;
    objects.settings.useExtPrd = 1;
    start();
    ASSERT_TRUE(link->orientation().isOpen());

    // The poll every 100 records picks the sentence up.
    ASSERT_TRUE(pty.write("noise$GPXXX+12.3xxxxx-045.6xxxxx+0012.34xx\r\n"));
    // depthValid turning true shows that a sentence was parsed; the wait allows up to 5000 ms.
    ASSERT_TRUE(waitUntil([&] { return link->orientation().values().depthValid; }, 5000));
    const ExternalOrientationValues v = link->orientation().values();
    // The leading noise does not disturb the parse: pitch, roll and depth come out as 12.3, -45.6
    // and 12.34.
    EXPECT_DOUBLE_EQ(12.3, v.pitch);
    EXPECT_DOUBLE_EQ(-45.6, v.roll);
    EXPECT_DOUBLE_EQ(12.34, v.depth);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prd.vqk"));
    ASSERT_TRUE(objects.outputs.startRecording(path));
    // Counting from here means at least five records arrive after the recording has started.
    const long long start = link->recordsReceived();
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= start + 5; }, 3000));
    link->toggleHold();
    spin(100);
    objects.outputs.stopRecording();
    // Waiting for the data thread to go idle lets any write in flight finish before the file is
    // read.
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // At least one whole 512-byte record must be on disk.
    ASSERT_GE(bytes.size(), 512);
    // The first record's flag bits and the floats at offsets 101, 105 and 109 must carry the
    // externally read values.
    EXPECT_EQ(1, bytes[34] & 1);
    EXPECT_EQ(7, bytes[100] & 7);
    EXPECT_FLOAT_EQ(12.3f, floatAt(bytes, 101));
    EXPECT_FLOAT_EQ(-45.6f, floatAt(bytes, 105));
    EXPECT_FLOAT_EQ(12.34f, floatAt(bytes, 109));

    // The external roll turns the head angle.
    const ShotState shot = link->dataThread().lastShot();
    // (the angle sense comes from the settings)
    EXPECT_NEAR(headAngleForPosition(shot.headPosition, objects.settings.sonarUpDown, 0) - 45.6,
                shot.headAngle, 1e-6);
}

TEST_F(SideChannelTest, MissingOrientationDeviceLeavesThePortClosed)
{
    // The override names a path that cannot exist, so the device path is non-empty and the open
    // fails with OpenFailed rather than NoDevice.
    qputenv("VELQUIN_COM7", "/dev/does-not-exist-velquin");
    objects.settings.enablePrdInput = 1;
    objects.settings.prdComPort = 7;
    // A failed orientation open makes the connect report false, yet the link keeps running.
    EXPECT_FALSE(start());
    EXPECT_FALSE(link->orientation().isOpen());
    EXPECT_EQ(CommPortFailure::OpenFailed, link->orientation().failure());
    // 150 records cover at least one orientation poll, and pitch must stay invalid without a port.
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 150; }, 5000));
    EXPECT_FALSE(link->orientation().values().pitchValid);
}

TEST_F(SideChannelTest, SonarComPortChangeOpensThePortOrKeepsWhyNot)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    // The link is built without fullConnect, so only the sonar port change below opens anything.
    link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours,
                                       objects.outputs, objects.hold);

    qputenv("VELQUIN_COM7", pty.slavePath.toLocal8Bit());
    // The second argument ends up in settings.rts, as the check below shows.
    EXPECT_TRUE(link->changeSonarComPort(7, 1));
    EXPECT_TRUE(link->sonarSerialOpen());
    EXPECT_EQ(CommPortFailure::None, link->sonarPortFailure());
    EXPECT_EQ(LinkState::Connected, link->linkState());
    // Opening the sonar port leaves the orientation input unsuspended.
    EXPECT_FALSE(link->orientation().suspended());
    EXPECT_EQ(1, objects.settings.rts);

    qputenv("VELQUIN_COM7", "/dev/does-not-exist-velquin");
    // The same COM number now maps to a missing device. The failure and the system's reason are
    // kept, and the link drops to Closed.
    EXPECT_FALSE(link->changeSonarComPort(7, 0));
    EXPECT_EQ(CommPortFailure::OpenFailed, link->sonarPortFailure());
    EXPECT_FALSE(link->sonarPortError().isEmpty());
    EXPECT_FALSE(link->sonarSerialOpen());
    EXPECT_EQ(LinkState::Closed, link->linkState());

    // A port that opens but refuses its settings; the stand-in reaches both ports.
    link->setCommPortOpener([](int, int) {
        CommPortResult result;
        result.failure = CommPortFailure::SettingsRefused;
        result.reason = QStringLiteral("refused");
        return result;
    });
    EXPECT_FALSE(link->changeSonarComPort(7, 0));
    EXPECT_EQ(CommPortFailure::SettingsRefused, link->sonarPortFailure());
    EXPECT_EQ(QStringLiteral("refused"), link->sonarPortError());
    objects.settings.enablePrdInput = 1;
    EXPECT_FALSE(link->reopenOrientationPort());
    EXPECT_EQ(CommPortFailure::SettingsRefused, link->orientation().failure());
    // Disabled, there is nothing to open and nothing failed.
    objects.settings.enablePrdInput = 0;
    // With enablePrdInput off, reopen reports success even though the opener still refuses.
    EXPECT_TRUE(link->reopenOrientationPort());
}

TEST_F(SideChannelTest, RecordingThatCannotStartIsReportedAndTheLinkRunsOn)
{
    start();
    int started = 0, stopped = 0;
    QObject::connect(&objects.outputs, &SurveyOutputs::recordingStarted, [&] { ++started; });
    QObject::connect(&objects.outputs, &SurveyOutputs::recordingStopped, [&] { ++stopped; });
    // The folder does not exist, so the file cannot be created and recordError() carries the
    // reason.
    EXPECT_FALSE(objects.outputs.startRecording(QStringLiteral("/nonexistent-velquin-dir/x.vqk")));
    EXPECT_FALSE(objects.outputs.recording());
    EXPECT_FALSE(objects.outputs.recordError().isEmpty());
    // A start that failed announces nothing: there was no recording to start or stop.
    EXPECT_EQ(0, started);
    EXPECT_EQ(0, stopped);
    const long long before = link->recordsReceived();
    // Records keep arriving after the failed start.
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= before + 20; }, 3000));

    QTemporaryDir dir;
    ASSERT_TRUE(objects.outputs.startRecording(dir.filePath(QStringLiteral("x.vqk"))));
    objects.outputs.stopRecording();
    objects.outputs.stopRecording(); // nothing open any more: no second announcement
    // One start and one stop in total: the failed attempt added neither.
    EXPECT_EQ(1, started);
    EXPECT_EQ(1, stopped);
}

TEST_F(SideChannelTest, DatagramsArriveInTheExactFormats)
{
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which then becomes the link's UDP destination.
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    objects.settings.outputUdpPort = receiver.localPort();
    objects.settings.enableUdpOutputXyz = 1;
    objects.settings.enableUdpOutputPrd = 1;
    start();
    ASSERT_TRUE(objects.outputs.udpOpen());
    EXPECT_NE(0, objects.outputs.udpLocalPort());

    std::vector<QByteArray> datagrams;
    ASSERT_TRUE(waitUntil(
        [&] {
            // All queued datagrams are drained on each check, so none are left behind between
            // checks.
            while (receiver.hasPendingDatagrams())
                datagrams.push_back(receiver.receiveDatagram().data());
            return datagrams.size() >= 20;
        },
        5000));
    // A label is a two-digit day, a three-letter upper-case month and a four-digit year, then a
    // time with milliseconds. Each number has an optional minus and exactly three decimals.
    const QString label = QStringLiteral("\\d\\d-[A-Z]{3}-\\d{4},\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
    const QString number = QStringLiteral(",-?\\d+\\.\\d{3}");
    // Anchors and the trailing CR LF make these exact matches. XYZ datagrams carry three numbers
    // and range-and-bearing datagrams five, so no datagram can match both.
    const QRegularExpression xyz(QStringLiteral("^") + label + number.repeated(3) + QStringLiteral("\r\n$"));
    const QRegularExpression prd(QStringLiteral("^") + label + number.repeated(5) + QStringLiteral("\r\n$"));
    int xyzCount = 0, prdCount = 0;
    for (const QByteArray& d : datagrams) {
        const QString text = QString::fromLatin1(d);
        xyzCount += xyz.match(text).hasMatch();
        prdCount += prd.match(text).hasMatch();
    }
    // Every datagram must be one of the two kinds. On failure, the first datagram is printed.
    EXPECT_EQ(int(datagrams.size()), xyzCount + prdCount) << datagrams.front().constData();
    // sendShot sends one of each per shot, so 20 or more datagrams hold about ten of each. A floor
    // of 9 leaves room for a pair split at the start or end of the wait.
    EXPECT_GE(xyzCount, 9);
    EXPECT_GE(prdCount, 9);
}

TEST_F(SideChannelTest, UnreachableOrUnusableUdpDestinationDoesNotStopTheLink)
{
    const struct {
        const char* address;
        int port;
    } cases[] = {{"127.0.0.1", 9}, {"not-an-address", 4040}, {"127.0.0.1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        objects.settings.outputUdpAddress = QLatin1String(c.address);
        objects.settings.outputUdpPort = c.port;
        objects.settings.enableUdpOutputXyz = 1;
        objects.settings.enableUdpOutputPrd = 1;
        // Resetting first destroys the previous link before the next is built; otherwise both
        // would exist together during the assignment in start().
        link.reset();
        start();
        const long long before = link->recordsReceived();
        // For every destination, the link must keep receiving at least 100 more records.
        ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= before + 100; }, 5000));
    }
}

int main(int argc, char** argv)
{
    // The application object exists for the whole run, ahead of any socket or serial port the
    // tests create.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
