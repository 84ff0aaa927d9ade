/*
 * Tests for turning a shot record's header into ShotState and for ShotProcessor's handling of each
 * shot. Records come from buildRecord, filled from RecordFields. The Decoder helper keeps its
 * settings, command and state across calls, so a test can feed several headers and then look at
 * what has built up. RecordingPainter stands in for the painter: at each paint it copies the
 * profile entry from two shots back and the oldest and newest echo lines, which lets the
 * ShotProcessor tests check the histories' lag and seeding.
 */
#include "document/sonar_settings.h"
#include "link/header_decoder.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Settings, command and state live as long as the helper, so each decode sees what earlier decodes
// left behind.
struct Decoder {
    SonarSettings settings;
    SwitchCommand command;
    ShotState state;
    bool playback = false;

    // The context is rebuilt on every call, so a change to settings or playback between calls
    // applies to the next record.
    HeaderDecodeResult decode(const RecordFields& fields)
    {
        const std::vector<std::uint8_t> r = buildRecord(fields);
        HeaderDecodeContext context;
        context.settings = &settings;
        context.command = &command;
        context.playback = playback;
        return decodeShotHeader(r.data(), r.size(), context, state);
    }
};

// Records what the painter saw, shot by shot.
struct RecordingPainter : ShotPainter {
    std::vector<ProfileHistory::Entry> profileDrawn;
    std::vector<EchoHistory::Line> oldest, newest;
    // Each field gets exactly one entry per paint, so an index into them is the number of the
    // painted shot, with rejected records skipped.
    void paintShot(ShotState& state, const SonarSettings&, const SwitchCommand&) override
    {
        profileDrawn.push_back(state.profileHistory.twoShotsBack());
        oldest.push_back(state.echoHistory.oldest());
        newest.push_back(state.echoHistory.newest());
    }
};

} // namespace

// In these rows 600 gives 0 degrees and 700 with the up/down flag gives 330, the mirror of 30. The
// 8191 and 566 rows expect more than 360, so the function is not asked to fold its result into one
// turn.
TEST(HeaderDecodingTest, HeadAngles)
{
    const struct {
        int position, upDown, zero;
        double degrees;
    } cases[] = {
        {600, 0, 0, 0.0},   {0, 0, 0, 180.0},   {1800, 0, 0, 0.0}, {8191, 0, 0, 1917.3},
        {700, 1, 0, 330.0}, {566, 0, 1, 529.8}, {0, 0, 1, 360.0},  {1200, 0, 0, 180.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.degrees, headAngleForPosition(c.position, c.upDown, c.zero), 1e-9)
            << c.position << " " << c.upDown << " " << c.zero;
}

// Taken together the rows give the rule: pitch is negated when fwd is 1, and roll is negated when
// fwd and zero differ, for example fwd 1, zero 0 negates both.
TEST(HeaderDecodingTest, MountingFlips)
{
    const struct {
        int fwd, zero;
        double pitch, roll;
    } cases[] = {
        {1, 1, -1.0, 2.0},
        {0, 1, 1.0, -2.0},
        {1, 0, -1.0, -2.0},
        {0, 0, 1.0, 2.0},
    };
    for (const auto& c : cases) {
        double pitch = 1.0, roll = 2.0;
        applyMountingFlips(pitch, roll, c.fwd, c.zero);
        EXPECT_EQ(c.pitch, pitch) << c.fwd << c.zero;
        EXPECT_EQ(c.roll, roll) << c.fwd << c.zero;
    }
}

// Pitch word 0x0190 is 400 counts, which at 40 counts a degree is 10 degrees. With an offset of 85
// the sum, 95, is held at 90.
TEST(HeaderDecodingTest, PitchOffsetClampsAndRejectedMarkerChangesOnlyTheText)
{
    Decoder d;
    RecordFields fields;
    fields.pitchWord = 0x0190;
    fields.headPosition = 700;
    fields.profileRange = 1234;
    ASSERT_TRUE(d.decode(fields).accepted);
    EXPECT_DOUBLE_EQ(10.0, d.state.tilt.pitch);
    d.settings.pitchOffset = 85.0;
    ASSERT_TRUE(d.decode(fields).accepted);
    EXPECT_DOUBLE_EQ(90.0, d.state.tilt.pitch);
    EXPECT_EQ(1234.0, d.state.rawProfileRange);
    EXPECT_EQ(4, d.state.rangeIndex); // from command byte 3, not the received code
    EXPECT_DOUBLE_EQ(1.0, d.state.rangeMetres);

    RecordFields bad = fields;
    std::strcpy(bad.marker, "YEQ");
    // A new position makes any leak from the rejected record into the state show up as a changed
    // headPosition.
    bad.headPosition = 0;
    EXPECT_FALSE(d.decode(bad).accepted);
    EXPECT_STREQ("YEQ", d.state.headerText.data());
    EXPECT_EQ(700, d.state.headPosition);
    EXPECT_DOUBLE_EQ(90.0, d.state.tilt.pitch);
}

// Twenty valid samples fill one window. The average is taken, the count starts again at zero, and
// validity is kept per axis, so roll stays invalid because its word never carried the valid bit.
TEST(HeaderDecodingTest, TwentySampleWindowAndValidAccumulators)
{
    Decoder d;
    RecordFields fields;
    fields.pitchWord = 40 | 0x8000; // 1.0 degree, valid
    for (int i = 0; i < 20; ++i)
        d.decode(fields);
    EXPECT_DOUBLE_EQ(1.0, d.state.tilt.pitchAverage);
    EXPECT_EQ(0, d.state.tilt.sampleCount);
    EXPECT_EQ(1, d.state.tilt.pitchValid);
    EXPECT_EQ(0, d.state.tilt.rollValid);
    fields.pitchWord = 120; // 3.0 degrees, not valid
    d.decode(fields);
    EXPECT_DOUBLE_EQ(1.0, d.state.tilt.pitchAverage);
    EXPECT_EQ(1, d.state.tilt.sampleCount);
    EXPECT_DOUBLE_EQ(3.0, d.state.tilt.pitchSum);
    EXPECT_EQ(1, d.state.tilt.pitchValid); // seeded from the previous window
}

// Roll is 200 counts, 5 degrees. With correction on it is added to the 30-degree head angle,
// giving 35. An external value of -2.5 takes the place of the head's roll: 30 - 2.5 = 27.5.
TEST(HeaderDecodingTest, RollCorrectionFromHeadOrExternalSensor)
{
    RecordFields fields;
    fields.rollWord = 200 | 0x8000; // 5 degrees, valid
    fields.headPosition = 700;      // 30 degrees
    {
        Decoder d;
        d.decode(fields);
        EXPECT_DOUBLE_EQ(30.0, d.state.headAngle); // correction off
    }
    {
        Decoder d;
        d.settings.rollCorrection = 1;
        d.decode(fields);
        EXPECT_NEAR(35.0, d.state.headAngle, 1e-9);
        EXPECT_NEAR(35.0, d.state.profileHistory.current().angle, 1e-9);
    }
    {
        Decoder d;
        d.settings.rollCorrection = 1;
        d.settings.useExtPrd = 1;
        const std::vector<std::uint8_t> r = buildRecord(fields);
        // The last two initializers turn on the external sensor path and give it -2.5 degrees.
        HeaderDecodeContext context{&d.settings, &d.command, false, true, -2.5};
        decodeShotHeader(r.data(), r.size(), context, d.state);
        EXPECT_NEAR(27.5, d.state.headAngle, 1e-9);
    }
}

TEST(HeaderDecodingTest, PlaybackRangeCodeChangeClearsHistory)
{
    Decoder d;
    d.playback = true;
    RecordFields fields;
    fields.rangeCode = 10;
    d.state.echoHistory.shift(EchoHistory::Line{}); // consume the first-shot flag
    EXPECT_FALSE(d.decode(fields).rangeCodeChanged);
    EXPECT_FALSE(d.state.echoHistory.firstShot());
    fields.rangeCode = 30;
    EXPECT_TRUE(d.decode(fields).rangeCodeChanged);
    EXPECT_EQ(30, d.command.rangeCode());
    // Code 30 maps to index 6 in the range table, the same mapping RangeTableTest checks.
    EXPECT_EQ(6, d.state.rangeIndex);
    EXPECT_TRUE(d.state.echoHistory.firstShot());

    Decoder live; // real time ignores the received code
    fields.rangeCode = 30;
    EXPECT_FALSE(live.decode(fields).rangeCodeChanged);
    EXPECT_EQ(10, live.command.rangeCode());
}

TEST(ShotProcessorTest, HistoriesProfileLagAndRepaintEveryThirdShot)
{
    RecordingPainter painter;
    ShotProcessor processor(&painter);
    ShotContext context;
    Clock::time_point now = Clock::now();
    int repaints = 0;
    for (int shot = 0; shot < 6; ++shot) {
        RecordFields fields;
        fields.headPosition = 600 + 10 * shot; // 3 degrees per shot
        fields.profileRange = 100 + shot;
        fields.echoFill = static_cast<std::uint8_t>(10 + shot);
        const std::vector<std::uint8_t> r = buildRecord(fields);
        // Shots 20 ms apart are what give the 20 ms shot period expected below.
        now += std::chrono::milliseconds(20);
        const ShotOutcome o = processor.processShot(r.data(), r.size(), context, now);
        EXPECT_TRUE(o.painted);
        repaints += o.repaintRequested;
        if (shot == 1) { // a rejected record in between counts for nothing
            std::vector<std::uint8_t> bad = buildRecord({});
            bad[0] = 'X';
            const ShotOutcome rejected = processor.processShot(bad.data(), bad.size(), context, now);
            EXPECT_FALSE(rejected.painted);
            EXPECT_FALSE(rejected.repaintRequested);
        }
    }
    // Six painted shots with a repaint every third give two requests. The rejected record requests
    // none.
    EXPECT_EQ(2, repaints);
    // The rejected record does not add to the counter: six shots, six counts.
    EXPECT_EQ(6, processor.state().shotCounter);
    EXPECT_NEAR(20.0, processor.state().shotPeriodMs, 1e-6);
    ASSERT_EQ(6u, painter.profileDrawn.size());
    // The first shot seeds all three lines; later shots shift.
    EXPECT_EQ(10, painter.oldest[0][0]);
    EXPECT_EQ(10, painter.newest[0][0]);
    EXPECT_EQ(12, painter.newest[2][0]);
    EXPECT_EQ(10, painter.oldest[2][0]);
    // Shot n draws the profile point received in shot n - 2, at that shot's angle.
    EXPECT_EQ(103.0, painter.profileDrawn[5].rawRange);
    EXPECT_NEAR(9.0, painter.profileDrawn[5].angle, 1e-9);
    // The previous head angle is the last shot's own angle, 5 × 3 = 15 degrees.
    EXPECT_DOUBLE_EQ(15.0, processor.state().previousHeadAngle);
}

TEST(ShotProcessorTest, ReseedAfterRangeChangeAndLongRecordKinds)
{
    RecordingPainter painter;
    ShotProcessor processor(&painter);
    ShotContext context;
    RecordFields fields;
    fields.echoFill = 7;
    auto yaq = buildRecord(fields);
    processor.processShot(yaq.data(), yaq.size(), context, Clock::now());
    fields.echoFill = 9;
    yaq = buildRecord(fields);
    processor.processShot(yaq.data(), yaq.size(), context, Clock::now());
    // After two shots the oldest line still holds the first shot's seed, 7, because that shot
    // filled every line.
    EXPECT_EQ(7, painter.oldest.back()[0]);

    // The reseed flag makes the next shot fill all lines again, as on a first shot, so oldest and
    // newest both become 11.
    context.reseedEchoHistory = true;
    fields.echoFill = 11;
    yaq = buildRecord(fields);
    processor.processShot(yaq.data(), yaq.size(), context, Clock::now());
    EXPECT_EQ(11, painter.oldest.back()[0]);
    EXPECT_EQ(11, painter.newest.back()[0]);

    // A header-only kind repeats the previous echo line.
    context.reseedEchoHistory = false;
    RecordFields ybq;
    std::strcpy(ybq.marker, "YBQ");
    const auto header = buildRecord(ybq);
    EXPECT_TRUE(processor.processShot(header.data(), header.size(), context, Clock::now()).painted);
    EXPECT_EQ(11, painter.newest.back()[0]);

    // No data: skipped entirely.
    context.noData = true;
    EXPECT_FALSE(processor.processShot(yaq.data(), yaq.size(), context, Clock::now()).painted);
    // Three YAQ shots plus the YBQ shot make four. A shot with noData adds nothing.
    EXPECT_EQ(4, processor.state().shotCounter);
}

// Only the 32-byte header is needed for a paint. A record one byte short of its 283 bytes is still
// painted, and anything shorter than the header is refused without reading past the buffer.
TEST(ShotProcessorTest, ShortAndOddBuffersNeverOverrun)
{
    ShotProcessor processor;
    ShotContext context;
    const std::vector<std::uint8_t> yaq = buildRecord({});
    for (std::size_t size : {0u, 1u, 3u, 31u, 32u, 33u, 282u}) {
        std::vector<std::uint8_t> cut(yaq.begin(), yaq.begin() + static_cast<std::ptrdiff_t>(size));
        const ShotOutcome o = processor.processShot(cut.data(), cut.size(), context, Clock::now());
        EXPECT_EQ(size >= 32, o.painted) << size;
    }
}
