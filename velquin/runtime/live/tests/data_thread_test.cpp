/*
 * Tests the hand-over of records to RealTimeSonarData while its painting is held up, and the rate
 * of its repaint signals. A QCoreApplication lets the queued signals reach the counters while
 * waitUntil and spin run the event loop.
 */
#include "link_test_support.h"
#include "runtime/live/real_time_sonar_data.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>

namespace {

ShotContext contextFor(const LinkFixtureObjects& o)
{
    ShotContext c;
    c.settings = o.settings;
    c.command = o.command;
    return c;
}

} // namespace

// A shot held up far beyond 20 ms (here: the view holding the image) must neither block the
// hand-over longer than its bound nor be corrupted by the records that arrive meanwhile.
TEST(DataThreadTest, SlowShotKeepsItsRecordAndTheNewestWaitingRecordWins)
{
    LinkFixtureObjects o;
    RealTimeSonarData data(o.image, o.colours);
    const QByteArray a = distinctRecord(1), b = distinctRecord(2), c = distinctRecord(3);
    auto bytes = [](const QByteArray& r) { return reinterpret_cast<const std::uint8_t*>(r.constData()); };

    // Holding the image inside with() keeps the data thread from painting. The first hand-over
    // still completes in time, the second times out and waits, and the third replaces that waiting
    // record.
    o.image.with([&](SonarImage&) { // the view painting
        const auto first = data.handOver(bytes(a), 283, contextFor(o), TimeStamp{});
        EXPECT_TRUE(first.completedInTime);
        const auto second = data.handOver(bytes(b), 283, contextFor(o), TimeStamp{});
        EXPECT_FALSE(second.completedInTime);
        EXPECT_FALSE(second.replacedWaiting);
        const auto third = data.handOver(bytes(c), 283, contextFor(o), TimeStamp{});
        EXPECT_FALSE(third.completedInTime);
        EXPECT_TRUE(third.replacedWaiting);
        EXPECT_FALSE(data.done());
    });

    ASSERT_TRUE(data.waitIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(data.done());
    const ShotState shot = data.lastShot();
    // Only records a and c are painted and b is dropped, so the count is 2, matching stats.dropped
    // of 1.
    EXPECT_EQ(2, shot.shotCounter); // the first and the newest
    EXPECT_EQ(3, shot.status);      // status byte carries the record index
    // Offset 32 + 249 is the last of the 250 echo bytes that follow the 32-byte header, so it
    // tells the records apart.
    EXPECT_EQ(std::uint8_t(c[32 + 249]), shot.echoHistory.newest()[249]);
    EXPECT_EQ(std::uint8_t(a[32 + 249]), shot.echoHistory.previous()[249]);
    const auto stats = data.statistics();
    EXPECT_EQ(3, stats.handOvers);
    EXPECT_EQ(1, stats.dropped);
    EXPECT_EQ(2, stats.lateHandOvers);
}

TEST(DataThreadTest, EveryThirdPaintedShotAsksForOneRepaint)
{
    LinkFixtureObjects o;
    RealTimeSonarData data(o.image, o.colours);
    int repaints = 0, painted = 0;
    QObject::connect(&data, &RealTimeSonarData::repaintRequested, [&] { ++repaints; });
    QObject::connect(&data, &RealTimeSonarData::shotPainted, [&](const PaintedShot&) { ++painted; });
    // The leading 'Y' is replaced, so the data thread does not paint this record.
    QByteArray rejected = distinctRecord(0);
    rejected[0] = 'Q';
    // Seven hand-overs with index 3 rejected leave six painted shots. At one repaint per three
    // painted shots, that gives 2.
    for (int i = 0; i < 7; ++i) {
        const QByteArray r = i == 3 ? rejected : distinctRecord(i);
        data.handOver(reinterpret_cast<const std::uint8_t*>(r.constData()), 283, contextFor(o), TimeStamp{});
    }
    ASSERT_TRUE(data.waitIdle(std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntil([&] { return painted == 6; }, 2000));
    // Gives any late repaint signal time to arrive, so an extra one would be counted before the
    // check.
    spin(50);
    EXPECT_EQ(2, repaints);
    EXPECT_EQ(0, data.processedShotCounter());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
