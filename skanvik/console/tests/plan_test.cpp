#include "console/byte_average.h"
#include "console/duration.h"
#include "console/plan_choices.h"
#include "console/progress_text.h"
#include "console/time_window.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

TEST(Duration, ComponentsAddUp) {
    const struct {
        const char* text;
        qint64 minutes;
    } cases[] = {
        {"90", 90},      {"1w", 10080},
        {"1h:30", 90},   {"1h30m", 0},
        {"30m:2h", 150}, {"2h:30m", 150},
        {"1h:1h", 120},  {"1d", 1440},
        {"2H:1D", 1560}, {"", 0},
        {"x", 0},        {"5x", 0},
        {"-5m", -5},     {"99999999999999999w", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDurationMinutes(c.text), c.minutes) << c.text;
}

TEST(TimeWindow, ParsingAndMembership) {
    const TimeWindow night = TimeWindow::parse("22:00,06:00");
    ASSERT_TRUE(night.active());
    EXPECT_TRUE(night.contains(QTime(23, 30)));
    EXPECT_TRUE(night.contains(QTime(6, 0)));
    EXPECT_FALSE(night.contains(QTime(6, 0, 0, 1)));
    EXPECT_FALSE(night.contains(QTime(12, 0)));

    const TimeWindow day = TimeWindow::parse("08:00,17:30");
    EXPECT_TRUE(day.contains(QTime(8, 0)));
    EXPECT_FALSE(day.contains(QTime(7, 59, 59)));
    EXPECT_FALSE(day.contains(QTime(22, 0)));

    for (const char* always : {"08:00,08:00", "[08:00,17:00]", "24:00,06:00", "08:00", "8,9", ""}) {
        const TimeWindow window = TimeWindow::parse(always);
        EXPECT_FALSE(window.active()) << always;
        EXPECT_TRUE(window.contains(QTime(3, 0))) << always;
    }
}

TEST(PlanChoices, CaptureModeTable) {
    // intensity, multi-echo, handshake -> mode
    const int expected[2][2][2] = {{{5, 1}, {7, 3}}, {{6, 2}, {8, 4}}};
    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 2; ++m)
            for (int h = 0; h < 2; ++h)
                EXPECT_EQ(captureModeFor(i, m, h), expected[i][m][h]) << i << m << h;
}

TEST(PlanChoices, RangeAgainstTheSensor) {
    const struct {
        const char* text;
        bool change;
        int start;
        int end;
        const char* error;
    } cases[] = {
        {"44,725", false, 0, 0, "End step parameters is invalid."},
        {"44,", true, 44, 725, ""},
        {",300", true, 0, 300, ""},
        {"300,300", false, 0, 0, "End step parameters is invalid."},
        {"44,724", true, 44, 724, ""},
        {"726,", false, 0, 0, "Start step parameters is invalid."},
        {"abc,5", false, 0, 0, "Start step parameters is invalid."},
        {"", false, 0, 0, ""},
        {"1,2,3", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const RangeChoice choice = chooseRange(c.text, 0, 725);
        EXPECT_EQ(choice.error, QString(c.error)) << c.text;
        EXPECT_EQ(choice.change, c.change) << c.text;
        if (c.change) {
            EXPECT_EQ(choice.start, c.start) << c.text;
            EXPECT_EQ(choice.end, c.end) << c.text;
        }
    }
}

TEST(PlanChoices, NumberedFileNames) {
    EXPECT_EQ(numberedFileName("run", 0, 60, 0), "run_0000.qlf");
    EXPECT_EQ(numberedFileName("run", 0, 60, 12345), "run_12345.qlf");
    EXPECT_EQ(numberedFileName("run", 120, 60, 1), "run_1.qlf");
    EXPECT_EQ(numberedFileName("run", 60, 60, 0), "run.qlf");
    EXPECT_EQ(numberedFileName("run", 60, 120, 0), "run.qlf");
    EXPECT_EQ(numberedFileName("run", 600, 60, 3), "run_03.qlf");
    EXPECT_EQ(numberedFileName("run", 19, 2, 9), "run_09.qlf") << "9.5 files round up to two digits";
}

TEST(Progress, ElapsedTexts) {
    EXPECT_EQ(formatElapsed(0), "00s");
    EXPECT_EQ(formatElapsed(312), "05m 12s");
    EXPECT_EQ(formatElapsed(3600), "01h 00m 00s");
    EXPECT_EQ(formatElapsed(90061), "01d 01h 01m 01s");
    EXPECT_EQ(formatElapsed(7 * 86400 + 86400 + 5), "01w 01d 00h 00m 05s");
    EXPECT_EQ(formatElapsed(700ull * 86400), "100w 00d 00h 00m 00s");
}

TEST(Progress, BarShapes) {
    // No duration: the elapsed time centred in 40 columns.
    const QString open = progressLine(12, 5, 0, 2000, 40);
    EXPECT_EQ(open,
              "Progress : [" + QString(16, ' ') + "05m 12s" + QString(16, ' ') + "] \t2000 Byte/scan\r");

    // Half of 60 minutes: 20 "=", ">" at 20 followed by the percentage.
    const QString half = progressLine(0, 30, 60, 1234, 40);
    EXPECT_EQ(half, "Progress : [" + QString(20, '=') + ">50%" + QString(19, ' ') + "] \t1234 Byte/scan\r");

    const QString full = progressLine(0, 61, 60, 7, 40);
    EXPECT_EQ(full, "Progress : [" + QString(21, '=') + "101%" + QString(19, '=') + "] \t7 Byte/scan\r");
    EXPECT_FALSE(full.contains('>'));

    const QString start = progressLine(0, 0, 60, 7, 40);
    EXPECT_EQ(start, "Progress : [>" + QString(20, ' ') + " 0%" + QString(19, ' ') + "] \t7 Byte/scan\r");
}

TEST(ByteAverage, StartsAt2000AndFollowsTheSamples) {
    ByteAverage average;
    EXPECT_EQ(average.average(), 2000);
    average.add(6000); // (39 * 2000 + 6000) / 40
    EXPECT_EQ(average.average(), 2100);
    for (int i = 0; i < 39; ++i)
        average.add(6000);
    EXPECT_EQ(average.average(), 6000);
    for (int i = 0; i < 10; ++i)
        average.add(-2);
    EXPECT_EQ(average.average(), (30 * 6000 - 20) / 40);
}
