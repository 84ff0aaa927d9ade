/*
 * Tests the simulated sonar head. They cover reply layout and header decoding, attitude-word
 * encoding, stepping in full-circle and sector modes, and wall geometry for circular, horse-shoe,
 * oval and sediment-filled pipes. They also cover profile range against range code and minimum
 * range, echo peaks and gain, debris, command framing and fault injection. quietCircle gives a
 * centred circular pipe with no noise or debris, so expected distances can be worked out exactly.
 * profileMetres and peakCell read results back out of the reply bytes.
 */
#include "head_model.h"
#include "head_server.h"

#include "link/return_record.h"
#include "link/switch_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using sim::HeadModel;
using sim::PipeConfig;

const std::uint8_t* bytes(const QByteArray& a)
{
    return reinterpret_cast<const std::uint8_t*>(a.constData());
}

PipeConfig quietCircle(double diameter)
{
    PipeConfig pipe;
    pipe.diameter = diameter;
    pipe.offsetX = 0.0;
    pipe.offsetY = 0.0;
    pipe.rangeNoise = 0.0;
    pipe.debrisCount = 0;
    return pipe;
}

double profileMetres(const QByteArray& reply)
{
    const auto header = return_record::decodeHeader(bytes(reply), static_cast<std::size_t>(reply.size()));
    // -1 marks a reply whose header fails to decode, kept apart from 0, which the tests read as no
    // detection.
    return header ? header->profileRange * return_record::kProfileMetresPerCount : -1.0;
}

int peakCell(const QByteArray& reply, int from)
{
    int best = from;
    // Echo cells start at reply byte 32 and run for 250 cells. Starting at from skips the cells
    // nearest the head, and the strict comparison keeps the earliest cell on ties.
    for (int i = from; i < 250; ++i) {
        if (static_cast<std::uint8_t>(reply[32 + i]) > static_cast<std::uint8_t>(reply[32 + best]))
            best = i;
    }
    return best;
}

TEST(HeadModel, ReplyIsAYaqRecordTheProgramDecodes)
{
    PipeConfig pipe = quietCircle(1.0);
    pipe.pitch = 10.0;
    pipe.roll = -20.0;
    HeadModel head(pipe);
    SwitchCommand command;
    command.setRangeCode(20);
    const QByteArray reply = head.reply(command.toByteArray());

    ASSERT_EQ(reply.size(), static_cast<int>(return_record::kYaqLength));
    EXPECT_EQ(return_record::lengthForMarker(bytes(reply), 3), return_record::kYaqLength);
    const auto header = return_record::decodeHeader(bytes(reply), static_cast<std::size_t>(reply.size()));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->rangeCode, 20);
    EXPECT_EQ(header->dataByteCount, 250);
    EXPECT_EQ(header->headPosition, 600); // train 60, the first ping stays on the sector centre
    // Index 282 is the final byte of the full-length reply checked above.
    EXPECT_EQ(static_cast<std::uint8_t>(reply[282]), 0xFC);
    const auto roll = return_record::decodeTiltWord(header->rollWord);
    const auto pitch = return_record::decodeTiltWord(header->pitchWord);
    EXPECT_TRUE(roll.valid);
    EXPECT_TRUE(pitch.valid);
    EXPECT_NEAR(roll.degrees(), -20.0, 0.5);
    EXPECT_NEAR(pitch.degrees(), 10.0, 0.5);
    // A 1 m pipe puts the wall 0.5 m from the centred head, and the profile is counted from the
    // echo start.
    EXPECT_NEAR(profileMetres(reply), 0.5 - sim::echoStartMetres(20, 10), 0.002);
}

TEST(HeadModel, RejectsCommandsOfTheWrongSize)
{
    HeadModel head;
    SwitchCommand command;
    // A reply comes only for a command of exact length: both one byte short and one byte long give
    // an empty reply.
    EXPECT_TRUE(head.reply(command.toByteArray().left(26)).isEmpty());
    EXPECT_TRUE(head.reply(command.toByteArray() + "x").isEmpty());
}

TEST(HeadModel, AttitudeWordsUseFourteenBitTwosComplement)
{
    struct Case {
        double degrees;
        std::uint16_t word;
    } cases[] = {{0.0, 0x8000}, {-0.025, 0xBFFF}, {10.0, 0x8190}, {-204.8, 0xA000}, {500.0, 0x9FFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(sim::encodeAttitudeWord(c.degrees, true), c.word) << c.degrees;
        EXPECT_NEAR(return_record::decodeTiltWord(c.word).degrees(), std::clamp(c.degrees, -204.8, 204.775),
                    1e-9);
    }
    EXPECT_EQ(sim::encodeAttitudeWord(-0.025, false), 0x3FFF);
}

TEST(HeadModel, FullCircleStepsAndWraps)
{
    HeadModel head(quietCircle(1.0));
    SwitchCommand command; // sector 120 = full circle (train has no say), step 3
    command.setTrain(10);
    head.reply(command.toByteArray());
    EXPECT_EQ(head.position(), 600);
    for (int i = 0; i < 198; ++i)
        head.reply(command.toByteArray());
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        head.reply(command.toByteArray());
        seen.push_back(head.position());
    }
    // The first ping stays at 600 and 198 more steps of 3 reach 1194. The next four are 1197, then
    // the wrap past 1200 to 0, then 3 and 6.
    EXPECT_EQ(seen, (std::vector<int>{1197, 0, 3, 6}));
}

TEST(HeadModel, SectorSweepsBetweenItsEdgesAndHonoursReverse)
{
    HeadModel head(quietCircle(1.0));
    SwitchCommand command;
    command.setTrain(60);       // centre at position 600
    command.setSectorWidth(10); // 30 degrees: 600 +- 50
    command.setStepSize(4);
    std::set<int> positions;
    int reversals = 0;
    bool lastDirection = true;
    for (int i = 0; i < 200; ++i) {
        const QByteArray reply = head.reply(command.toByteArray());
        const auto header = return_record::decodeHeader(bytes(reply), static_cast<std::size_t>(reply.size()));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->headPosition, head.position());
        EXPECT_EQ(header->stepDirection, head.direction() ? 1 : 0);
        positions.insert(head.position());
        if (i > 0 && head.direction() != lastDirection)
            ++reversals;
        lastDirection = head.direction();
    }
    // Both sector edges, 600 - 50 and 600 + 50, are reached.
    EXPECT_EQ(*positions.begin(), 550);
    EXPECT_EQ(*positions.rbegin(), 650);
    EXPECT_GT(reversals, 5);

    const int before = head.position();
    const bool direction = head.direction();
    command.requestReverse();
    head.reply(command.toByteArray());
    EXPECT_NE(head.direction(), direction);
    // The exact ±4 check is limited to positions at least 8 inside each edge, so the reversed step
    // cannot run into an edge.
    if (before >= 558 && before <= 642) {
        EXPECT_EQ(head.position(), before + (direction ? -4 : 4));
    }
}

TEST(HeadModel, ProfileRangeFollowsTheWallAndTheMinimumRange)
{
    struct Case {
        const char* what;
        int rangeCode;
        int minRangeCm;
        double expected; // metres, 0 = no detection
    } cases[] = {
        {"wall inside the range", 10, 0, 0.6},
        {"minimum range below the wall", 10, 50, 0.6},
        {"minimum range beyond the wall", 10, 70, 0.0},
        {"wall beyond the range", 6, 0, 0.0},
    };
    for (const Case& c : cases) {
        HeadModel head(quietCircle(1.2));
        SwitchCommand command;
        command.setRangeCode(static_cast<std::uint8_t>(c.rangeCode));
        command.setProfileMinRangeMetres(c.minRangeCm / 100.0);
        // The head counts the profile range from where it starts sampling: at range code 10
        // after 27.3 µs, 0.020475 m there and back at 1500 m/s.
        const double expected = c.expected > 0.0 ? c.expected - 0.020475 : 0.0;
        // Successive pings face different bearings, and the centred circle keeps the wall at the
        // same range for each.
        for (int i = 0; i < 40; ++i)
            EXPECT_NEAR(profileMetres(head.reply(command.toByteArray())), expected, 0.001) << c.what;
    }
}

TEST(HeadModel, SamplingStartsAfterTheRangeCodesDelayAndTheLongerPulse)
{
    // (delay + pulse - 10) µs at 1500 m/s, there and back; the delays are the display's table.
    const struct {
        int rangeCode, pulse;
        double metres;
    } cases[] = {
        {2, 10, 0.015975},  {10, 10, 0.020475}, {20, 10, 0.02445},
        {30, 30, 0.040725}, {60, 10, 0.03},     {11, 10, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sim::echoStartMetres(c.rangeCode, c.pulse), c.metres, 1e-9) << c.rangeCode;
}

TEST(HeadModel, OffsetHeadSeesNearAndFarWalls)
{
    PipeConfig pipe = quietCircle(1.0);
    pipe.offsetY = 0.2; // head above the centre
    HeadModel head(pipe);
    // The head sits 0.2 m above the centre of a 0.5 m radius: 0.3 m up, 0.7 m down, and sqrt(0.5²
    // - 0.2²) sideways.
    EXPECT_NEAR(head.wallDistance(0.0), 0.3, 0.001);
    EXPECT_NEAR(head.wallDistance(180.0), 0.7, 0.001);
    EXPECT_NEAR(head.wallDistance(90.0), std::sqrt(0.25 - 0.04), 0.001);
}

TEST(HeadModel, HorseShoeHasAnArchedTopAndADeeperFloor)
{
    PipeConfig pipe = quietCircle(1.0);
    pipe.shape = sim::PipeShape::HorseShoe;
    pipe.width = 1.6;
    pipe.height = 2.0;
    HeadModel head(pipe);
    EXPECT_NEAR(head.wallDistance(0.0), 0.8, 0.001);   // top of the half circle
    EXPECT_NEAR(head.wallDistance(90.0), 0.8, 0.001);  // side at the arch's springing line
    EXPECT_NEAR(head.wallDistance(180.0), 1.2, 0.001); // lowest floor point: height - width / 2
    // At 135° the ray meets the vertical side wall 0.8 m across, so its length is 0.8 / sin 45°,
    // which is 0.8√2.
    EXPECT_NEAR(head.wallDistance(135.0), 0.8 * std::sqrt(2.0), 0.001); // side wall below the arch
}

TEST(HeadModel, OvalAndSedimentShapeTheWall)
{
    struct Case {
        const char* what;
        bool oval;
        double fill;
        double angle;    // degrees, 0 up, clockwise
        double expected; // metres from the head at the pipe centre
    } cases[] = {
        {"oval side", true, 0.0, 90.0, 0.52},
        {"oval crown", true, 0.0, 0.0, 0.48},
        {"oval invert", true, 0.0, 180.0, 0.48},
        {"sediment surface", false, 0.15, 180.0, 0.35},
        {"wall above the sediment", false, 0.15, 0.0, 0.5},
        {"sediment in an oval", true, 0.1, 180.0, 0.38},
    };
    for (const Case& c : cases) {
        PipeConfig pipe = quietCircle(1.0);
        if (c.oval)
            pipe.shape = sim::PipeShape::Ellipse;
        pipe.fill = c.fill;
        EXPECT_NEAR(HeadModel(pipe).wallDistance(c.angle), c.expected, 0.001) << c.what;
    }
}

TEST(HeadModel, EchoPeaksAtTheWallAndGrowsWithGain)
{
    HeadModel head(quietCircle(1.0));
    SwitchCommand command; // 1 m range: 4 mm cells
    command.setGain(0);
    const QByteArray quiet = head.reply(command.toByteArray());
    command.setGain(30);
    const QByteArray loud = head.reply(command.toByteArray());
    // Cells start at the echo start: 0.5 m of wall is (0.5 - start) / cell size cells out.
    const int cell1m = static_cast<int>((0.5 - sim::echoStartMetres(10, 10)) / 0.004);
    const int cell2m = static_cast<int>((0.5 - sim::echoStartMetres(20, 10)) / 0.008);
    EXPECT_NEAR(peakCell(loud, 20), cell1m, 2);
    command.setRangeCode(20); // 2 m: 8 mm cells put the same wall at about half the cell index
    EXPECT_NEAR(peakCell(head.reply(command.toByteArray()), 10), cell2m, 2);
    // Raising gain from 0 to 30 must lift the wall cell by more than 50 counts.
    EXPECT_GT(static_cast<std::uint8_t>(loud[32 + cell1m]),
              static_cast<std::uint8_t>(quiet[32 + cell1m]) + 50);
}

TEST(HeadModel, DebrisShowsUpInFrontOfTheFloor)
{
    PipeConfig pipe = quietCircle(1.0);
    pipe.debrisCount = 3;
    HeadModel head(pipe);
    SwitchCommand command;
    command.setStepSize(1);
    int nearer = 0;
    for (int i = 0; i < 1200; ++i) {
        const double p = profileMetres(head.reply(command.toByteArray()));
        // Adding the echo start back gives distance from the head. Anything under 0.49 m lies in
        // front of the 0.5 m wall.
        if (p > 0.0 && p + sim::echoStartMetres(10, 10) < 0.49)
            ++nearer;
    }
    EXPECT_GT(nearer, 0);
    // 1200 single steps cover the circle once. The upper bound keeps the three debris items to a
    // minority of bearings.
    EXPECT_LT(nearer, 200);
}

TEST(CommandFramer, ResynchronisesOnStartAndEndBytes)
{
    const QByteArray command = SwitchCommand().toByteArray();
    QByteArray broken = command;
    broken[26] = 0x00; // a start byte without an end byte
    struct Case {
        const char* what;
        QByteArray stream;
        int commands;
    } cases[] = {
        {"clean", command + command, 2},
        {"leading garbage", QByteArray("\x01\x02\x03", 3) + command, 1},
        {"broken frame first", broken + command, 1},
        {"short", command.left(20), 0},
    };
    for (const Case& c : cases) {
        sim::CommandFramer framer;
        framer.append(c.stream);
        int n = 0;
        // next returns an empty array once no complete command remains, which ends the loop.
        for (QByteArray cmd = framer.next(); !cmd.isEmpty(); cmd = framer.next()) {
            EXPECT_EQ(cmd, command) << c.what;
            ++n;
        }
        EXPECT_EQ(n, c.commands) << c.what;
    }

    // A command split across two appends is held back until its last byte arrives.
    sim::CommandFramer split;
    split.append(command.left(10));
    EXPECT_TRUE(split.next().isEmpty());
    split.append(command.mid(10));
    EXPECT_EQ(split.next(), command);
}

TEST(FaultedReply, CountsRepliesForEachFault)
{
    const QByteArray command = SwitchCommand().toByteArray();
    sim::FaultConfig faults;
    faults.silenceAfter = 5;
    faults.shortRecordEvery = 2;
    faults.garbageEvery = 3;
    HeadModel head(quietCircle(1.0));
    std::vector<int> sizes;
    for (int sent = 0; sent < 6; ++sent)
        sizes.push_back(sim::faultedReply(head, faults, sent, command).size());
    // The 2nd and 4th replies are short (141 bytes) and the 3rd carries 19 extra bytes. The 6th is
    // empty because five replies were already sent.
    EXPECT_EQ(sizes, (std::vector<int>{283, 141, 283 + 19, 141, 283, 0}));
}

} // namespace
