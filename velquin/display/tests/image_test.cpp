/*
 * Tests the lock wrapper around the sonar picture, the picture buffer itself and the zoom step
 * table. The lock test starts a second thread from inside one with() call, proves that thread is
 * held out until the call returns, and then reads back the colour written inside it. The
 * SonarImage tests check the 1500 by 1500 size, the black start, that clear() stores a colour as
 * blue, green, red bytes, and that wrap() gives a QImage over the same memory. The zoom test pairs
 * each menu command with its factor and checks the in, out and cycle steps.
 */
#include "display/guarded_sonar_image.h"
#include "display/sonar_image.h"
#include "display/zoom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// The data thread's shot and the view's frame copy must never overlap, and nothing inside
// either may prompt: a second thread's with() waits until the first one's f has returned.
TEST(GuardedSonarImage, WithKeepsOtherThreadsOutForTheWholeCallAndReturnsItsResult)
{
    GuardedSonarImage image;
    std::atomic<bool> otherCalling{false}, otherInside{false};
    bool zoneInConstWith = false;
    std::thread other;
    const int result = image.with([&](SonarImage& pixels) {
        EXPECT_TRUE(NoPromptZone::active());
        other = std::thread([&] {
            otherCalling = true;
            std::as_const(image).with([&](const SonarImage&) {
                otherInside = true;
                zoneInConstWith = NoPromptZone::active();
            });
        });
        // Wait until the other thread is about to call with(), then give it 50 ms in which it
        // would get inside if the lock did not hold it out.
        while (!otherCalling)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherInside.load());
        pixels.clear(colourValue(1, 2, 3));
        return 42;
    });
    // The join must come after the outer with() has returned: joining inside it would wait
    // forever, because the other thread waits for that call to finish.
    other.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(otherInside.load());
    EXPECT_TRUE(zoneInConstWith);
    EXPECT_FALSE(NoPromptZone::active());
    EXPECT_EQ(std::as_const(image).with([](const SonarImage& pixels) { return pixels.colourAt(9, 9); }),
              colourValue(1, 2, 3));
}

TEST(SonarImage, StartsBlackAndClearsToTheBackgroundInBlueGreenRed)
{
    SonarImage image;
    EXPECT_EQ(image.width(), 1500);
    EXPECT_EQ(image.height(), 1500);
    EXPECT_EQ(image.colourAt(0, 0), 0u);
    EXPECT_EQ(image.colourAt(1499, 1499), 0u);

    image.clear(colourValue(10, 20, 30));
    for (auto [x, y] : {std::pair{0, 0}, {1499, 0}, {0, 1499}, {1499, 1499}, {750, 321}}) {
        const std::uint8_t* p = image.pixel(x, y);
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 10);
    }
}

TEST(SonarImage, WrapSharesThePixels)
{
    SonarImage image;
    const QImage wrapped = image.wrap();
    ASSERT_EQ(wrapped.size(), QSize(1500, 1500));
    // No copy is made: the QImage points at the image's own bytes, so the write through pixel()
    // below shows up in it, with byte 0 read as blue and byte 2 as red.
    EXPECT_EQ(wrapped.constBits(), image.bits());
    std::uint8_t* p = image.pixel(7, 9);
    p[0] = 3; // blue
    p[1] = 2;
    p[2] = 1; // red
    EXPECT_EQ(wrapped.pixel(7, 9), qRgb(1, 2, 3));
}

TEST(Zoom, CommandsAndSteps)
{
    const std::pair<int, double> commands[] = {{32781, 0.5},  {32782, 0.75}, {32783, 1.0},
                                               {32784, 1.25}, {32785, 1.5},  {32786, 1.75},
                                               {32787, 2.0},  {32788, 3.0},  {32789, 4.0}};
    for (const auto& [id, factor] : commands) {
        double value = 0;
        ASSERT_TRUE(zoom::factorForCommand(id, &value)) << id;
        EXPECT_EQ(value, factor) << id;
        EXPECT_EQ(zoom::commandForFactor(factor), id);
    }
    EXPECT_FALSE(zoom::factorForCommand(32780, nullptr));
    EXPECT_FALSE(zoom::factorForCommand(32790, nullptr));
    EXPECT_EQ(zoom::commandForFactor(1.1), 0);

    struct Step {
        double from, in, out, cycle;
    };
    // Each row is a start factor followed by the expected zoomIn, zoomOut and zoomCycle results.
    // The ends clamp: zoomIn from 3.0 or 4.0 gives 3.0, zoomOut from 0.5 stays at 0.5, and
    // zoomCycle from 3.0 or above wraps to 0.5. 0.25, below the table, gives 0.5 for all three
    // steps.
    const Step steps[] = {
        {0.5, 0.75, 0.5, 0.75}, {1.75, 2.0, 1.5, 2.0}, {2.0, 3.0, 1.75, 3.0},
        {3.0, 3.0, 2.0, 0.5},   {4.0, 3.0, 3.0, 0.5},  {0.25, 0.5, 0.5, 0.5},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(zoom::zoomIn(s.from), s.in) << s.from;
        EXPECT_EQ(zoom::zoomOut(s.from), s.out) << s.from;
        EXPECT_EQ(zoom::zoomCycle(s.from), s.cycle) << s.from;
    }
}

} // namespace
