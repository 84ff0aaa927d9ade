/*
 * Tests the console's planning helpers: parsing durations, sizes, ranges and time windows, picking
 * capture modes and file names, formatting progress lines, and the stateful counters that watch a
 * recording. Most tests run a table of inputs through one function and stream the input text into
 * each failure message, so a failing row names itself. MissedScans is fed scanner stamps with host
 * arrival times through add, and its fault, pause, windowOpened and finish calls decide how the
 * next gap is counted, so the order of calls in each case matters. CaptureFailures, DiskGuard and
 * ByteAverage also keep state between calls.
 */
#include "console/byte_average.h"
#include "console/byte_size.h"
#include "console/capture_failures.h"
#include "console/duration.h"
#include "console/free_space.h"
#include "console/missed_scans.h"
#include "console/plan_choices.h"
#include "console/progress_text.h"
#include "console/time_window.h"

#include "qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Components split on ':' add up, units w, d, h and m are case-insensitive, and a bare number
// means minutes; "1h30m" has no separator, so it is refused.
TEST(Duration, ComponentsAddUp)
{
    // converts: at least one component follows a rule; otherwise the text is refused
    const struct {
        const char* text;
        qint64 minutes;
        bool converts;
    } cases[] = {
        {"90", 90, true},      {"1w", 10080, true},
        {"1h:30", 90, true},   {"1h30m", 0, false},
        {"30m:2h", 150, true}, {"2h:30m", 150, true},
        {"1h:1h", 120, true},  {"1d", 1440, true},
        {"2H:1D", 1560, true}, {"", 0, false},
        {"x", 0, false},       {"5x", 0, false},
        {"-5m", -5, true},     {"99999999999999999w", 0, false},
        {"abc", 0, false},     {"1.5h", 0, false},
        {"...", 0, false},     {"0m", 0, true},
        {"1h:xyz", 60, true},  {":", 0, false},
    };
    for (const auto& c : cases) {
        // A refused text also yields 0 minutes, so both results are checked: "0m" gives 0 yet
        // converts, while "x" gives 0 and does not.
        EXPECT_EQ(parseDurationMinutes(c.text), c.minutes) << c.text;
        EXPECT_EQ(durationConverts(c.text), c.converts) << c.text;
    }
}

TEST(TimeWindow, ParsingAndMembership)
{
    // Start after end wraps past midnight: the window holds 23:30 and the end 06:00 exactly, but
    // not one millisecond later.
    const TimeWindow night = TimeWindow::parse("22:00,06:00");
    ASSERT_TRUE(night.active());
    EXPECT_TRUE(night.contains(QTime(23, 30)));
    EXPECT_TRUE(night.contains(QTime(6, 0)));
    EXPECT_FALSE(night.contains(QTime(6, 0, 0, 1)));
    EXPECT_FALSE(night.contains(QTime(12, 0)));

    // The start is inclusive: 08:00 is inside and 07:59:59 is not.
    const TimeWindow day = TimeWindow::parse("08:00,17:30");
    EXPECT_TRUE(day.contains(QTime(8, 0)));
    EXPECT_FALSE(day.contains(QTime(7, 59, 59)));
    EXPECT_FALSE(day.contains(QTime(22, 0)));

    // Equal ends, brackets, 24:00, a lone time, bare hours and empty text all give an inactive
    // window, and an inactive window contains every time, so it never holds back a recording.
    for (const char* always : {"08:00,08:00", "[08:00,17:00]", "24:00,06:00", "08:00", "8,9", ""}) {
        const TimeWindow window = TimeWindow::parse(always);
        EXPECT_FALSE(window.active()) << always;
        EXPECT_TRUE(window.contains(QTime(3, 0))) << always;
    }
}

TEST(PlanChoices, CaptureModeTable)
{
    // intensity, multi-echo, handshake -> mode
    const int expected[2][2][2] = {{{5, 1}, {7, 3}}, {{6, 2}, {8, 4}}};
    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 2; ++m)
            for (int h = 0; h < 2; ++h)
                EXPECT_EQ(captureModeFor(i, m, h), expected[i][m][h]) << i << m << h;
}

TEST(PlanChoices, RangeAgainstTheSensor)
{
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
        // The sensor allows steps 0 to 725: an empty start takes 0 and an empty end takes 725, as
        // "44," and ",300" show. An end of 725 given explicitly, or an end equal to the start, is
        // refused, and so is a start of 726.
        const RangeChoice choice = chooseRange(c.text, 0, 725);
        // Empty text and three fields give neither a change nor an error, so the caller keeps its
        // range without a message.
        EXPECT_EQ(choice.error, QString(c.error)) << c.text;
        EXPECT_EQ(choice.change, c.change) << c.text;
        // start and end are compared only when a change is chosen; otherwise their values carry no
        // meaning.
        if (c.change) {
            EXPECT_EQ(choice.start, c.start) << c.text;
            EXPECT_EQ(choice.end, c.end) << c.text;
        }
    }
}

TEST(PlanChoices, RangeTextAndExpectedScans)
{
    // Two comma-separated fields, each empty or an integer (a minus sign allowed), count as range
    // text.
    for (const char* text : {"44,725", "44,", ",300", ",", "-1,5"})
        EXPECT_TRUE(isRangeText(text)) << text;
    // A single number, three fields, letters or a decimal point in either field make the text
    // something else.
    for (const char* text : {"abc", "100", "1,2,3", "a,5", "5,b", "1.5,8", ""})
        EXPECT_FALSE(isRangeText(text)) << text;

    // Minutes times 60000 ms divided by the period: 60 * 60000 / 25 = 144000.
    EXPECT_EQ(expectedScans(60, 25, 0), 144000) << "an hour at 40 scans a second";
    EXPECT_EQ(expectedScans(1, 100, 0), 600);
    EXPECT_EQ(expectedScans(10, 25, 2), 5) << "one scan per skip period";
    // With a skip the count is the minutes divided by the skip, rounded up: 3 / 2 gives 2.
    EXPECT_EQ(expectedScans(3, 25, 2), 2);
    EXPECT_EQ(expectedScans(0, 25, 0), 0);
    EXPECT_EQ(expectedScans(1, 0, 0), 60000) << "a scan period of 0 counts as 1 ms";

    // A block of three steps at the longest distance, "[timestamp]\n16777215\n[logtime]\n"
    // "2026-12-15 11:30:00.000\n[scan]\n30000;30000;30000\n", is 80 characters; the estimate
    // may not fall short of it.
    EXPECT_EQ(estimatedBytesPerScan(3, 1, 30000), 81);
    // In modes 6 to 8 the estimate is 63 fixed bytes plus, for each step, the length of the step
    // text quoted beside it at the given distance: 12 characters here, 20 for the four-value text
    // with 4000.
    EXPECT_EQ(estimatedBytesPerScan(3, 6, 30000), 63 + 3 * 12) << "30000|30000;";
    EXPECT_EQ(estimatedBytesPerScan(3, 7, 30000), 63 + 3 * 12) << "two echoes a step";
    EXPECT_EQ(estimatedBytesPerScan(3, 8, 4000), 63 + 3 * 20) << "4000|4000&4000|4000;";
}

TEST(PlanChoices, NumberedFileNames)
{
    // At least four digits, so the parts that retries add beyond the plan still sort by name.
    EXPECT_EQ(numberedFileName("run", 0, 60, 0), "run_0000.qlf");
    // A part number wider than the padding is written out in full.
    EXPECT_EQ(numberedFileName("run", 0, 60, 12345), "run_12345.qlf");
    EXPECT_EQ(numberedFileName("run", 120, 60, 1), "run_0001.qlf");
    // A plan that fits in one part, whether its duration equals the part length or is shorter,
    // gets the bare name with no number.
    EXPECT_EQ(numberedFileName("run", 60, 60, 0), "run.qlf");
    EXPECT_EQ(numberedFileName("run", 60, 120, 0), "run.qlf");
    EXPECT_EQ(numberedFileName("run", 600, 60, 10), "run_0010.qlf");
    // 199997 minutes in 2-minute parts is 99998.5 parts, rounded up to 99999, which needs five
    // digits, so even part 9 is padded to five.
    EXPECT_EQ(numberedFileName("run", 199997, 2, 9), "run_00009.qlf")
        << "99998.5 files round up to five digits";
}

TEST(Progress, ElapsedTexts)
{
    // Two digits per unit; leading zero units are left out, but every unit below the first shown
    // one appears, so 3600 s reads "01h 00m 00s".
    EXPECT_EQ(formatElapsed(0), "00s");
    EXPECT_EQ(formatElapsed(312), "05m 12s");
    EXPECT_EQ(formatElapsed(3600), "01h 00m 00s");
    EXPECT_EQ(formatElapsed(90061), "01d 01h 01m 01s");
    EXPECT_EQ(formatElapsed(7 * 86400 + 86400 + 5), "01w 01d 00h 00m 05s");
    // Weeks are the largest unit and are not capped at two digits: 700 days give "100w".
    EXPECT_EQ(formatElapsed(700ull * 86400), "100w 00d 00h 00m 00s");
}

TEST(Progress, BarShapes)
{
    // No duration: the elapsed time centred in 40 columns.
    const QString open = progressLine(12, 5, 0, 2000, 40);
    EXPECT_EQ(open,
              "Progress : [" + QString(16, ' ') + "05m 12s" + QString(16, ' ') + "] \t2000 Byte/scan\r");

    // Half of 60 minutes: 20 "=", ">" at 20 followed by the percentage.
    const QString half = progressLine(0, 30, 60, 1234, 40);
    EXPECT_EQ(half, "Progress : [" + QString(20, '=') + ">50%" + QString(19, ' ') + "] \t1234 Byte/scan\r");

    // Past the plan the bar is all '=' with no '>', and the percentage, here 101%, still goes in
    // after column 21.
    const QString full = progressLine(0, 61, 60, 7, 40);
    EXPECT_EQ(full, "Progress : [" + QString(21, '=') + "101%" + QString(19, '=') + "] \t7 Byte/scan\r");
    EXPECT_FALSE(full.contains('>'));

    // At zero the '>' takes the first column and the percentage is padded to three characters, "
    // 0%", still placed after column 21.
    const QString start = progressLine(0, 0, 60, 7, 40);
    EXPECT_EQ(start, "Progress : [>" + QString(20, ' ') + " 0%" + QString(19, ' ') + "] \t7 Byte/scan\r");
}

TEST(Progress, MissedScansAndServiceLogLines)
{
    // A missed count adds a tab-separated "N missed" column; LineEnd::NewLine ends the line with
    // '\n' instead of '\r', for service logs.
    EXPECT_EQ(progressLine(12, 5, 0, 2000, 40, 3), "Progress : [" + QString(16, ' ') + "05m 12s" +
                                                       QString(16, ' ') + "] \t2000 Byte/scan\t3 missed\r");
    EXPECT_EQ(progressLine(0, 30, 60, 1234, 40, 0, LineEnd::NewLine), "Progress : [" + QString(20, '=') +
                                                                          ">50%" + QString(19, ' ') +
                                                                          "] \t1234 Byte/scan\t0 missed\n");
    // A count of 0 is still printed, while -1 leaves the column out.
    EXPECT_TRUE(progressLine(0, 0, 0, 7, 40, -1, LineEnd::NewLine).endsWith("\t7 Byte/scan\n"))
        << "not counted: no missed column";
}

TEST(MissedScans, GapsInTheWrappingClock)
{
    // Stamps wrap at kClockModulo, so cases near the wrap are built from it.
    constexpr qint64 kTop = MissedScans::kClockModulo;
    // Time stamps of captured scans (25 ms period) and the scans missed before each; -1: a
    // clock reset, -2: a step forward, both counted as none. The scans arrive 25 ms apart on
    // the host's clock unless the case says when.
    const struct {
        const char* what;
        std::vector<qint64> stamps;
        std::vector<qint64> missed;
        std::vector<qint64> arrivals = {};
    } cases[] = {
        {"every scan", {0, 25, 50, 75}, {0, 0, 0, 0}},
        {"one gap", {0, 25, 75, 100}, {0, 0, 1, 0}},
        {"1.48 periods is jitter", {0, 37}, {0, 0}},
        {"1.6 periods is a missed scan", {0, 40}, {0, 1}},
        {"2.6 periods are two", {0, 65}, {0, 2}},
        {"a long gap", {1000, 1000 + 25 * 41}, {0, 40}, {0, 25 * 41}},
        {"a long gap caught up in a burst",
         {0, 25, 50, 3000, 3025},
         {0, 0, 0, 117, 0},
         {0, 25, 50, 3000, 3001}},
        {"scans held up, then the gap",
         {0, 25, 50, 1100, 1125},
         {0, 0, 0, 41, 0},
         {0, 1025, 1026, 1100, 1125}},
        {"across the wrap", {kTop - 50, kTop - 25, 0, 25}, {0, 0, 0, 0}},
        {"a gap across the wrap", {kTop - 50, kTop - 25, 25, 100}, {0, 0, 1, 2}},
        {"stamps less a time offset", {-75, -50, 0}, {0, 0, 1}},
        {"the same scan twice", {500, 500, 525}, {0, 0, 0}},
        {"a jittering clock", {0, 26, 49, 76, 99}, {0, 0, 0, 0, 0}},
        {"clock set back 5 s", {100000, 100025, 95050, 95075, 95125}, {0, 0, -1, 0, 1}},
        {"clock set back to 0", {9000000, 0, 25}, {0, -1, 0}},
        {"a leap of more than half the wrap", {0, kTop / 2 + 25, kTop / 2 + 50}, {0, -1, 0}},
        {"the clock jumps 3 s ahead", {0, 25, 3050, 3075, 3125}, {0, 0, -2, 0, 1}},
        {"a leap far beyond the host's wait", {0, 25 + 61000}, {0, -1}},
    };
    // A forward jump of half the wrap is a real gap when the host's clock moved just as far: kTop
    // / 2 / 25 - 1 scans are missed.
    MissedScans longWait(25);
    longWait.add(0, 0);
    EXPECT_EQ(longWait.add(kTop / 2, kTop / 2).missed, kTop / 2 / 25 - 1)
        << "a gap of half the wrap is real when the host waited as long";

    for (const auto& c : cases) {
        MissedScans counter(25);
        qint64 total = 0, resets = 0;
        for (std::size_t i = 0; i < c.stamps.size(); ++i) {
            // Without arrivals listed, scan i arrives at i * 25 ms, so the host's clock agrees
            // with the stamps.
            const qint64 arrival = c.arrivals.empty() ? static_cast<qint64>(i) * 25 : c.arrivals[i];
            const MissedScans::Gap gap = counter.add(c.stamps[i], arrival);
            // A row value of -1 expects clockReset and -2 expects a forward step, each with no
            // missed scans; both kinds add to the reset count.
            EXPECT_EQ(gap.clockReset, c.missed[i] == -1) << c.what << ", scan " << i;
            EXPECT_EQ(gap.steppedForwardMs > 0, c.missed[i] == -2) << c.what << ", scan " << i;
            // The cases show the gap divided by the period, rounded to the nearest whole number,
            // less one: 37 / 25 = 1.48 gives 0, 65 / 25 = 2.6 gives 2, and the burst 2950 / 25 =
            // 118 gives 117. The held-up case counts 41 from its stamps, though the host saw 74 ms
            // between those arrivals.
            EXPECT_EQ(gap.missed, std::max<qint64>(0, c.missed[i])) << c.what << ", scan " << i;
            total += std::max<qint64>(0, c.missed[i]);
            resets += c.missed[i] < 0 ? 1 : 0;
        }
        EXPECT_EQ(counter.total(), total) << c.what;
        EXPECT_EQ(counter.clockResets(), resets) << c.what;
        // Without a fault no gap is booked as time spent reconnecting.
        EXPECT_EQ(counter.whileReconnecting(), 0) << c.what;
    }
}

TEST(MissedScans, AcrossFaultsAndPauses)
{
    // Scans arrive (host ms) as stamped unless the case says otherwise; a fault between the
    // second and third scan.
    const struct {
        const char* what;
        qint64 thirdStamp;
        qint64 thirdArrives; // host ms
        qint64 missed;
    } cases[] = {
        // 60 s away, the scanner's clock ran on: its own gap counts, exactly
        {"clock ran on", 25 + 60025, 25 + 60300, 60000 / 25},
        // restarted scanner: its clock says 1 s, the host's 90 s
        {"scanner restarted", 1000, 25 + 90000, 90000 / 25 - 1},
        // away longer than half the wrap: only the host's clock can tell
        {"away for three hours", 25 + 3 * 3600000, 25 + 3 * 3600000, 3 * 3600000 / 25 - 1},
    };
    for (const auto& c : cases) {
        MissedScans counter(25);
        counter.add(0, 0);
        counter.add(25, 25);
        counter.fault();
        // After fault() the next gap is flagged afterFault. With the scanner's clock running on it
        // is counted from the stamps, 60025 / 25 - 1 = 2400; when the stamps disagree with the
        // host's 90 s, the host's time gives 90000 / 25 - 1.
        const MissedScans::Gap gap = counter.add(c.thirdStamp, c.thirdArrives);
        EXPECT_TRUE(gap.afterFault) << c.what;
        EXPECT_FALSE(gap.clockReset) << c.what;
        EXPECT_EQ(gap.missed, c.missed) << c.what;
        // The gap after a fault goes both to the reconnecting count and to the total.
        EXPECT_EQ(counter.whileReconnecting(), c.missed) << c.what;
        EXPECT_EQ(counter.total(), c.missed) << c.what;
        // A scan 50 ms later misses one and leaves the reconnecting count unchanged.
        EXPECT_EQ(counter.add(c.thirdStamp + 50, c.thirdArrives + 50).missed, 1)
            << c.what << ": the stream after the fault counts as usual";
        EXPECT_EQ(counter.whileReconnecting(), c.missed) << c.what;
    }

    MissedScans stopped(25);
    stopped.add(0, 1000);
    stopped.fault();
    // The last scan arrived at host 1000 ms; stopping 260 ms later gives 260 / 25 = 10.4, counted
    // as 10 scans.
    stopped.finish(1000 + 10 * 25 + 10);
    EXPECT_EQ(stopped.whileReconnecting(), 10) << "a stop during the retry pause counts the time away";
    // A second finish adds nothing, whatever its time.
    stopped.finish(1000 + 99 * 25);
    EXPECT_EQ(stopped.total(), 10) << "counted once";

    MissedScans window(25);
    window.add(0, 0);
    // A pause with no fault stands for a closed window: the 25 s before the next scan and the time
    // up to finish are not counted.
    window.pause(10); // closing time: no fault
    EXPECT_EQ(window.add(25 * 1000, 25 * 1000).missed, 0);
    window.finish(50 * 1000);
    EXPECT_EQ(window.total(), 0);

    MissedScans neverStarted(25);
    neverStarted.fault();
    neverStarted.finish(100000);
    EXPECT_EQ(neverStarted.total(), 0) << "nothing to measure from before the first scan";
}

TEST(MissedScans, TimeInTheWindowWithoutAScannerIsMissed)
{
    // The window opens at 1000 ms (host); the scanner's stamps have nothing to do with it.
    const struct {
        const char* what;
        bool connectFails;
        qint64 firstScanAt; // host ms; -1: none before the window closes at 61000
        qint64 missed;
        qint64 period = 25;
    } cases[] = {
        {"dead for 70 s", true, 1000 + 70000, 70000 / 25 - 1},
        {"answers at once: the connect is no gap", false, 1000 + 500, 0},
        {"dead until closing time", true, -1, 60000 / 25},
        {"dead since the run began: no period known", true, -1, 0, 0},
    };
    for (const auto& c : cases) {
        MissedScans counter(c.period);
        // With a period the counter already knows a scan and a pause from before the window; the
        // period-0 case starts with no history at all.
        if (c.period == 25) {
            counter.add(500, 0); // a day before, the last scan
            counter.pause(100);
        }
        counter.windowOpened(1000);
        if (c.connectFails)
            counter.fault();
        if (c.firstScanAt >= 0) {
            // The period is set before the first scan in the window, which is needed for the "dead
            // for 70 s" case: 70000 / 25 - 1 = 2799.
            counter.setScanMsec(25);
            // Stamp 123456 has no relation to the host's clock; only the arrival time measures the
            // dead time in the window.
            EXPECT_EQ(counter.add(123456, c.firstScanAt).missed, c.missed) << c.what;
            EXPECT_EQ(counter.add(123456 + 25, c.firstScanAt + 25).missed, 0) << c.what;
        } else {
            counter.fault(); // the retries go on
            // Still faulted when the window closes at 61000 ms: all 60000 ms count as missed,
            // 60000 / 25 = 2400, with no one subtracted since no scan ends the gap.
            counter.pause(61000);
        }
        EXPECT_EQ(counter.total(), c.missed) << c.what;
        // finish after the count changes nothing: no gap is counted twice.
        counter.finish(200000);
        EXPECT_EQ(counter.total(), c.missed) << c.what << ": counted once";
    }
}

TEST(CaptureFailures, DenseFailuresEndAPartSporadicOnesDoNot)
{
    // The outcome pattern repeats for `captures` captures; the capture that ends the part
    // (counting from 1), or 0 when none does.
    const struct {
        const char* what;
        CaptureFailures::Rule rule;
        int failEvery; // every Nth capture fails
        int captures;
        int endsAt;
    } cases[] = {
        {"1 in 98 for 10,000 captures", CaptureFailures::Rule::Dense, 98, 10000, 0},
        {"1 in 12", CaptureFailures::Rule::Dense, 12, 10000, 0},
        {"1 in 10: the 10th failure is within 100 of the 1st", CaptureFailures::Rule::Dense, 10, 10000, 100},
        {"every capture", CaptureFailures::Rule::Dense, 1, 10000, 10},
        {"per file: 1 in 98 ends it at the 10th", CaptureFailures::Rule::PerFile, 98, 10000, 980},
        {"per file: every capture", CaptureFailures::Rule::PerFile, 1, 100, 10},
    };
    for (const auto& c : cases) {
        // Ten failures are the limit. Under Dense, ten must fall within 100 captures: failing
        // every 10th puts failures 1 and 10 at captures 10 and 100, which ends the part, while
        // every 12th spreads them over 12 to 120 and never does. Under PerFile, ten failures in
        // one part end it however far apart, so every 98th ends at 980.
        CaptureFailures failures(10, c.rule);
        int endedAt = 0;
        for (int i = 1; i <= c.captures && endedAt == 0; ++i)
            if (failures.add(i % c.failEvery == 0))
                endedAt = i;
        EXPECT_EQ(endedAt, c.endsAt) << c.what;
    }

    CaptureFailures perFile(10, CaptureFailures::Rule::PerFile);
    for (int i = 0; i < 9; ++i)
        perFile.add(true);
    // newPart clears the per-file count, so the tenth failure overall does not end the new part.
    perFile.newPart();
    EXPECT_FALSE(perFile.add(true)) << "per file: a new part counts afresh";
    CaptureFailures dense(10);
    for (int i = 0; i < 9; ++i)
        dense.add(true);
    // Under Dense the failures before newPart still count, so the tenth ends the part; reset, as
    // after a reconnect, clears them.
    dense.newPart();
    EXPECT_TRUE(dense.add(true)) << "dense: a new part does not mend the scanner";
    dense.reset();
    EXPECT_FALSE(dense.add(true)) << "a reconnect does";
}

TEST(ByteSize, ParsedAndShown)
{
    const struct {
        const char* text;
        // Multipliers are powers of 1024, any case, with an optional B or iB; spaces around the
        // number and unit are allowed and a decimal fraction scales ("1.5G" is 3 << 29). Signs,
        // exponents, a unit alone, unknown units and sizes too large are refused.
        qint64 bytes; // -1: refused
    } sizes[] = {
        {"256M", 256LL << 20},
        {"2G", 2LL << 30},
        {"500m", 500LL << 20},
        {"1.5G", 3LL << 29},
        {"4096", 4096},
        {"10K", 10240},
        {"1T", 1LL << 40},
        {"500MB", 500LL << 20},
        {"2GiB", 2LL << 30},
        {" 1 G ", 1LL << 30},
        {"0", 0},
        {"", -1},
        {"abc", -1},
        {"-5M", -1},
        {"5X", -1},
        {"1e9", -1},
        {"M", -1},
        {"99999999999T", -1},
    };
    for (const auto& s : sizes) {
        const auto parsed = parseByteSize(s.text);
        // The parse returns an empty optional on refusal, so value_or(-1) matches the table's
        // marker.
        EXPECT_EQ(parsed.value_or(-1), s.bytes) << s.text;
    }
    // The cases show bytes below 1 KB, one decimal below ten units (3789 / 1024 reads "3.7 KB")
    // and whole numbers from ten up.
    EXPECT_EQ(formatByteSize(512), "512 bytes");
    EXPECT_EQ(formatByteSize(3789), "3.7 KB");
    EXPECT_EQ(formatByteSize(256LL << 20), "256 MB");
    EXPECT_EQ(formatByteSize(3LL << 29), "1.5 GB");
    EXPECT_EQ(formatByteSize(37LL << 30), "37 GB");

    // Two sizes that would read the same get the digits that tell them apart.
    const struct {
        qint64 a, b;
        const char* aText;
        const char* bText;
    } pairs[] = {
        {8176LL << 10, 8192LL << 10, "7.98 MB", "8.00 MB"},
        {100LL << 20, 256LL << 20, "100 MB", "256 MB"},
        {(8LL << 20) - 1, 8LL << 20, "8388607 bytes", "8388608 bytes"},
        {8LL << 20, 8LL << 20, "8.0 MB", "8.0 MB"},
    };
    for (const auto& p : pairs) {
        const auto texts = formatByteSizesApart(p.a, p.b);
        EXPECT_EQ(texts.first, p.aText) << p.a;
        EXPECT_EQ(texts.second, p.bText) << p.b;
    }
}

TEST(DiskGuard, StopsBelowTheReserve)
{
    qint64 free = 300LL << 20;
    int probes = 0;
    // The probe lambda counts calls and returns whatever free holds at the time, so the test can
    // shrink the disk between checks.
    DiskGuard guard(256LL << 20, [&](const QString&) {
        ++probes;
        return FreeSpace{true, free, {}};
    });
    guard.setFolder("/data/run");
    EXPECT_TRUE(guard.check());
    // checkWhenDue takes the bytes written since the last call and probes only after a quarter of
    // the reserve, 64 MB, has built up.
    EXPECT_TRUE(guard.checkWhenDue(1000)) << "asked again only when due";
    EXPECT_EQ(probes, 1);
    free = 100LL << 20;
    // 1000 bytes plus 63 MB is still under 64 MB, so the old answer stands even though the disk
    // has shrunk.
    EXPECT_TRUE(guard.checkWhenDue(63LL << 20)) << "a quarter of the reserve not written yet";
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(guard.checkWhenDue(1LL << 20)) << "a quarter of the reserve written since";
    EXPECT_EQ(probes, 2);
    // The message uses the sizes told apart, as the 7.98 MB against 8.00 MB case below shows.
    EXPECT_EQ(guard.problem(),
              "Disk almost full: only 100 MB free in /data/run, less than the reserve of 256 MB.");
    EXPECT_EQ(guard.freeBytes(), 100LL << 20);
    free = 8176LL << 10;
    DiskGuard close(8LL << 20, [&](const QString&) { return FreeSpace{true, free, {}}; });
    close.setFolder("/data/run");
    EXPECT_FALSE(close.check());
    EXPECT_EQ(close.problem(),
              "Disk almost full: only 7.98 MB free in /data/run, less than the reserve of 8.00 MB.");

    DiskGuard unknown(1, [](const QString&) { return FreeSpace{false, 0, "No such file or directory"}; });
    // When the free space is not known, check passes.
    EXPECT_TRUE(unknown.check()) << "a folder that cannot be asked does not stop a recording";
}

TEST(DiskGuard, AsksTheRealFileSystem)
{
    QTemporaryDir dir;
    const FreeSpace space = freeSpaceOf(dir.path());
    ASSERT_TRUE(space.known) << space.error;
    EXPECT_GT(space.bytes, 0);
    // Built without a probe the guard asks the real file system; a reserve of four times the free
    // space plus 1 TiB cannot be met.
    DiskGuard guard(space.bytes * 4 + (1LL << 40));
    guard.setFolder(dir.path());
    EXPECT_FALSE(guard.check()) << "no disk here has that much free";

    const FreeSpace missing = freeSpaceOf(dir.filePath("no/such/folder"));
    EXPECT_FALSE(missing.known);
    // The error text for a missing folder is the system's own message.
    EXPECT_EQ(missing.error, "No such file or directory");
}

TEST(ByteAverage, StartsAt2000AndFollowsTheSamples)
{
    // The cases fit a window of the last 40 samples that starts filled with 2000: one 6000 gives
    // 2100, and forty give exactly 6000.
    ByteAverage average;
    EXPECT_EQ(average.average(), 2000);
    average.add(6000); // (39 * 2000 + 6000) / 40
    EXPECT_EQ(average.average(), 2100);
    for (int i = 0; i < 39; ++i)
        average.add(6000);
    EXPECT_EQ(average.average(), 6000);
    for (int i = 0; i < 10; ++i)
        average.add(-2);
    // Ten samples of -2 replace ten of the 6000s and are taken as they are: (30 * 6000 - 20) / 40
    // = 4499.5, which the integer average shows as 4499.
    EXPECT_EQ(average.average(), (30 * 6000 - 20) / 40);
}
