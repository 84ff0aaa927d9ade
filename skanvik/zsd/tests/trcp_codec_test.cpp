/*
 * Tests the TRCP codec: six-bit value decoding, check characters, status parsing, echo
 * classification, data-line decoding across line breaks and echo separators, and the reuse of step
 * lists through StepPool.
 */
#include "zsd/trcp_codec.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>

using namespace zsd;
using namespace zsd::trcp;

namespace {

// Each character minus 48 gives six bits, first character most significant: "1Dh" is 1, 20 and 56,
// so 4096 + 1280 + 56 = 5432, and "oo" is 63 * 64 + 63 = 4095.
TEST(TrcpDecode, SixBitGroupsBigEndian)
{
    struct Case {
        const char* chars;
        int expected;
    } cases[] = {
        {"1Dh", (1 << 12) | (20 << 6) | 56}, // 5432
        {"00", 0},
        {"0o", 63},
        {"oo", 4095},
        {"ooo", 262143},
        {"0000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.chars, static_cast<int>(std::strlen(c.chars))), c.expected) << c.chars;
    EXPECT_EQ(decode("1Dh", 3), 5432);
}

// The last character is 48 plus the payload's sum in six bits: "00P" has 48 + 48 = 96, 96 & 63 =
// 32, and 32 + 48 = 80, which is 'P'. "0" has an empty payload with sum 0, so it is valid, while
// an empty line is not.
TEST(TrcpChecksum, LastCharacterIsSumOfPayload)
{
    struct Case {
        const char* line;
        bool valid;
    } cases[] = {
        {"00P", true}, {"99b", true}, {"0", true}, {"1", false}, {"00Q", false}, {"", false}, {"99c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checksumValid(c.line, static_cast<int>(std::strlen(c.line))), c.valid) << c.line;
}

// Digits are read until the first non-digit: "0B?" stops at 'B' with 0 and "A0?" has none, giving
// 0.
TEST(TrcpStatus, RangeStatusReadsLeadingDecimalDigits)
{
    struct Case {
        const char* line;
        int status;
    } cases[] = {{"00P", 0}, {"99b", 99}, {"0B?", 0}, {"10?", 10}, {"A0?", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(rangeStatus(c.line, 3), c.status) << c.line;
}

// The first two characters read as hex, "99?" giving 153; letters after F go on counting, so "0G?"
// is 16 and "0I?" 18. Lines of other lengths give negative codes, one character -14 and four or
// none -1.
TEST(TrcpStatus, CommandStatusReadsHexWithSpecialCodes)
{
    struct Case {
        const char* line;
        int status;
    } cases[] = {{"00P", 0},  {"0E?", 14}, {"0F?", 15}, {"10?", 16},  {"99?", 153}, {"0G?", 16},
                 {"0H?", 17}, {"0I?", 18}, {"0", -14},  {"0000", -1}, {"", -1},     {"0Z?", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(commandStatus(c.line, static_cast<int>(std::strlen(c.line))), c.status) << c.line;
}

// Begin and end are four digits each and the end is reported plus one, so "0768" gives 769;
// grouping is two digits, with 00 reported as 1 ("GS0044072500"). D and E kinds use three
// characters per value, S kinds two. M and N echoes carry three more characters, and echoes one
// character too short or too long are Invalid with every field left at -1.
TEST(TrcpEcho, ClassifiesKindsAndReadsFields)
{
    struct Case {
        const char* echo;
        EchoResult::Class cls;
        int kind;
        int begin, end, grouping, charCount;
    } cases[] = {
        {"GD0000076801", EchoResult::Range, GD_Reply, 0, 769, 1, 3},
        {"GS0044072500", EchoResult::Range, GS_Reply, 44, 726, 1, 2},
        {"GE0000108003", EchoResult::Range, GE_Reply, 0, 1081, 3, 3},
        {"HD0000076801", EchoResult::Range, HD_Reply, 0, 769, 1, 3},
        {"HS0000076801", EchoResult::Range, HS_Reply, 0, 769, 1, 2},
        {"HE0000076801", EchoResult::Range, HE_Reply, 0, 769, 1, 3},
        {"MD0000076801000", EchoResult::Range, MD_Reply, 0, 769, 1, 3},
        {"MS0000076801000", EchoResult::Range, MS_Reply, 0, 769, 1, 2},
        {"ME0000076801000", EchoResult::Range, ME_Reply, 0, 769, 1, 3},
        {"ND0000076801000", EchoResult::Range, ND_Reply, 0, 769, 1, 3},
        {"NS0000076801000", EchoResult::Range, NS_Reply, 0, 769, 1, 2},
        {"NE0000076801000", EchoResult::Range, NE_Reply, 0, 769, 1, 3},
        {"GD000007680", EchoResult::Invalid, GD_Reply, -1, -1, -1, -1},
        {"MD000007680100", EchoResult::Invalid, MD_Reply, -1, -1, -1, -1},
        {"ME00000768010000", EchoResult::Invalid, ME_Reply, -1, -1, -1, -1},
        {"QT", EchoResult::Quit, NoReply, -1, -1, -1, -1},
        {"PP", EchoResult::NotRange, NoReply, -1, -1, -1, -1},
        {"G", EchoResult::NotRange, NoReply, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        ReplyInfo info;
        const EchoResult r = classifyEcho(c.echo, static_cast<int>(std::strlen(c.echo)), info);
        EXPECT_EQ(r.cls, c.cls) << c.echo;
        if (r.cls == EchoResult::Range) {
            EXPECT_EQ(r.kind, c.kind) << c.echo;
        }
        EXPECT_EQ(info.beginStep, c.begin) << c.echo;
        EXPECT_EQ(info.endStep, c.end) << c.echo;
        EXPECT_EQ(info.grouping, c.grouping) << c.echo;
        EXPECT_EQ(info.charCount, c.charCount) << c.echo;
    }
}

TEST(TrcpEcho, ContinuousFlagFollowsScanCount)
{
    struct Case {
        const char* echo;
        Family family;
        EchoResult::FlagChange flag;
        int skip, remaining;
    } cases[] = {
        {"MD0000076801001", Family::MD, EchoResult::Clear, 0, 1},
        {"MD0000076801000", Family::MD, EchoResult::Keep, 0, 0},
        {"MS0000076801205", Family::MD, EchoResult::Set, 2, 5},
        {"ME0000076801000", Family::MD, EchoResult::Set, 0, 0},
        {"ME0000076801001", Family::MD, EchoResult::Keep, 0, 1},
        {"ND0000076801001", Family::ND, EchoResult::Clear, 0, 1},
        {"NE0000076801099", Family::ND, EchoResult::Set, 0, 99},
    };
    for (const Case& c : cases) {
        ReplyInfo info;
        // All echoes here have 15 characters, so the length is passed directly.
        const EchoResult r = classifyEcho(c.echo, 15, info);
        EXPECT_EQ(r.family, c.family) << c.echo;
        EXPECT_EQ(r.flag, c.flag) << c.echo;
        // The last three characters split as one skip digit and a two-digit count: "205" gives
        // skip 2 and 5 remaining scans.
        EXPECT_EQ(info.skipScans, c.skip) << c.echo;
        EXPECT_EQ(info.remainingScans, c.remaining) << c.echo;
    }
    ReplyInfo info;
    EXPECT_EQ(classifyEcho("QT", 2, info).cls, EchoResult::Quit);
    // A quit echo leaves no scans remaining.
    EXPECT_EQ(info.remainingScans, 0);
}

struct Decoded {
    SensorDataArray distances;
    SensorDataArray intensities;
};

Decoded decodeLines(int kind, int charCount, std::initializer_list<const char*> lines)
{
    Decoded out;
    // One decoder takes all lines, so a value split by a line break is completed from the carried
    // characters.
    DataLineDecoder decoder(kind, charCount, out.distances, out.intensities);
    for (const char* line : lines)
        decoder.feed(line, static_cast<int>(std::strlen(line)));
    return out;
}

using Steps = std::vector<EchoList>;

TEST(TrcpDataLines, ValueSplitAcrossLinesComesFromCarry)
{
    // "001" gives 1, "1D" carried over and completed by "h" gives 5432, and "00o" gives 63.
    const Decoded d = decodeLines(GD_Reply, 3, {"0011D", "h00o"});
    EXPECT_EQ(d.distances.steps, (Steps{{1}, {5432}, {63}}));
    EXPECT_TRUE(d.intensities.steps.empty());
}

TEST(TrcpDataLines, AmpersandAddsEchoToCurrentStep)
{
    const Decoded d = decodeLines(HD_Reply, 3, {"abc&def", "ghi"});
    // "abc" = 49 << 12 | 50 << 6 | 51, and so on
    EXPECT_EQ(d.distances.steps, (Steps{{203955, 216438}, {228921}}));
}

TEST(TrcpDataLines, LeadingAmpersandStartsFirstStep)
{
    // A leading "&" starts the first step instead of adding an echo to a step that does not exist
    // yet.
    const Decoded d = decodeLines(HD_Reply, 3, {"&001002"});
    EXPECT_EQ(d.distances.steps, (Steps{{1}, {2}}));
}

TEST(TrcpDataLines, IntensityKindsFillBothArraysAndTwoCharacterValues)
{
    // distance 1 / intensity 2, then a second echo 3 / 4, then a new step 5 / 6
    const Decoded d = decodeLines(HE_Reply, 3, {"0010", "02&003004", "005006"});
    EXPECT_EQ(d.distances.steps, (Steps{{1, 3}, {5}}));
    EXPECT_EQ(d.intensities.steps, (Steps{{2, 4}, {6}}));

    // Two-character values: "01" and "02" form steps, and the lone "0" is dropped.
    const Decoded s = decodeLines(GS_Reply, 2, {"0102", "0"});
    EXPECT_EQ(s.distances.steps, (Steps{{1}, {2}})); // the incomplete unit is dropped
}

TEST(TrcpDataLines, EverySplitOfTheDataDecodesAlike)
{
    // Begins with "&", steps of three, one and two echoes; 6-character units.
    const std::vector<std::vector<int>> d{{1, 3, 5}, {7}, {9, 262143}};
    const std::vector<std::vector<int>> i{{2, 4, 6}, {8}, {10, 0}};
    const QByteArray data = "&" + test::encodeSteps(d, &i, 3);
    const Steps wantD{{1, 3, 5}, {7}, {9, 262143}};
    const Steps wantI{{2, 4, 6}, {8}, {10, 0}};
    // Every cut from 0 to the full length is tried, including an empty head or tail.
    for (int cut = 0; cut <= data.size(); ++cut) {
        const QByteArray head = data.left(cut), tail = data.mid(cut);
        const Decoded out = decodeLines(HE_Reply, 3, {head.constData(), tail.constData()});
        EXPECT_EQ(out.distances.steps, wantD) << "cut at " << cut;
        EXPECT_EQ(out.intensities.steps, wantI) << "cut at " << cut;
    }
}

TEST(TrcpDataLines, CharactersOutsideTheAlphabetDecodeAsSingleValues)
{
    // Bytes below "0" and above 127 contribute their value minus 48; a negative group sets
    // every bit above it in the 32-bit value.
    const struct {
        const char* unit;
        int value;
    } cases[] = {
        {"\xff~!", -15},   // 207 << 12 | 78 << 6 | -15
        {"/\x80z", -2998}, // -1 << 12 | 80 << 6 | 74
        {" 0o", -65473},   // -16 << 12 | 0 | 63
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.unit, 3), c.value) << c.unit;
        // The line decoder must give the same value as decode for each unit.
        const Decoded out = decodeLines(GD_Reply, 3, {c.unit});
        EXPECT_EQ(out.distances.steps, (Steps{{c.value}})) << c.unit;
    }
}

TEST(TrcpStepPool, ReusedListsComeBackEmptyWithTheirCapacity)
{
    SensorDataArray distances, intensities;
    distances.steps = {{1, 2, 3, 4, 5, 6, 7, 8}, {9}};
    intensities.steps = {{10}};
    StepPool pool;
    // Reclaiming empties both arrays and keeps their step lists in the pool.
    pool.reclaim(distances, intensities);
    EXPECT_TRUE(distances.steps.empty());
    EXPECT_TRUE(intensities.steps.empty());

    DataLineDecoder decoder(ME_Reply, 3, distances, intensities, &pool);
    // ME with intensities takes six characters per step: "001002" gives distance 1 with intensity
    // 2 and "003004" gives 3 with 4.
    decoder.feed("001002003004", 12);
    EXPECT_EQ(distances.steps, (Steps{{1}, {3}}));
    EXPECT_EQ(intensities.steps, (Steps{{2}, {4}}));
    // the first new step took over the first reclaimed list and its room for eight
    EXPECT_GE(distances.steps[0].capacity(), 8u);
}

} // namespace
