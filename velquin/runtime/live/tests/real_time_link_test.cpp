#include "link_test_support.h"
#include "runtime/live/sonar_link.h"
#include "runtime/live/tcp_keep_alive.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct LinkTest : ::testing::Test {
    LinkFixtureObjects objects;
    std::unique_ptr<SonarLink> link;

    void connectTo(quint16 port)
    {
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(port));
        link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours,
                                           objects.outputs, objects.hold);
        link->fullConnect();
    }
    void TearDown() override
    {
        link.reset();
        qunsetenv("VELQUIN_HEAD_PORT");
    }
    long long painted() { return link->dataThread().lastShot().shotCounter; }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(LinkTest, SimulatorStreamIsDecodedAndRecordedWithoutLoss)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--delay-ms"), QStringLiteral("0")})); // as fast as it goes
    QTemporaryDir dir;
    connectTo(sim.port());
    ASSERT_TRUE(waitUntil([&] { return link->linkState() == LinkState::Connected; }, 3000));
    ASSERT_TRUE(objects.outputs.startRecording(dir.filePath(QStringLiteral("run.vqk"))));
    const long long beforeRecording = link->recordsReceived();
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 300; }, 10000));
    link->toggleHold();
    spin(100); // a reply already on its way still arrives and is recorded
    objects.outputs.stopRecording();
    const long long received = link->recordsReceived();
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

    // Every record is painted unless a slower shot made the hand-over replace it (a loaded
    // machine); the recording never misses one.
    EXPECT_EQ(received, painted() + link->dataThread().statistics().dropped);
    const QByteArray file = readAll(dir.filePath(QStringLiteral("run.vqk")));
    const long long recorded = received - beforeRecording;
    ASSERT_EQ(recorded * 512, file.size());
    for (long long i = 0; i < recorded; ++i) {
        const char* r = file.constData() + i * 512;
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
    objects.settings.sendDelay = 5000;
    connectTo(head.port());
    ASSERT_TRUE(objects.outputs.startRecording(path));
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 5; }, 3000));
    link->requestReverse();
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 20; }, 3000));
    link->toggleHold();
    spin(100);
    objects.outputs.stopRecording();
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

    const QByteArray file = readAll(path);
    const long long n = link->recordsReceived();
    ASSERT_EQ(qsizetype(head.replies().size()), n);
    ASSERT_EQ(n * 512, file.size());
    for (long long i = 0; i < n; ++i) {
        const QByteArray sent = head.replies()[size_t(i)];
        EXPECT_EQ(sent.left(32), file.mid(int(i * 512 + 228), 32)) << i;
        EXPECT_EQ(sent.mid(32, 250), file.mid(int(i * 512 + 260), 250)) << i;
    }
    EXPECT_EQ(n, painted() + link->dataThread().statistics().dropped);

    // The reverse bit travels in exactly one command.
    int reversed = 0;
    for (const auto& c : head.commands())
        reversed += (std::uint8_t(c.bytes[5]) & 0x40) ? 1 : 0;
    EXPECT_EQ(1, reversed);
    EXPECT_EQ(0, objects.command.controlFlags());
    // Every command after a reply left only after the 5 ms busy wait.
    for (size_t i = 1; i < head.commands().size(); ++i)
        EXPECT_GE(head.commands()[i].sinceReplyNs, 5'000'000) << i;
}

TEST_F(LinkTest, ReverseFlipsTheStepDirectionAtOnceAndInTheNextRecordedRecord)
{
    ScriptedHead head(distinctRecord); // every record says direction 0
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reverse.vqk"));
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 5; }, 3000));
    link->toggleHold();
    spin(100);
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
    ASSERT_EQ(0, link->dataThread().lastShot().stepDirection);

    link->requestReverse();
    // The head line reads this copy: it turns before any record comes back.
    EXPECT_EQ(1, link->dataThread().lastShot().stepDirection);

    ASSERT_TRUE(objects.outputs.startRecording(path));
    const long long before = link->recordsReceived();
    link->toggleHold();
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= before + 3; }, 3000));
    link->toggleHold();
    spin(100);
    objects.outputs.stopRecording();
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
    const QByteArray file = readAll(path);
    ASSERT_GE(file.size(), 3 * 512);
    EXPECT_EQ(0x80, std::uint8_t(file[37]) & 0x80); // byte 37 bit 7 of the first record
    // Then the head's own bit takes over again.
    EXPECT_EQ(0, link->dataThread().lastShot().stepDirection);
}

TEST_F(LinkTest, FullConnectResetsTheInstantaneousTiltAtOnceAndKeepsTheAverages)
{
    ScriptedHead head([](int index) {
        QByteArray r = distinctRecord(index);
        r[16] = char(0x28); // roll 40 counts, valid
        r[17] = char(0x80);
        r[18] = char(0x50); // pitch 80 counts, valid
        r[19] = char(0x80);
        return r;
    });
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 45; }, 5000));
    link->toggleHold();
    spin(100);
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
    const TiltState before = link->dataThread().lastShot().tilt;
    ASSERT_NE(0, before.pitchValid);
    ASSERT_NE(0.0, before.pitch);
    ASSERT_NE(0.0, before.pitchAverage);

    link->fullConnect();
    const TiltState after = link->dataThread().lastShot().tilt;
    EXPECT_EQ(0.0, after.pitch);
    EXPECT_EQ(0.0, after.roll);
    EXPECT_EQ(0, after.pitchValid);
    EXPECT_EQ(0, after.rollValid);
    EXPECT_EQ(0, after.sampleCount);
    // The range/bearing datagram goes on with the last averages.
    EXPECT_EQ(before.pitchAverage, after.pitchAverage);
    EXPECT_EQ(before.rollAverage, after.rollAverage);
    EXPECT_EQ(before.pitchSum, after.pitchSum);
}

TEST_F(LinkTest, HoldStopsCommandsAndReleaseReconnects)
{
    ScriptedHead head(distinctRecord);
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 10; }, 3000));
    link->toggleHold();
    spin(50);
    const size_t commandsAtHold = head.commands().size();
    spin(1500); // longer than a watchdog period
    EXPECT_EQ(commandsAtHold, head.commands().size());
    EXPECT_TRUE(link->held());
    link->toggleHold();
    ASSERT_TRUE(waitUntil([&] { return head.commands().size() > commandsAtHold + 10; }, 3000));
}

TEST_F(LinkTest, NewIpAddressReplacesTheConnectionAtOnceButNotDuringPlayback)
{
    ScriptedHead first(distinctRecord);
    ScriptedHead second(distinctRecord, QHostAddress(QStringLiteral("127.0.0.2")), first.port());
    ASSERT_TRUE(second.listening());
    connectTo(first.port());
    ASSERT_TRUE(waitUntil([&] { return first.replies().size() >= 5; }, 3000));
    link->setIpAddress(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(
        waitUntil([&] { return second.replies().size() >= 5; }, 900)); // well inside a watchdog period
    const size_t firstDone = first.commands().size();
    spin(200);
    EXPECT_EQ(firstDone, first.commands().size());

    // In playback an address change and a Hold release leave the link alone.
    link->disconnectLink();
    link->setPlayback(true);
    spin(100); // a command already in the kernel still reaches the head
    const size_t secondDone = second.commands().size();
    link->setIpAddress(QStringLiteral("127.0.0.1"));
    link->toggleHold();
    link->toggleHold();
    spin(1200);
    EXPECT_EQ(secondDone, second.commands().size());
    EXPECT_EQ(firstDone, first.commands().size());
    EXPECT_EQ(LinkState::Closed, link->linkState());
}

TEST_F(LinkTest, RecordSplitAcrossSegmentsIsJoinedButAShortRecordIsDropped)
{
    // On its own thread, as a real head is. The tail leaves in a second write as soon as the
    // head's loop turns: a delay of its own would race the link's grace on a loaded machine.
    ThreadedHead threaded(distinctRecord);
    ScriptedHead& head = threaded.head();
    head.splitAt = 100;
    head.splitDelayMs = 0;
    connectTo(threaded.port());
    // Every reply comes in two pieces, so each record received was joined. A tail that a loaded
    // machine delays past the grace costs that record and a watchdog second, hence the margin;
    // whether every tail made it in time is the scheduler's business, not the link's.
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 10; }, 8000));
    EXPECT_EQ(0u, link->droppedBytes() % 283) << "only whole late records may be dropped";
    ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));
    EXPECT_EQ(QByteArray("YAQ"), QByteArray(link->dataThread().lastShot().headerText.data(), 3));

    // 282 bytes: no record, the no-data flag shows, and the next command leaves once the grace
    // for the tail is over, long before the watchdog: a cut reply costs one ping.
    head.splitAt = 0;
    head.truncateTo = 282;
    ASSERT_TRUE(waitUntil([&] { return link->noData(); }, 1000));
    const long long records = link->recordsReceived();
    const size_t commands = head.commands().size();
    ASSERT_TRUE(waitUntil([&] { return head.commands().size() >= commands + 5; }, 3000));
    EXPECT_EQ(records, link->recordsReceived());
    const std::vector<ScriptedHead::Command> sent = head.commands();
    for (size_t i = commands; i < sent.size(); ++i) {
        EXPECT_GE(sent[i].sinceReplyNs, (SonarLink::kPartialRecordGraceMs - 5) * 1'000'000LL) << i;
        EXPECT_LT(sent[i].sinceReplyNs, 500'000'000) << i;
    }
}

TEST_F(LinkTest, SilentHeadGetsTheCommandEverySecondThenANewConnectionAndRecordingResumes)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--silence-after"), QStringLiteral("5")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silent.vqk"));
    connectTo(sim.port());
    ASSERT_TRUE(objects.outputs.startRecording(path));
    int connects = 0;
    QObject::connect(link.get(), &SonarLink::linkStateChanged,
                     [&](LinkState s) { connects += s == LinkState::Connected; });
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() == 5; }, 3000));
    connects = 0;
    QElapsedTimer silence;
    silence.start();
    const long long commandsAtSilence = link->commandsSent();

    // The first seconds: "No Data", the command again every second, the connection kept.
    ASSERT_TRUE(waitUntil([&] { return link->noData(); }, 2500));
    ASSERT_TRUE(waitUntil([&] { return link->commandsSent() >= commandsAtSilence + 3; }, 4000));
    EXPECT_EQ(0, connects);
    EXPECT_EQ(LinkState::Connected, link->linkState());

    // Then a new connection, on which the head answers again.
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() > 5; }, 6000 - int(silence.elapsed())));
    EXPECT_GE(silence.elapsed(), 4500);
    EXPECT_EQ(1, connects);
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() == 10; }, 2000));
    EXPECT_FALSE(link->noData());
    objects.outputs.stopRecording();

    const QByteArray file = readAll(path);
    ASSERT_EQ(10 * 512, file.size());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(QByteArray("YAQ"), file.mid(i * 512 + 228, 3)) << i;
}

TEST_F(LinkTest, HeadThatNeverAnswersIsReconnectedCalmly)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--never-answer")}));
    int connects = 0;
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(sim.port()));
    link = std::make_unique<SonarLink>(objects.settings, objects.command, objects.image, objects.colours,
                                       objects.outputs, objects.hold);
    QObject::connect(link.get(), &SonarLink::linkStateChanged,
                     [&](LinkState s) { connects += s == LinkState::Connected; });
    link->fullConnect();
    spin(11500);
    // Connected at once, then afresh after each five silent watchdog seconds (at about 5 s and
    // 10 s); between them the command once a second, nothing faster.
    EXPECT_GE(connects, 2);
    EXPECT_LE(connects, 3);
    EXPECT_GE(link->commandsSent(), 9);
    EXPECT_LE(link->commandsSent(), 14);
    EXPECT_EQ(0, link->recordsReceived());
    EXPECT_TRUE(link->noData() || link->linkState() != LinkState::Connected);
}

TEST_F(LinkTest, HeadSocketProbesAVanishedPeerWithinSeconds)
{
    ScriptedHead head(distinctRecord);
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 1; }, 3000));
    const auto* socket = link->findChild<QTcpSocket*>();
    ASSERT_NE(nullptr, socket);
    const std::optional<KeepAliveTimes> times = keepAliveTimes(socket->socketDescriptor());
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(5, times->idleSeconds);
    EXPECT_EQ(1, times->intervalSeconds);
    EXPECT_EQ(3, times->probes);
}

TEST_F(LinkTest, DroppedConnectionReconnectsAndShotsResume)
{
    SimulatorProcess sim;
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
    EXPECT_LT(sinceDrop.elapsed(), 2000);
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() > 25; }, 3000));
}

TEST_F(LinkTest, SimulatorFaultsLeaveOnlyWholeRecordsInTheRecording)
{
    const struct {
        const char* option;
        int faultBytes; // dropped for every sixth reply
        bool noData;    // a fault leaves the link without a record
    } cases[] = {{"--garbage-every", 19, false},
                 {"--false-marker-every", 9, false},
                 {"--short-record-every", 141, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SimulatorProcess sim;
        ASSERT_TRUE(sim.start({QLatin1String(c.option), QStringLiteral("6")}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("faults.vqk"));
        link.reset();
        connectTo(sim.port());
        ASSERT_TRUE(objects.outputs.startRecording(path));
        bool sawNoData = false;
        QObject::connect(link.get(), &SonarLink::noDataChanged, [&](bool on) { sawNoData |= on; });
        ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 15; }, 8000));
        link->toggleHold();
        spin(100);
        objects.outputs.stopRecording();
        ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

        const long long records = link->recordsReceived();
        EXPECT_EQ(sawNoData, c.noData);
        // The head sent n replies, every sixth with a fault; a cut one brings no record.
        bool accounted = false;
        for (long long n = records; n <= 2 * records; ++n) {
            const long long faults = n / 6;
            accounted |= n - (c.noData ? faults : 0) == records &&
                         std::uint64_t(c.faultBytes * faults) == link->droppedBytes();
        }
        EXPECT_TRUE(accounted) << records << " records, " << link->droppedBytes() << " bytes dropped";
        const QByteArray file = readAll(path);
        ASSERT_EQ(records * 512, file.size());
        for (long long i = 0; i < records; ++i) {
            ASSERT_EQ(QByteArray("YAQ"), file.mid(int(i * 512 + 228), 3)) << i;
            ASSERT_EQ(QByteArray("\x7A\x01"), file.mid(int(i * 512 + 228 + 10), 2)) << i; // 250 data bytes
        }
        EXPECT_EQ(records, painted() + link->dataThread().statistics().dropped);
    }
}

TEST_F(LinkTest, ALongSendDelayLeavesTheThreadFree)
{
    // On its own thread, so only the link can hold this thread up.
    ThreadedHead threaded(distinctRecord);
    ScriptedHead& head = threaded.head();
    objects.settings.sendDelay = 300000; // µs
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    connectTo(threaded.port());
    ASSERT_TRUE(waitUntil([&] { return head.commands().size() >= 4; }, 5000));
    const std::vector<ScriptedHead::Command> sent = head.commands();
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].sinceReplyNs, 300'000'000) << i;
    // Three delays of 300 ms went by with the event loop turning: a busy wait would have let the
    // 10 ms timer fire a handful of times at most.
    EXPECT_GE(ticks, 30);
}

TEST_F(LinkTest, RangeShownFollowsTheRangeCodeSent)
{
    ScriptedHead head(distinctRecord);
    objects.command.setRangeCode(20); // 2 m is sent while the settings still say 1 m
    objects.settings.rangeIndex = 4;
    objects.settings.range = 1.0;
    connectTo(head.port());
    ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 2; }, 3000));
    EXPECT_EQ(20, std::uint8_t(head.commands().back().bytes[3]));
    EXPECT_EQ(5, objects.settings.rangeIndex);
    EXPECT_DOUBLE_EQ(2.0, objects.settings.range);
}

TEST_F(LinkTest, HeadsWithTheirOwnCountAndEndByteAreRecordedAndPainted)
{
    const struct {
        QStringList options;
        const char* count; // header bytes 10..11 in the recording
    } cases[] = {
        {{QStringLiteral("--count"), QStringLiteral("0")}, "\x00\x00"},
        {{QStringLiteral("--count"), QStringLiteral("251")}, "\x7B\x01"},
        {{QStringLiteral("--count"), QStringLiteral("780"), QStringLiteral("--end-byte"),
          QStringLiteral("0xFD")},
         "\x0C\x06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        SimulatorProcess sim;
        ASSERT_TRUE(sim.start(c.options));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("count.vqk"));
        link.reset();
        connectTo(sim.port());
        ASSERT_TRUE(objects.outputs.startRecording(path));
        ASSERT_TRUE(waitUntil([&] { return link->recordsReceived() >= 20; }, 8000));
        link->toggleHold();
        spin(100);
        objects.outputs.stopRecording();
        ASSERT_TRUE(link->dataThread().waitIdle(std::chrono::seconds(2)));

        const long long records = link->recordsReceived();
        EXPECT_EQ(records, painted() + link->dataThread().statistics().dropped);
        EXPECT_GT(painted(), 0);
        const QByteArray file = readAll(path);
        ASSERT_EQ(records * 512, file.size());
        for (long long i = 0; i < records; ++i)
            ASSERT_EQ(QByteArray(c.count, 2), file.mid(int(i * 512 + 228 + 10), 2)) << i;
    }
}

namespace {

// Replies a head sends when something is wrong with it; every third one (index 2, 5, ...) is faulty.
QByteArray withStrayBytes(int index)
{
    const QByteArray stray("\x01\x02Y\x00QYEQYA\x55\xAA", 12);
    return index % 3 == 2 ? stray + distinctRecord(index) : distinctRecord(index);
}

// Stray bytes that spell a marker: without a check of its fields it would take the real
// record's first 274 bytes for its own.
QByteArray withFalseMarker(int index)
{
    const QByteArray stray("\x01\x02YAQ\x00\x11\x2A\x05", 9);
    return index % 3 == 2 ? stray + distinctRecord(index) : distinctRecord(index);
}

QByteArray withRejectedMarker(int index)
{
    QByteArray r = distinctRecord(index);
    if (index % 3 == 2)
        r[1] = 'E';
    return r;
}

QByteArray withRandomBytes(int index)
{
    if (index % 3 != 2)
        return distinctRecord(index);
    QByteArray noise(283, '\0');
    std::uint32_t x = 0x9E3779B9u * std::uint32_t(index + 1);
    for (char& b : noise) {
        x = x * 1664525u + 1013904223u;
        b = char(x >> 24);
        if (b == 'Y') // noise may not form a marker by chance here
            b = 'Z';
    }
    return noise;
}

} // namespace

TEST_F(LinkTest, OnlyWholeValidRecordsAreRecordedAndEachGetsOneCommand)
{
    const struct {
        const char* name;
        QByteArray (*reply)(int);
        int splitPauseMs;    // every third reply arrives in two parts with this pause between
        bool faultIsARecord; // the faulty reply still carries a whole valid record
        std::uint64_t droppedPerFault;
    } cases[] = {
        {"stray bytes before a record", withStrayBytes, 0, true, 12},
        {"stray bytes holding a marker before a record", withFalseMarker, 0, true, 9},
        {"reply cut in two with a pause", distinctRecord, 300, false, 283},
        {"random bytes", withRandomBytes, 0, false, 283},
        {"rejected marker", withRejectedMarker, 0, false, 283},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHead head(c.reply);
        if (c.splitPauseMs > 0) {
            head.splitAt = 100;
            head.splitDelayMs = c.splitPauseMs;
            head.splitEvery = 3;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("valid.vqk"));
        link.reset();
        connectTo(head.port());
        ASSERT_TRUE(objects.outputs.startRecording(path));
        ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 8; }, 6000));
        link->toggleHold();
        spin(c.splitPauseMs + 100);
        objects.outputs.stopRecording();

        std::vector<QByteArray> valid;
        for (size_t i = 0; i < head.replies().size(); ++i) {
            if (i % 3 != 2 || c.faultIsARecord)
                valid.push_back(distinctRecord(int(i)));
        }
        // Exactly the valid records, byte for byte, in order.
        ASSERT_EQ(qsizetype(valid.size()), link->recordsReceived());
        const QByteArray file = readAll(path);
        ASSERT_EQ(qsizetype(valid.size() * 512), file.size());
        for (size_t i = 0; i < valid.size(); ++i) {
            EXPECT_EQ(valid[i].left(32), file.mid(int(i * 512 + 228), 32)) << i;
            EXPECT_EQ(valid[i].mid(32, 250), file.mid(int(i * 512 + 260), 250)) << i;
        }
        EXPECT_EQ(c.droppedPerFault * (head.replies().size() / 3), link->droppedBytes());

        // A valid record is answered at once; anything else once the grace for a tail is over,
        // long before the watchdog.
        for (size_t i = 1; i < head.commands().size(); ++i) {
            const bool afterValid = (i - 1) % 3 != 2 || c.faultIsARecord;
            if (!afterValid) {
                EXPECT_GE(head.commands()[i].sinceReplyNs,
                          (SonarLink::kPartialRecordGraceMs - 5) * 1'000'000LL)
                    << i;
            }
            EXPECT_LT(head.commands()[i].sinceReplyNs, 500'000'000) << i;
        }
    }
}

TEST_F(LinkTest, LongerRecordKindsAreTakenWholeAndAnsweredOnce)
{
    // "YBQ" (513 bytes) and "YCQ" (813 bytes) between ordinary records.
    const auto reply = [](int index) {
        QByteArray r = distinctRecord(index);
        // Each kind carries its own data-byte count (480, 780) and ends in the end byte.
        if (index % 3 == 1) {
            r[1] = 'B';
            r[10] = char(480 & 0x7F);
            r[11] = char(480 >> 7);
            r.append(QByteArray(513 - 283, '\x11'));
        } else if (index % 3 == 2) {
            r[1] = 'C';
            r[10] = char(780 & 0x7F);
            r[11] = char(780 >> 7);
            r.append(QByteArray(813 - 283, '\x22'));
        }
        r[r.size() - 1] = char(0xFC);
        return r;
    };
    ScriptedHead head(reply);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinds.vqk"));
    connectTo(head.port());
    ASSERT_TRUE(objects.outputs.startRecording(path));
    ASSERT_TRUE(waitUntil([&] { return head.replies().size() >= 9; }, 3000));
    link->toggleHold();
    spin(100);
    objects.outputs.stopRecording();

    EXPECT_EQ(qsizetype(head.replies().size()), link->recordsReceived());
    EXPECT_EQ(0u, link->droppedBytes());
    EXPECT_FALSE(link->noData());
    const QByteArray file = readAll(path);
    ASSERT_EQ(link->recordsReceived() * 512, file.size());
    for (long long i = 0; i < link->recordsReceived(); ++i)
        EXPECT_EQ(head.replies()[size_t(i)].left(32), file.mid(int(i * 512 + 228), 32)) << i;
    for (size_t i = 1; i < head.commands().size(); ++i)
        EXPECT_LT(head.commands()[i].sinceReplyNs, 500'000'000) << i;
}

TEST_F(LinkTest, UnreachableHeadIsRetriedWithoutBlocking)
{
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    connectTo(freePort);
    int connecting = 0;
    QObject::connect(link.get(), &SonarLink::linkStateChanged,
                     [&](LinkState s) { connecting += s == LinkState::Connecting; });
    QElapsedTimer timer;
    timer.start();
    spin(2600);
    EXPECT_GE(connecting, 2); // one retry per watchdog second
    EXPECT_NE(LinkState::Connected, link->linkState());
    EXPECT_EQ(0, link->recordsReceived());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
