#include "link/record_framer.h"
#include "link/return_record.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes record(const char* marker, int headPosition = 600)
{
    RecordFields fields;
    std::copy(marker, marker + 4, fields.marker);
    fields.headPosition = headPosition;
    return buildRecord(fields);
}

Bytes part(const Bytes& r, std::size_t from, std::size_t to)
{
    return Bytes(r.begin() + std::ptrdiff_t(from), r.begin() + std::ptrdiff_t(to));
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds the chunks one after another and collects every record the framer gives.
std::vector<Bytes> frame(RecordFramer& framer, const std::vector<Bytes>& chunks)
{
    std::vector<Bytes> records;
    for (const Bytes& chunk : chunks) {
        framer.append(chunk.data(), chunk.size());
        while (auto r = framer.next())
            records.push_back(*r);
    }
    return records;
}

// One row of a framing table: the chunks in, the records out, what was dropped and what waits.
void expectFramed(const std::vector<Bytes>& chunks, const std::vector<Bytes>& expected, std::uint64_t dropped,
                  std::size_t pending)
{
    RecordFramer framer;
    const std::vector<Bytes> got = frame(framer, chunks);
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(expected[i], got[i]) << i;
    EXPECT_EQ(dropped, framer.droppedBytes());
    EXPECT_EQ(pending, framer.pendingBytes());
}

} // namespace

TEST(RecordFramer, FindsWholeRecordsBehindStrayBytes)
{
    const Bytes a = record("YAQ", 100);
    const Bytes b = record("YAQ", 200);
    const Bytes ybq = record("YBQ", 300);
    const Bytes ydq = record("YDQ", 400);
    // Stray bytes the way a disturbed link delivers them: almost-markers included.
    const Bytes stray = bytes(std::string("\x01\x02Y\x00QYEQYA", 10));
    const Bytes rejected = record("YEQ"); // 813 bytes by its length rule, but not a record
    // Stray sequences that spell a marker: its data-byte count comes from whatever follows.
    const Bytes falseYaq = bytes(std::string("\x01\x02YAQ\x00\x11\x2A\x05", 9));
    const Bytes falseYcq = bytes(std::string("\x10YCQ\x00\x11", 6)); // would swallow 813 bytes
    // A reply cut short: a whole, plausible header whose end byte never comes.
    const Bytes torn = part(a, 0, 141);
    // Echo data spelling a marker with a plausible data-byte count (250 = 1 x 128 + 122), in a
    // reply cut short so that the search for the next record passes through it.
    Bytes tornWithMarkerInData = torn;
    const std::uint8_t inData[] = {'Y', 'A', 'Q', 0, 0, 0, 0, 0, 0, 0, 122, 1};
    std::copy(std::begin(inData), std::end(inData), tornWithMarkerInData.begin() + 60);

    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> expected;
        std::uint64_t dropped;
        std::size_t pending;
    } cases[] = {
        {"one record", {a}, {a}, 0, 0},
        {"stray bytes before a record", {join({stray, a})}, {a}, stray.size(), 0},
        {"stray bytes between records", {join({a, stray, b})}, {a, b}, stray.size(), 0},
        {"record cut in two",
         {Bytes(a.begin(), a.begin() + 100), Bytes(a.begin() + 100, a.end())},
         {a},
         0,
         0},
        {"marker cut after Y", {Bytes(a.begin(), a.begin() + 1), Bytes(a.begin() + 1, a.end())}, {a}, 0, 0},
        {"marker cut after YA",
         {join({stray, Bytes(a.begin(), a.begin() + 2)}), Bytes(a.begin() + 2, a.end())},
         {a},
         stray.size(),
         0},
        {"rejected marker", {join({rejected, b})}, {b}, rejected.size(), 0},
        {"lengths from the marker", {join({ybq, a, ydq, b})}, {ybq, a, ydq, b}, 0, 0},
        {"start of a record waits",
         {join({stray, a, Bytes(b.begin(), b.begin() + 40)})},
         {a},
         stray.size(),
         40},
        {"false marker in stray bytes", {join({falseYaq, a})}, {a}, falseYaq.size(), 0},
        {"false marker between records", {join({a, falseYaq, b})}, {a, b}, falseYaq.size(), 0},
        {"false long marker does not hold back the record behind it",
         {join({falseYcq, a})},
         {a},
         falseYcq.size(),
         0},
        {"torn reply before a record", {join({torn, b})}, {b}, torn.size(), 0},
        {"torn reply arriving in pieces",
         {torn, part(b, 0, 100), part(b, 100, b.size()), a},
         {b, a},
         torn.size(),
         0},
        {"marker with a plausible count inside torn data",
         {join({tornWithMarkerInData, b})},
         {b},
         tornWithMarkerInData.size(),
         0},
        {"false marker cut before its count waits", {join({a, bytes("xxYAQ")})}, {a}, 2, 3},
        {"Y at the end may start a marker", {bytes("xxY")}, {}, 2, 1},
        {"Y then a wrong letter", {bytes("xxYZ")}, {}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFramed(c.chunks, c.expected, c.dropped, c.pending);
    }
}

namespace {

// A reply as a head may send it, written here byte by byte: the marker decides the length; the
// data-byte count (bytes 10..11) and the end byte are the head's to choose.
Bytes reply(const char* marker, int dataByteCount, std::uint8_t endByte, std::uint8_t fill = 0x30)
{
    const std::size_t length = marker[1] == 'A' ? 283 : marker[1] == 'B' ? 513 : 813;
    Bytes r(length, fill);
    r[0] = std::uint8_t(marker[0]);
    r[1] = std::uint8_t(marker[1]);
    r[2] = std::uint8_t(marker[2]);
    r[10] = std::uint8_t(dataByteCount & 0x7F);
    r[11] = std::uint8_t(dataByteCount >> 7);
    r[length - 1] = endByte;
    return r;
}

} // namespace

TEST(RecordFramer, AnyDataByteCountIsTakenWhenMarkerLengthAndEndByteAgree)
{
    const std::uint8_t end = return_record::kEndByte;
    const Bytes count0 = reply("YAQ", 0, end);
    const Bytes count251 = reply("YAQ", 251, end, 0x31);
    const Bytes countMax = reply("YAQ", 255 * 128 + 127, end, 0x32);
    const Bytes ybq0 = reply("YBQ", 0, end);
    const Bytes ycq250 = reply("YCQ", 250, end);
    const Bytes ydq1 = reply("YDQ", 1, end);
    // Stray bytes spelling a long marker, whose count is whatever follows: the count-0 reply
    // behind it is taken without waiting for 813 bytes.
    const Bytes falseYcq = bytes(std::string("\x10YCQ\x00\x11", 6));
    // A long reply whose count fits its length, arriving in pieces, with a whole short reply
    // spelt inside its data: the long one is waited for, not cut.
    Bytes longWithInner = reply("YCQ", 780, end, 0x33);
    const Bytes inner = reply("YAQ", 0, end);
    std::copy(inner.begin(), inner.end(), longWithInner.begin() + 40);

    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<Bytes> expected;
        std::uint64_t dropped;
    } cases[] = {
        {"counts 0, 251 and the largest", {count0, count251, countMax}, {count0, count251, countMax}, 0},
        {"every kind with another count", {join({ybq0, ycq250, ydq1})}, {ybq0, ycq250, ydq1}, 0},
        {"count 0 in pieces", {part(count0, 0, 11), part(count0, 11, 283)}, {count0}, 0},
        {"false long marker before a count-0 reply", {join({falseYcq, count0})}, {count0}, falseYcq.size()},
        {"count decides between a waiting start and a record inside it",
         {part(longWithInner, 0, 400), part(longWithInner, 400, 813)},
         {longWithInner},
         0},
        {"wrong end byte is still no record", {join({reply("YAQ", 0, 0x00), count0})}, {count0}, 283},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFramed(c.chunks, c.expected, c.dropped, 0);
    }
}

TEST(RecordFramer, DiscardedStartIsCountedAndTheNextRecordStandsAlone)
{
    const Bytes a = record("YAQ", 100);
    const Bytes b = record("YAQ", 200);
    RecordFramer framer;
    EXPECT_TRUE(frame(framer, {Bytes(a.begin(), a.begin() + 141)}).empty());
    framer.discardPending();
    EXPECT_EQ(141u, framer.droppedBytes());
    EXPECT_EQ(0u, framer.pendingBytes());
    // The tail of the dropped record arrives late and is stray; the next reply is whole.
    const std::vector<Bytes> got = frame(framer, {Bytes(a.begin() + 141, a.end()), b});
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(b, got[0]);
    EXPECT_EQ(283u, framer.droppedBytes());
}

TEST(RecordFramer, NoiseGivesOnlyRecordsWithAnAcceptedMarkerAndStaysSmall)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255);
    RecordFramer framer;
    std::uint64_t fed = 0;
    for (int chunk = 0; chunk < 2000; ++chunk) {
        Bytes noise(283);
        for (auto& b : noise)
            b = std::uint8_t(byte(random));
        fed += noise.size();
        for (const Bytes& r : frame(framer, {noise})) {
            ASSERT_TRUE(return_record::isAcceptedMarker(r.data(), r.size()));
            ASSERT_EQ(return_record::lengthForMarker(r.data(), r.size()), r.size());
            ASSERT_EQ(return_record::kEndByte, r.back());
        }
        ASSERT_LE(framer.pendingBytes(), return_record::kOtherLength);
    }
    EXPECT_GT(framer.droppedBytes(), fed - 2 * return_record::kOtherLength);
}

TEST(RecordFramer, AHeadWithAnotherEndByteIsFollowedAfterAFewReplies)
{
    Bytes a = record("YAQ", 100);
    a.back() = 0xFD;
    Bytes b = record("YAQ", 200);
    b.back() = 0xFD;
    const Bytes torn = part(record("YAQ", 300), 0, 141);

    // Each reply arrives alone, as the head answers one command at a time.
    RecordFramer framer;
    std::vector<Bytes> got;
    for (int reply = 0; reply < RecordFramer::kAdoptAfter - 1; ++reply)
        EXPECT_TRUE(frame(framer, {a}).empty()) << reply;
    got = frame(framer, {b, a});
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(b, got[0]);
    EXPECT_EQ(0xFD, framer.endByte());
    // From then on a tear is still no record.
    EXPECT_EQ(std::vector<Bytes>{b}, frame(framer, {join({torn, b})}));

    // Tears running on into the next reply never teach the framer another end byte.
    RecordFramer tears;
    const Bytes whole = record("YAQ", 400);
    for (int i = 0; i < 3 * RecordFramer::kAdoptAfter; ++i)
        EXPECT_EQ(std::vector<Bytes>{whole}, frame(tears, {join({torn, whole})})) << i;
    EXPECT_EQ(return_record::kEndByte, tears.endByte());
}
