/*
 * Pins the byte layouts the link code writes and reads: the default 27-byte switch command and its
 * setters, the range table's conversions between metres, codes and indexes, the train angle shown,
 * and how a return record's marker, tilt words and header bytes decode. Each table row is a worked
 * case the functions must reproduce. Records come from buildRecord and are patched byte by byte
 * where a test needs particular header bits.
 */
#include "link/range_table.h"
#include "link/return_record.h"
#include "link/switch_command.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(SwitchCommandTest, StartsWithTheDocumentedBytes)
{
    // A default-built command must match these bytes exactly. It begins 0xFE and ends 0xFD.
    const std::uint8_t expected[27] = {0xFE, 0x44, 0x00, 0x0A, 0x00, 0x00, 0x43, 0x02, 0x06,
                                       0x01, 0xAA, 0x3C, 0x78, 0x03, 0x0A, 0x00, 0x00, 0x00,
                                       0x00, 0x19, 0x10, 0x01, 0x00, 0x00, 0x00, 0x64, 0xFD};
    const SwitchCommand command;
    EXPECT_EQ(0, std::memcmp(expected, command.data(), 27));
    EXPECT_EQ(27, command.toByteArray().size());
}

TEST(SwitchCommandTest, GainIsClampedAndWrittenOnlyOnChange)
{
    SwitchCommand command;
    // setGain reports only a change after clamping. The default already holds 6, so setting 6
    // returns false. 55 is held at 40 and -3 at 0.
    EXPECT_FALSE(command.setGain(6));
    EXPECT_TRUE(command.setGain(55));
    EXPECT_EQ(40, command.gain());
    EXPECT_TRUE(command.setGain(-3));
    EXPECT_EQ(0, command.gain());
}

TEST(SwitchCommandTest, ReverseBitsClearAsDocumented)
{
    SwitchCommand command;
    // Only the top two bits are cleared by clearReverseBits: 0xC5 loses 0xC0 and keeps 0x05.
    command.setControlFlags(0xC5);
    command.clearReverseBits();
    EXPECT_EQ(0x05, command.controlFlags());
    command.requestReverse();
    EXPECT_TRUE(command.reverseRequested());
}

TEST(SwitchCommandTest, ProfileMinimumRangeInCentimetres)
{
    // The code is centimetres, truncated and then held to 0..250: 1.239 m gives 123, 0.019 m gives
    // 1, and 3.0 m gives 250.
    const struct {
        double metres;
        int code;
    } cases[] = {
        {2.5, 250}, {0.019, 1}, {3.0, 250}, {-1.0, 0}, {0.0, 0}, {1.239, 123},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, SwitchCommand::profileMinRangeCode(c.metres)) << c.metres;
}

TEST(RangeTableTest, MetresToCode)
{
    // Each distance takes the code of the largest table entry not above it, and anything below the
    // first entry takes the first. For example 0.249 m falls on the 0.125 entry and gives 2, 4.99
    // m gives 40, and 100 m gives 60.
    const struct {
        double metres;
        int code;
    } cases[] = {
        {0.1, 2},  {0.125, 2}, {0.2, 2},  {0.249, 2}, {0.25, 4}, {0.5, 6},  {0.75, 8},   {0.99, 8},
        {1.0, 10}, {2.5, 20},  {3.0, 30}, {4.99, 40}, {5.0, 50}, {6.0, 60}, {100.0, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, range_table::codeForMetres(c.metres)) << c.metres;
}

TEST(RangeTableTest, CodeToIndex)
{
    // Codes between entries fall to the entry below, and codes past 60 give the last index. Codes
    // 0 and 1 give index 7, the 4 m entry, which is why metresForCode(0) is 4.
    const struct {
        int code;
        int index;
    } cases[] = {
        {0, 7},  {1, 7},  {2, 0},  {3, 0},  {4, 1},  {5, 1},  {6, 2},  {7, 2},  {8, 3},  {9, 3},  {10, 4},
        {19, 4}, {20, 5}, {29, 5}, {30, 6}, {40, 7}, {49, 7}, {50, 8}, {59, 8}, {60, 9}, {65, 9}, {255, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, range_table::indexForCode(c.code)) << c.code;
    EXPECT_DOUBLE_EQ(4.0, range_table::metresForCode(0));
}

// Both conversions hold an index outside 0..9 to the nearer end.
TEST(RangeTableTest, IndexToMetresAndCode)
{
    const struct {
        int index;
        double metres;
        int code;
    } rows[] =
        {
            {0, 0.125, 2}, {1, 0.25, 4}, {2, 0.5, 6},    {3, 0.75, 8},
            {4, 1.0, 10},  {5, 2.0, 20}, {6, 3.0, 30},   {7, 4.0, 40},
            {8, 5.0, 50},  {9, 6.0, 60}, {-1, 0.125, 2}, {10, 6.0, 60}, // outside the table: its nearest end
        };
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(row.metres, range_table::metresForIndex(row.index)) << row.index;
        EXPECT_EQ(row.code, range_table::codeForIndex(row.index)) << row.index;
    }
}

TEST(RangeTableTest, TrainAngleShown)
{
    // The 70 row gives 30 degrees from 60, so one train step is 3 degrees. The up/down flag
    // mirrors 30 to 330, and the zero flag turns it by 180.
    const struct {
        int train, upDown, zero, degrees;
    } cases[] = {
        {60, 0, 0, 360}, // 0 is shown as 360
        {0, 0, 0, 180},   {70, 0, 0, 30}, {70, 1, 0, 330},
        {70, 0, 1, 210},  {10, 0, 1, 30}, // 210 + 180 wraps once
        {120, 0, 0, 180},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.degrees, trainAngleShown(c.train, c.upDown, c.zero))
            << c.train << " " << c.upDown << " " << c.zero;
}

TEST(ReturnRecordTest, MarkersDecideLengthAndAcceptance)
{
    // YAQ and YBQ have their own lengths, and every other marker, accepted or not, gets 813. Only
    // the four upper-case Y?Q markers YAQ to YDQ are accepted. The data count is the length less
    // 33: 283 - 33 = 250.
    const struct {
        const char* marker;
        std::size_t length;
        bool accepted;
        int dataBytes; // between the 32-byte header and the end byte
    } cases[] = {
        {"YAQ", 283, true, 250},  {"YBQ", 513, true, 480},  {"YCQ", 813, true, 780},
        {"YDQ", 813, true, 780},  {"YEQ", 813, false, 780}, {"ZAQ", 813, false, 780},
        {"YAR", 813, false, 780}, {"yaq", 813, false, 780},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.marker);
        EXPECT_EQ(c.length, return_record::lengthForMarker(bytes, 3)) << c.marker;
        EXPECT_EQ(c.accepted, return_record::isAcceptedMarker(bytes, 3)) << c.marker;
        EXPECT_EQ(c.dataBytes, return_record::dataByteCountForLength(c.length)) << c.marker;
    }
    // A marker of fewer than three bytes also gets the longest length.
    EXPECT_EQ(813u, return_record::lengthForMarker(reinterpret_cast<const std::uint8_t*>("YA"), 2));
}

TEST(ReturnRecordTest, TiltWords)
{
    // The low 14 bits are a signed count (0x3FFF is -1, 0x2000 is -8192), bit 15 is the valid flag
    // and bit 14 is ignored. Degrees are counts over 40: 8191 / 40 = 204.775.
    const struct {
        std::uint16_t word;
        int counts;
        bool valid;
    } cases[] = {
        {0x3FFF, -1, false},  {0xBFFF, -1, true}, {0x1FFF, 8191, false}, {0x2000, -8192, false},
        {0x0190, 400, false}, {0x4001, 1, false}, {0x8000, 0, true},
    };
    for (const auto& c : cases) {
        const return_record::TiltWord t = return_record::decodeTiltWord(c.word);
        EXPECT_EQ(c.counts, t.counts) << std::hex << c.word;
        EXPECT_EQ(c.valid, t.valid) << std::hex << c.word;
    }
    EXPECT_DOUBLE_EQ(204.775, return_record::decodeTiltWord(0x1FFF).degrees());
}

TEST(ReturnRecordTest, HeaderFields)
{
    // Position is byte 5's low 7 bits plus byte 6's low 6 bits times 128: 0x3F × 128 + 0x7F =
    // 8191. Bit 6 of byte 6 is the step direction. Range and data count are split 7 bits low and
    // high: 0x85 keeps 5, plus 1 × 128.
    std::vector<std::uint8_t> r = buildRecord({});
    r[5] = 0x7F;
    r[6] = 0xBF; // bit 7 ignored, direction 0
    r[8] = 0xFF; // bit 7 ignored
    r[9] = 0x02;
    r[10] = 0x85;
    r[11] = 0x01;
    r[4] = 0x5A;
    auto h = return_record::decodeHeader(r.data(), r.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(8191, h->headPosition);
    EXPECT_EQ(0, h->stepDirection);
    EXPECT_EQ(2 * 128 + 0x7F, h->profileRange);
    EXPECT_EQ(128 + 5, h->dataByteCount);
    EXPECT_EQ(0x5A, h->status);

    r[5] = 0;
    r[6] = 0x40;
    h = return_record::decodeHeader(r.data(), r.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(0, h->headPosition);
    EXPECT_EQ(1, h->stepDirection);

    // Fewer than 32 bytes hold no whole header, so nothing is decoded.
    EXPECT_FALSE(return_record::decodeHeader(r.data(), 31));
}

// parse needs as many bytes as the marker's length. The builder writes echo i as i and ends with
// 0xFC. A YBQ record carries only its header, so hasEchoes is false and 283 bytes are too few.
TEST(ReturnRecordTest, ParseNeedsTheWholeRecord)
{
    const std::vector<std::uint8_t> yaq = buildRecord({});
    EXPECT_FALSE(return_record::parse(yaq.data(), 282));
    auto record = return_record::parse(yaq.data(), yaq.size());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->hasEchoes);
    EXPECT_EQ(249, record->echoes[249]);
    EXPECT_EQ(0xFC, record->endByte);

    RecordFields ybq;
    std::strcpy(ybq.marker, "YBQ");
    const std::vector<std::uint8_t> header = buildRecord(ybq);
    EXPECT_FALSE(return_record::parse(header.data(), 283));
    record = return_record::parse(header.data(), header.size());
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->hasEchoes);
    EXPECT_EQ(513u, record->length);
}
