/*
 * Tests PipeRunMap, a picture with one column per pipe section, and the clock texts that label its
 * rows. Sections are built with the same wall deviation all round, so the colour in a column tells
 * which section it came from. The tests cover five-minute rounding of clock texts, dropping the
 * older half of a full map while numbers and offsets stay aligned, and the separate colours for
 * sediment and for wall with no reading.
 */
#include "display/deviation_colours.h"
#include "display/pipe_run_map.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A section whose wall departs evenly by `mm` all round.
MeasuredSection evenSection(float mm, double chainage)
{
    MeasuredSection s;
    s.chainage = chainage;
    s.deviationMm.fill(mm);
    return s;
}

TEST(PipeRunMap, ClockTextsRoundToFiveMinutesWithTwelveAtTheCrown)
{
    const struct {
        double hours;
        const char* text;
    } cases[] = {{0.0, "12:00"}, {12.0, "12:00"}, {11.99, "12:00"}, {0.5, "12:30"},
                 {2.0, "2:00"},  {3.05, "3:05"},  {6.9, "6:55"},    {9.0, "9:00"}};
    // 11.99 hours rounds to 12:00 rather than 11:60 or 0:00, 3.05 hours (3:03) rounds to 3:05, and
    // 6.9 hours (6:54) rounds to 6:55.
    for (const auto& c : cases)
        EXPECT_EQ(clockText(c.hours), QLatin1String(c.text)) << c.hours;
}

// A full map lets the older half go; what stays keeps its picture, its numbers and its offsets.
TEST(PipeRunMap, FullMapDropsTheOlderHalfAndKeepsColumnsAligned)
{
    PipeRunMap map(16);
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(map.add(evenSection(-2.0f * float(i), 10 + 0.5 * i), 100 * i));
    // At capacity 16 the 17th section drops the oldest eight and leaves sections 9 to 17; three
    // more bring the map to 12 columns numbered 9 to 20.
    ASSERT_EQ(map.size(), 12);
    EXPECT_EQ(map.column(0).number, 9);
    EXPECT_EQ(map.indexOfNumber(9), 0);
    EXPECT_EQ(map.indexOfNumber(8), -1);
    EXPECT_EQ(map.indexOfNumber(20), 11);
    // Section 13 was added at offset 1300 and now sits in column 13 - 9 = 4; offset 1350 still
    // falls in it, while offset 50 lies before every kept section.
    EXPECT_EQ(map.indexAtOffset(100 * 13 + 50), 4);
    EXPECT_EQ(map.indexAtOffset(50), -1);
    for (int index = 0; index < map.size(); ++index) {
        const int section = map.column(index).number;
        // Section n was built with a deviation of -2n mm all round, so its middle row must still
        // show that colour after the shift.
        EXPECT_EQ(map.map().pixel(index, PipeRunMap::kRows / 2),
                  deviation_colours::colourOf(-2.0 * section, map.fullScaleMm()))
            << index;
    }
    // Played again after a wrap or a seek back: already on the map.
    EXPECT_FALSE(map.add(evenSection(0, 12), 100 * 15));
    EXPECT_EQ(map.size(), 12);
}

TEST(PipeRunMap, SedimentAndUnseenWallHaveTheirOwnColours)
{
    PipeRunMap map;
    MeasuredSection s = evenSection(0, 10);
    s.deviationMm[30] = std::numeric_limits<float>::quiet_NaN(); // 3:00
    s.figures.fillDepth = 0.05;
    s.figures.sedimentArcDegrees = 60;
    s.figures.sedimentClockFrom = 5.0;
    s.figures.sedimentClockTo = 7.0;
    ASSERT_TRUE(map.add(s));
    EXPECT_EQ(map.map().pixel(0, 30), deviation_colours::kNoWall);
    // Row 30 is 3:00, so there are ten rows per hour: sediment from 5:00 to 7:00 covers row 60,
    // and rows 49 and 71 lie just outside it and keep the wall colour.
    EXPECT_EQ(map.map().pixel(0, 60), deviation_colours::kSediment);
    EXPECT_EQ(map.map().pixel(0, 49), deviation_colours::colourOf(0));
    EXPECT_EQ(map.map().pixel(0, 71), deviation_colours::colourOf(0));
}

} // namespace
