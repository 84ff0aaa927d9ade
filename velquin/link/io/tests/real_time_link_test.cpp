/*
 * Drives a SonarLink against a simulator process or a scripted local head. The tests check
 * decoding, byte-exact recording, the command cycle, Hold, address changes, joining of split
 * records, no-data detection, reconnection and connect retries. Each test points the link at its
 * head through VELQUIN_HEAD_PORT and waits on the link's counters with waitUntil. Before
 * comparing, most tests stop the flow with Hold and wait for the data thread to go idle. Recorded
 * files are checked as back-to-back 512-byte records.
 */
#include "link/io/sonar_link.h"
#include "link_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fixture builds the link only once a test knows its head's port.
struct LinkTest : ::testing::Test {
    LinkFixtureObjects objects;
    std::unique_ptr<SonarLink> link;

    void connectTo(quint16 port)
    {
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
        link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours);
        link->fullConnect();
    }
    void TearDown() override
    {
        // The link is destroyed before the port variable is removed.
        link.reset();
        qunsetenv("VELQUIN_HEAD_PORT");
    }
    // The shot counter of the data thread's last shot serves as the count of painted records.
    long long painted() { return link->dataThread().lastShot().shotCounter; }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable file yields an empty array, which then fails the size checks.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(LinkTest, SimulatorStreamIsDecodedAndRecordedWithoutLoss)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    connectTo(sim.port());
    ASSERT_TRUE(waitUntil([&] { return link->linkState() == LinkState::Connected; }, 3000));
    ASSERT_TRUE(link->startRecording(dir.filePath(QStringLiteral("run.vqk"))));
    // Records that arrived before recording started are subtracted so the file size can be
    // predicted.
    const long long beforeRecording = link->recordsReceived();
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 300; }, 10000));
    // Hold stops the command cycle so the received count settles before recording stops.
    link->toggleHold();
    spin(100);  // a reply already on its way still arrives and is recorded
    link->stopRecording();
    const long long received = link->recordsReceived();
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

    // Every record is painted unless a slower shot made the hand-over replace it (a loaded
    // machine); the recording never misses one.
    EXPECT_EQ(received, painted() + link->dataThread().statistics().dropped);
    const QByteArray file = readAll(dir.filePath(QStringLiteral("run.vqk")));
    const long long recorded = received - beforeRecording;
    // One 512-byte record per recorded reply: 310 records make a file of 158720 bytes.
    ASSERT_EQ(recorded * 512, file.size());
    for (long long i = 0; i < recorded; ++i) {
        const char* r = file.constData() + i * 512;
        // Each record starts with "VQK" and holds the head's reply header at offset 228, which
        // starts with "YAQ".
        ASSERT_EQ(0, std::memcmp(r, "VQK", 3)) << i;
        ASSERT_EQ(0, std::memcmp(r + 228, "YAQ", 3)) << i;
    }
    EXPECT_FALSE(link->noData());
}

TEST_F(LinkTest, RecordsAreByteExactAndCommandsCarryReverseOnceAndSendDelay)
{
    ScriptedHead head(distinctRecord);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exact.vqk"));
    // The final loop expects every command after a reply to leave at least 5 ms after it.
    objects.settings.sendDelay = 5000;
    connectTo(head.port());
    ASSERT_TRUE(link->startRecording(path));
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 5; }, 3000));
    // Reverse is requested after five replies, so it must show in exactly one later command.
    link->requestReverse();
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 20; }, 3000));
    link->toggleHold();
    spin(100);
    link->stopRecording();
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

    const QByteArray file = readAll(path);
    const long long n = link->recordsReceived();
    // Every reply the head sent was counted as received, and the file holds one record per reply.
    ASSERT_EQ(qsizetype(head.replies().size()), n);
    ASSERT_EQ(n * 512, file.size());
    for (long long i = 0; i < n; ++i) {
        const QByteArray sent = head.replies()[size_t(i)];
        // The 32 header bytes of each reply land at offsets 228..259 of its record and the next
        // 250 bytes at 260..509.
        EXPECT_EQ(sent.left(32), file.mid(int(i * 512 + 228), 32)) << i;
        EXPECT_EQ(sent.mid(32, 250), file.mid(int(i * 512 + 260), 250)) << i;
    }
    EXPECT_EQ(n, painted() + link->dataThread().statistics().dropped);

    // The reverse bit travels in exactly one command.
    int reversed = 0;
    for (const auto& c : head.commands())
        reversed += (std::uint8_t(c.bytes[5]) & 0x40) ? 1 : 0;
    EXPECT_EQ(1, reversed);
    // After it was sent, no control flag is left set in the command.
    EXPECT_EQ(0, objects.command.controlFlags());
    // Every command after a reply left only after the 5 ms busy wait.
    for (size_t i = 1; i < head.commands().size(); ++i)
        EXPECT_GE(head.commands()[i].sinceReplyNs, 5'000'000) << i;
}

TEST_F(LinkTest, HoldStopsCommandsAndReleaseReconnects)
{
    ScriptedHead head(distinctRecord);
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 10; }, 3000));
    link->toggleHold();
    spin(50);
    // Commands are counted once Hold has settled; none may follow during the next 1.5 s.
    const size_t commandsAtHold = head.commands().size();
    spin(1500);  // longer than a watchdog period
    EXPECT_EQ(commandsAtHold, head.commands().size());
    EXPECT_TRUE(link->held());
    link->toggleHold();
    // Releasing Hold restarts the cycle: more than ten further commands must reach the head.
    ASSERT_TRUE(waitUntil([&] { return head.commands().size() > commandsAtHold + 10; }, 3000));
}

TEST_F(LinkTest, NewIpAddressReplacesTheConnectionAtOnceButNotDuringPlayback)
{
    ScriptedHead first(distinctRecord);
    // The second head listens on another loopback address at the same port, so only the address
    // tells the two heads apart.
    ScriptedHead second(distinctRecord, QHostAddress(QStringLiteral("127.0.0.2")), first.port());
    ASSERT_TRUE(second.listening());
    connectTo(first.port());
    ASSERT_TRUE(waitUntil([&] { return first.replies().size() >= 5; }, 3000));
    link->setIpAddress(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return second.replies().size() >= 5; }, 900));  // well inside a watchdog period
    const size_t firstDone = first.commands().size();
    spin(200);
    // The first head gets no further commands after the switch.
    EXPECT_EQ(firstDone, first.commands().size());

    // In playback an address change and a Hold release leave the link alone.
    link->disconnectLink();
    // The link is closed before playback starts, so neither head should hear from it again.
    link->setPlayback(true);
    spin(100);  // a command already in the kernel still reaches the head
    const size_t secondDone = second.commands().size();
    link->setIpAddress(QStringLiteral("127.0.0.1"));
    // The two toggles are a Hold and its release; in playback the release must not reconnect.
    link->toggleHold();
    link->toggleHold();
    spin(1200);
    EXPECT_EQ(secondDone, second.commands().size());
    EXPECT_EQ(firstDone, first.commands().size());
    EXPECT_EQ(LinkState::Closed, link->linkState());
}

TEST_F(LinkTest, RecordSplitAcrossSegmentsIsJoinedButAShortRecordIsDropped)
{
    ScriptedHead head(distinctRecord);
    // Each reply is sent in two parts: the first 100 bytes, then the rest after 10 ms.
    head.splitAt = 100;
    head.splitDelayMs = 10;  // well inside the grace for a record's tail
    connectTo(head.port());
    bool sawNoData = false;
    QObject::connect(link.get(), &SonarLink::noDataChanged, [&](bool on) { sawNoData |= on; });
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 10; }, 3000));
    EXPECT_FALSE(sawNoData);
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
    // The header text of the last decoded shot shows that joined records still decode.
    EXPECT_EQ(QByteArray("YAQ"), QByteArray(link->dataThread().lastShot().headerText.data(), 3));

    // 282 bytes: no command follows, the no-data flag shows, the watchdog re-sends.
    head.splitAt = 0;
    head.truncateTo = 282;
    ASSERT_TRUE(waitUntil([&] { return link->noData(); }, 1000));
    const long long records = link->recordsReceived();
    const size_t commands = head.commands().size();
    // For 300 ms after the short reply neither a command nor a record follows; the watchdog's
    // re-send must then arrive within 1.5 s.
    spin(300);
    EXPECT_EQ(commands, head.commands().size());
    EXPECT_EQ(records, link->recordsReceived());
    ASSERT_TRUE(waitUntil([&] { return head.commands().size() > commands; }, 1500));
}

TEST_F(LinkTest, SilentHeadShowsNoDataAndGetsTheCommandEverySecond)
{
    SimulatorProcess sim;
    // The simulator goes silent after five records.
    ASSERT_TRUE(sim.start({QStringLiteral("--silence-after"), QStringLiteral("5")}));
    connectTo(sim.port());
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() == 5; }, 3000));
    const long long commandsAtSilence = link->commandsSent();
    ASSERT_TRUE(waitUntil([&] { return link->noData(); }, 2500));
    // At least two more commands within 3.5 s show the link keeps re-sending while nothing
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return link->commandsSent() >= commandsAtSilence + 2; }, 3500));
    EXPECT_EQ(5, link->recordsReceived());
    // Silence alone does not close the connection.
    EXPECT_EQ(LinkState::Connected, link->linkState());
}

TEST_F(LinkTest, DroppedConnectionReconnectsAndShotsResume)
{
    SimulatorProcess sim;
    // The simulator drops the connection after 20 records.
    ASSERT_TRUE(sim.start({QStringLiteral("--drop-after"), QStringLiteral("20")}));
    connectTo(sim.port());
    bool sawClosed = false;
    QObject::connect(link.get(), &SonarLink::linkStateChanged, [&](LinkState s) {
        if (s == LinkState::Closed)
            sawClosed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sawClosed; }, 3000));
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    ASSERT_TRUE(waitUntil([&] { return link->linkState() == LinkState::Connected; }, 2500));
    // The link must be connected again within 2 s of the observed close.
    EXPECT_LT(sinceDrop.elapsed(), 2000);
    // More than 25 records shows that shots resumed past the 20 sent before the drop.
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() > 25; }, 3000));
}

TEST_F(LinkTest, ShortRecordsAndGarbageAreDroppedThenTheStreamRecovers)
{
    // The same checks run for two simulator faults, each injected with the value 6.
    const struct { const char* option; } cases[] = {{"--short-record-every"}, {"--garbage-every"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SimulatorProcess sim;
        ASSERT_TRUE(sim.start({QLatin1String(c.option), QStringLiteral("6")}));
        // The previous case's link is destroyed before a new one connects to this case's
        // simulator.
        link.reset();
        connectTo(sim.port());
        bool sawNoData = false;
        QObject::connect(link.get(), &SonarLink::noDataChanged, [&](bool on) { sawNoData |= on; });
        ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 20; }, 8000));
        link->toggleHold();
        spin(100);
        ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
        EXPECT_TRUE(sawNoData);
        if (QByteArray(c.option) == "--garbage-every") {
            // A read that started inside stray bytes carries a rejected marker.
            EXPECT_LT(painted(), link->recordsReceived());
        }
        // Later records are decoded again.
        EXPECT_GE(painted(), 15);
        // The last shot's header text shows that decoding resumed after the faults.
        EXPECT_EQ(QByteArray("YAQ"), QByteArray(link->dataThread().lastShot().headerText.data(), 3));
    }
}

TEST_F(LinkTest, UnreachableHeadIsRetriedWithoutBlocking)
{
    quint16 freePort = 0;
    {
        // Listening on port 0 gets a free port from the system; the server closes at the end of
        // the block, leaving a port with no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    connectTo(freePort);
    int connecting = 0;
    QObject::connect(link.get(), &SonarLink::linkStateChanged, [&](LinkState s) {
        connecting += s == LinkState::Connecting;
    });
    QElapsedTimer timer;
    timer.start();
    spin(2600);
    // 2.6 s leaves room for at least two retries at one per watchdog second.
    EXPECT_GE(connecting, 2);  // one retry per watchdog second
    EXPECT_NE(LinkState::Connected, link->linkState());
    EXPECT_EQ(0, link->recordsReceived());
}

int main(int argc, char** argv)
{
    // A QCoreApplication is created before any test runs, since the link's Qt objects need one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
