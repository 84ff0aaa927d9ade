/*
 * Exercises the sonar data record format end to end: encodeSonarDataRecord lays out a 512-byte
 * record, VqkReader reads records back from a device, PlaybackStepper steps through a file and
 * hands each record to a sink, and the time stamp helpers turn record bytes or a clock reading
 * into text. sampleRecord(i) derives every field from i, so a decoded record can be compared with
 * a fresh sample of the same index, and fileOf joins such records back to back. RecordingSink
 * captures what each playback step hands over. Each test puts its bytes in a QBuffer so that
 * readers see a seekable device with a known length.
 */
#include "document/playback_stepper.h"
#include "document/sonar_data_record.h"
#include "document/time_stamp.h"
#include "document/vqk_reader.h"
#include "document/vqk_writer.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Readable names in failure messages.
void PrintTo(VqkReader::Status s, std::ostream* os)
{
    *os << (s == VqkReader::Status::Record ? "Record" : s == VqkReader::Status::Damaged ? "Damaged" : "End");
}
// Indexes the names by the enumerator's integer value, so the array order has to follow the
// declaration order of Outcome.
void PrintTo(PlaybackStepper::Outcome o, std::ostream* os)
{
    const char* names[] = {"Painted", "Rejected", "Damaged", "Empty"};
    *os << names[static_cast<int>(o)];
}

namespace {

// QByteArray::operator[] yields a char that may be signed; the cast gives 0..255 so that
// comparisons with values such as 0xFC hold.
std::uint8_t at(const QByteArray& a, int i)
{
    return static_cast<std::uint8_t>(a[i]);
}

// Each field uses a different modulus of i, so neighbouring records differ in most settings.
// Orientation is filled only for odd i. speedOfSound is not set here, and the round-trip test
// expects 1500 back. Echo byte k is (k + i) & 0xFF, so the first echo byte equals i, and later
// tests use this to tell which record was painted.
SonarDataRecord sampleRecord(int i)
{
    SonarDataRecord r;
    r.date = QStringLiteral("15-JAN-2026");
    r.time = QString::asprintf("10:00:%02d", i % 60);
    r.milliseconds = QString::asprintf("%03d", (i * 37) % 1000);
    r.orientationEnabled = (i % 2) == 1;
    r.stepDirection = i % 2;
    r.sonarFwdAft = (i / 2) % 2;
    r.sectorMode = i % 8;
    // Only the six sizes that have a step-size code are used, so the round trip returns the same
    // value.
    r.stepSize = std::vector<int>{1, 2, 3, 4, 6, 8}[static_cast<std::size_t>(i % 6)];
    r.gain = static_cast<std::uint8_t>(i % 41);
    r.sectorWidth = static_cast<std::uint8_t>(i % 121);
    r.trainAngleShown = 3.0 * (i % 120);
    r.rangeCode = static_cast<std::uint8_t>(
        std::vector<int>{2, 4, 6, 8, 10, 20, 30, 40, 50, 60}[static_cast<std::size_t>(i % 10)]);
    r.absorption = static_cast<std::uint8_t>(150 + i);
    r.zeroUpDown = (i / 3) % 2;
    // Only 4, 8 and 16 are used: these round-trip, while an unknown value such as 12 does not.
    r.commandByte20 = std::uint8_t(std::vector<int>{4, 8, 16}[static_cast<std::size_t>(i % 3)]);
    r.pulseLength = static_cast<std::uint8_t>(10 + i);
    r.shotPeriodMs = 12.5 + i;
    if (r.orientationEnabled)
        r.orientation = {true, i % 3 == 0, false, 1.5f * i, -2.25f, 12.34f};
    // The first header byte is 'Y' so that RecordingSink accepts every sample record.
    r.header = {'Y', 'A', 'Q', 0, 0x11, static_cast<std::uint8_t>(i & 0x7F), 0x44, r.rangeCode};
    // Exactly kEchoCount bytes; the round trip shows that the encoder adds two end bytes after
    // them.
    r.echoTail.resize(SonarDataRecord::kEchoCount);
    for (int k = 0; k < SonarDataRecord::kEchoCount; ++k)
        r.echoTail[k] = static_cast<char>((k + i) & 0xFF);
    return r;
}

// Record n starts at offset n * 512, which the seek and playback tests rely on.
QByteArray fileOf(int records)
{
    QByteArray file;
    for (int i = 0; i < records; ++i)
        file += encodeSonarDataRecord(sampleRecord(i));
    return file;
}

// Records what a playback step hands over, accepting headers that start with "Y".
class RecordingSink : public PlaybackSink {
public:
    // Keeps only the time text, which is enough to check which records had their settings loaded
    // and in what order.
    void restoreRecord(const SonarDataRecord& record) override { restored.push_back(record.time); }
    bool acceptsHeader(const SonarDataRecord& record) const override { return record.header[0] == 'Y'; }
    bool decodeHeader(const SonarDataRecord& record) override { return record.header[0] == 'Y'; }
    // Copies the whole 640-byte line, so tests can also see bytes beyond the part that the current
    // record filled.
    void paintShot(const SonarDataRecord&, const std::array<std::uint8_t, 640>& echoLine) override
    {
        painted.push_back(echoLine);
    }
    void endOfFile() override { ++ends; }

    std::vector<QString> restored;
    std::vector<std::array<std::uint8_t, 640>> painted;
    int ends = 0;
};

// Pins individual bytes of an encoded record, then re-encodes with the orientation input disabled
// and a different sound speed.
TEST(SonarDataRecordEncoding, FixedFieldsAreWhereTheFormatPutsThem)
{
    SonarDataRecord r = sampleRecord(0);
    r.sonarFwdAft = 0;
    r.stepDirection = 1;
    r.sectorMode = 5;
    r.stepSize = 3;
    r.trainAngleShown = 185.0;
    r.zeroUpDown = 1;
    r.commandByte20 = std::uint8_t{16};
    r.speedOfSound = 1450.05;
    r.shotPeriodMs = 33.337;
    r.orientationEnabled = true;
    r.orientation = {true, false, true, 1.0f, 2.0f, -3.5f};
    const QByteArray b = encodeSonarDataRecord(r);

    // A record is always 512 bytes: the echoes occupy bytes 260..509 (250 bytes), and two end
    // bytes follow.
    ASSERT_EQ(b.size(), 512);
    EXPECT_EQ(b.left(3), QByteArray("VQK"));
    EXPECT_EQ(at(b, 3), 2);
    EXPECT_EQ(at(b, 4) * 256 + at(b, 5), 512);
    EXPECT_EQ(at(b, 6) * 256 + at(b, 7), 283);
    EXPECT_EQ(b.mid(8, 12), QByteArray("15-JAN-2026\0", 12));
    EXPECT_EQ(b.mid(20, 9), QByteArray("10:00:00\0", 9));
    EXPECT_EQ(b.mid(29, 4), QByteArray("000\0", 4));
    EXPECT_EQ(at(b, 34), 1);
    // The low three bits hold the step-size code (size 3 gives code 2), bits 3..5 hold sector mode
    // 5, and both top bits are set for these direction settings.
    EXPECT_EQ(at(b, 37), 0x80 | 0x40 | (5 << 3) | 2);
    EXPECT_EQ(at(b, 40), 61); // 185 / 3 truncated
    // Bits 3..5 hold command byte 20's code, which is 2 for the value 16.
    EXPECT_EQ(at(b, 43), 0x40 | (2 << 3) | 1);
    // Sound speed is stored in tenths: 14500 is 0x38A4, and setting bit 15 gives 0xB8A4.
    EXPECT_EQ(at(b, 46), 0xB8); // 14500 with bit 15 set
    EXPECT_EQ(at(b, 47), 0xA4);
    EXPECT_EQ(at(b, 80), 8);
    EXPECT_EQ(at(b, 81), 0xCA);
    // The shot period is stored in hundredths of a millisecond, truncated: 33.337 gives 3333.
    EXPECT_EQ(at(b, 82) * 256 + at(b, 83), 3333);
    // The orientation flags {true, false, true} become bits 0 and 2.
    EXPECT_EQ(at(b, 100), 0x05);
    EXPECT_EQ(b.mid(101, 4), QByteArray("\x00\x00\x80\x3F", 4)); // 1.0f little-endian
    EXPECT_EQ(b.mid(109, 4), QByteArray("\x00\x00\x60\xC0", 4)); // -3.5f
    EXPECT_EQ(b.mid(228, 3), QByteArray("YAQ"));
    EXPECT_EQ(at(b, 260), 0);
    // Byte 509 is echo index 249, and for record 0 its value is (249 + 0) & 0xFF.
    EXPECT_EQ(at(b, 509), 249);
    EXPECT_EQ(at(b, 510), 0xFC);
    EXPECT_EQ(at(b, 511), 0x00);

    r.speedOfSound = 1500.0;
    r.orientationEnabled = false;
    const QByteArray plain = encodeSonarDataRecord(r);
    // 1500.0 gives 15000, which is 0x3A98; with bit 15 set this is 0xBA98.
    EXPECT_EQ(at(plain, 46), 0xBA);
    EXPECT_EQ(at(plain, 47), 0x98);
    EXPECT_EQ(at(plain, 34), 0);
    EXPECT_EQ(plain.mid(100, 13), QByteArray(13, '\0')); // orientation only with the input enabled
}

TEST(SonarDataRecordEncoding, StepSizeAndByte20CodesRoundTrip)
{
    // Pairs of step size and code. Sizes 5 and 7 have no code of their own and encode as 0, so
    // only the other sizes are checked in reverse.
    const int steps[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 5}, {8, 4}, {5, 0}, {7, 0}};
    for (const auto& s : steps) {
        EXPECT_EQ(stepSizeCode(s[0]), s[1]) << s[0];
        if (s[0] != 5 && s[0] != 7) {
            EXPECT_EQ(stepSizeFromCode(s[1]), s[0]) << s[0];
        }
    }
    // Codes 6 and 7 decode to sizes the encoder never produces, and size 8 has two codes, with the
    // encoder choosing 4.
    EXPECT_EQ(stepSizeFromCode(6), 7);
    EXPECT_EQ(stepSizeFromCode(7), 8);

    SonarDataRecord r = sampleRecord(0);
    r.commandByte20 = std::uint8_t{12}; // unknown value: written as code 0, read back as 4
    QByteArray b = encodeSonarDataRecord(r);
    EXPECT_EQ((at(b, 43) >> 3) & 7, 0);
    // Code 3 in bits 3..5 is not in the table, so decoding leaves commandByte20 empty instead of
    // guessing a value.
    b[43] = static_cast<char>(3 << 3 | 1); // unknown code: the command byte is left alone
    std::array<std::uint8_t, 100> first{};
    std::memcpy(first.data(), b.constData(), first.size());
    SonarDataRecord decoded;
    decodeFirstPart(first.data(), decoded);
    EXPECT_FALSE(decoded.commandByte20.has_value());
}

TEST(SonarDataFile, RoundTripKeepsSettingsEchoesAndOrientation)
{
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    VqkWriter writer(&buffer);
    constexpr int kRecords = 12;
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(writer.write(sampleRecord(i)));
    // 12 records of 512 bytes give 6144 bytes, with no padding between records.
    EXPECT_EQ(buffer.size(), kRecords * 512);

    VqkReader reader(&buffer);
    for (int i = 0; i < kRecords; ++i) {
        const VqkReader::Result got = reader.next();
        ASSERT_EQ(got.status, VqkReader::Status::Record) << i;
        const SonarDataRecord want = sampleRecord(i);
        const SonarDataRecord& r = got.record;
        EXPECT_EQ(got.offset, i * 512);
        EXPECT_EQ(r.recordSize, 512);
        EXPECT_EQ(r.date, want.date);
        EXPECT_EQ(r.time, want.time);
        EXPECT_EQ(r.milliseconds, want.milliseconds);
        EXPECT_EQ(r.orientationEnabled, want.orientationEnabled);
        EXPECT_EQ(r.stepDirection, want.stepDirection);
        EXPECT_EQ(r.sonarFwdAft, want.sonarFwdAft);
        // sonarUpDown is not stored separately; on reading it comes out as the inverse of
        // sonarFwdAft.
        EXPECT_EQ(r.sonarUpDown, want.sonarFwdAft == 0 ? 1 : 0);
        EXPECT_EQ(r.sectorMode, want.sectorMode);
        EXPECT_EQ(r.stepSize, want.stepSize);
        EXPECT_EQ(r.gain, want.gain);
        EXPECT_EQ(r.sectorWidth, want.sectorWidth);
        EXPECT_EQ(r.trainAngleShown, want.trainAngleShown);
        EXPECT_EQ(r.rangeCode, want.rangeCode);
        EXPECT_EQ(r.absorption, want.absorption);
        EXPECT_EQ(r.zeroUpDown, want.zeroUpDown);
        EXPECT_EQ(r.commandByte20, want.commandByte20);
        // commandByte9 is not set by sampleRecord, yet each decoded record carries 1.
        EXPECT_EQ(r.commandByte9, 1);
        EXPECT_EQ(r.pulseLength, want.pulseLength);
        EXPECT_DOUBLE_EQ(r.speedOfSound, 1500.0);
        EXPECT_DOUBLE_EQ(r.shotPeriodMs, want.shotPeriodMs);
        EXPECT_EQ(r.orientation.pitchValid, want.orientation.pitchValid);
        EXPECT_EQ(r.orientation.rollValid, want.orientation.rollValid);
        EXPECT_EQ(r.orientation.pitch, want.orientation.pitch);
        EXPECT_EQ(r.orientation.depth, want.orientation.depth);
        EXPECT_EQ(r.header, want.header);
        // With a size of 512 the tail is 512 - 260 = 252 bytes: the 250 echoes plus the end bytes
        // FC 00.
        EXPECT_EQ(r.echoTail, want.echoTail + QByteArray("\xFC\x00", 2));
    }
    // The position is 6144, equal to the length, so fewer than 3 bytes remain and next() reports
    // End.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.next().status, VqkReader::Status::End);
}

TEST(SonarDataFile, DamagedRecordsAreSkippedToTheNextMarker)
{
    const QByteArray good = encodeSonarDataRecord(sampleRecord(1));
    const auto withSize = [&good](int size) {
        QByteArray r = good;
        r[4] = static_cast<char>(size >> 8);
        r[5] = static_cast<char>(size & 0xFF);
        return r;
    };
    struct Case {
        const char* what;
        QByteArray file;
        std::vector<VqkReader::Status> statuses;
    };
    using S = VqkReader::Status;
    // Sizes 259, 640, 65535 and 0 fall outside 260..639. The 9 garbage bytes contain "VQ" but no
    // "VQK", so they form one damaged run, and reading resumes at the next record 9 bytes later. A
    // record cut to 300 or 60 bytes, or one whose size field of 600 runs past the end, is damaged,
    // and because no marker follows it the next call gives End. Seven hundred 'A' bytes hold no
    // marker, which gives one Damaged and then End.
    const std::vector<Case> cases = {
        {"size below the header end", withSize(259) + good, {S::Damaged, S::Record, S::End}},
        {"size of a whole echo line", withSize(640) + good, {S::Damaged, S::Record, S::End}},
        {"size of 65535", withSize(65535) + good, {S::Damaged, S::Record, S::End}},
        {"size 0", withSize(0) + good, {S::Damaged, S::Record, S::End}},
        {"garbage between records",
         good + QByteArray("xxVQ\x01VVQ", 9) + good,
         {S::Record, S::Damaged, S::Record, S::End}},
        {"truncated last record", good + good.left(300), {S::Record, S::Damaged, S::End}},
        {"truncated inside the first part", good + good.left(60), {S::Record, S::Damaged, S::End}},
        {"size past the file end", good + withSize(600), {S::Record, S::Damaged, S::End}},
        {"no marker at all", QByteArray(700, 'A'), {S::Damaged, S::End}},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(c.file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        VqkReader reader(&buffer);
        std::vector<S> got;
        // The guard caps the loop at 10 calls, so a reader that never reaches End fails the
        // comparison instead of hanging.
        for (int guard = 0; guard < 10; ++guard) {
            got.push_back(reader.next().status);
            if (got.back() == S::End)
                break;
        }
        EXPECT_EQ(got, c.statuses) << c.what;
    }
}

TEST(SonarDataFile, SmallerRecordSizesReadOnlyTheirTail)
{
    // A 300-byte record (written by another tool) carries 40 echo bytes; the next one follows it.
    QByteArray small = encodeSonarDataRecord(sampleRecord(2)).left(300);
    // Sets the size field to 0x012C = 300, which leaves 300 - 260 = 40 echo bytes.
    small[4] = 0x01;
    small[5] = 0x2C;
    QBuffer buffer;
    buffer.setData(small + encodeSonarDataRecord(sampleRecord(3)));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    VqkReader reader(&buffer);
    const VqkReader::Result first = reader.next();
    ASSERT_EQ(first.status, VqkReader::Status::Record);
    EXPECT_EQ(first.record.echoTail, sampleRecord(2).echoTail.left(40));
    const VqkReader::Result second = reader.next();
    ASSERT_EQ(second.status, VqkReader::Status::Record);
    // The next record begins right after the 300 bytes that the size field claimed, not at 512.
    EXPECT_EQ(second.offset, 300);
    EXPECT_EQ(second.record.time, sampleRecord(3).time);
}

TEST(SonarDataFile, SeekLandsOnTheNextMarker)
{
    QByteArray file = fileOf(4);
    // "V" followed by "VQK": the marker starts inside a three-byte window that began with "V".
    QByteArray tricky = QByteArray("VVQK");
    struct Case {
        qint64 offset;
        qint64 expected;
    } cases[] = {{0, 0}, {1, 512}, {511, 512}, {512, 512}, {700, 1024}, {1537, 2048}, {5000, 2048}};
    QBuffer buffer;
    buffer.setData(file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    VqkReader reader(&buffer);
    for (const Case& c : cases) {
        EXPECT_EQ(reader.seek(c.offset), c.expected) << c.offset;
        EXPECT_EQ(reader.position(), c.expected);
    }
    reader.seek(700);
    const VqkReader::Result r = reader.next();
    ASSERT_EQ(r.status, VqkReader::Status::Record);
    EXPECT_EQ(r.record.time, sampleRecord(2).time);

    QBuffer trickyBuffer;
    // The record's marker sits at offset 4. The "V" at 0 is followed by "VQ", so seek skips bytes
    // 0..2 and steps past the marker that starts at 1.
    trickyBuffer.setData(tricky + file.left(512));
    ASSERT_TRUE(trickyBuffer.open(QIODevice::ReadOnly));
    VqkReader trickyReader(&trickyBuffer);
    EXPECT_EQ(trickyReader.seek(0), 4); // the marker at 1 is passed over, the next one found
}

TEST(PlaybackStep, PaintsAcceptedRecordsAndWrapsAtTheEnd)
{
    QByteArray file = fileOf(3);
    // Offset 512 + 228 is the first header byte of record 1; replacing the 'Y' makes RecordingSink
    // reject it.
    file[512 + 228] = 'X'; // the second record's header is rejected
    QBuffer buffer;
    // After record 2 the position is 1536 with 2 bytes left, so that step also reaches the file
    // end and wraps.
    buffer.setData(file + QByteArray("\0\0", 2)); // fewer than 3 trailing bytes still end the file
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    PlaybackStepper stepper(&buffer);
    RecordingSink sink;

    using O = PlaybackStepper::Outcome;
    std::vector<O> outcomes;
    std::vector<bool> wraps;
    for (int i = 0; i < 6; ++i) {
        const PlaybackStepper::Step s = stepper.step(sink);
        outcomes.push_back(s.outcome);
        wraps.push_back(s.wrapped);
    }
    // The two passes are identical: record 0 is painted, record 1 is rejected, and record 2 is
    // painted. Each pass ends with a wrap, which calls endOfFile once.
    EXPECT_EQ(outcomes,
              (std::vector<O>{O::Painted, O::Rejected, O::Painted, O::Painted, O::Rejected, O::Painted}));
    EXPECT_EQ(wraps, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_EQ(sink.ends, 2);
    EXPECT_EQ(sink.restored.size(), 4u); // a rejected record's settings are never loaded
    ASSERT_EQ(sink.painted.size(), 4u);
    EXPECT_EQ(sink.painted[0][0], 0);      // record 0: echo k + 0
    EXPECT_EQ(sink.painted[1][0], 2);      // record 2: echo k + 2
    // Index 250 is the first byte after the 250 echoes, which is the end byte FC copied from the
    // record tail.
    EXPECT_EQ(sink.painted[1][250], 0xFC); // the end bytes follow the echoes
    // After the wrap the stepper has rewound to the start of the file.
    EXPECT_EQ(stepper.position(), 0);
}

TEST(PlaybackStep, AFalseMarkerInStrayBytesLosesNoRecordAndLoadsNothing)
{
    // Stray bytes spelling a marker and a plausible size of 512: read as a record, it would
    // swallow the real record behind it.
    const QByteArray stray("\x01\x02VQK\x02\x02\x00junkjunkjunk", 20);
    // In the first file the stray bytes lie between records 0 and 1. In the second they open the
    // file and appear twice before record 2. In both files all three real records must be painted,
    // each exactly once.
    for (const QByteArray& file :
         {encodeSonarDataRecord(sampleRecord(0)) + stray + encodeSonarDataRecord(sampleRecord(1)) +
              encodeSonarDataRecord(sampleRecord(2)),
          stray + encodeSonarDataRecord(sampleRecord(0)) + encodeSonarDataRecord(sampleRecord(1)) + stray +
              stray + encodeSonarDataRecord(sampleRecord(2))}) {
        QBuffer buffer;
        buffer.setData(file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        PlaybackStepper stepper(&buffer);
        RecordingSink sink;
        bool wrapped = false;
        // Stops at the first wrap, so only one pass through the file is counted; the limit of 10
        // steps prevents an endless loop.
        for (int step = 0; step < 10 && !wrapped; ++step)
            wrapped = stepper.step(sink).wrapped;
        ASSERT_TRUE(wrapped);
        ASSERT_EQ(sink.painted.size(), 3u);
        for (std::uint8_t i = 0; i < 3; ++i)
            EXPECT_EQ(sink.painted[i][0], i); // records 0, 1, 2: echo k + i
        EXPECT_EQ(sink.restored, (std::vector<QString>{QStringLiteral("10:00:00"), QStringLiteral("10:00:01"),
                                                       QStringLiteral("10:00:02")}));
    }
}

TEST(PlaybackStep, OneRecordFileRepeatsAndTheEchoLineTailIsKept)
{
    // Cuts record 5 to 270 bytes and sets its size field to 0x010E = 270, which leaves 10 echo
    // bytes.
    QByteArray small = encodeSonarDataRecord(sampleRecord(5)).left(270); // 10 echo bytes
    small[4] = 0x01;
    small[5] = 0x0E;
    QBuffer buffer;
    buffer.setData(encodeSonarDataRecord(sampleRecord(1)) + small);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    PlaybackStepper stepper(&buffer);
    RecordingSink sink;
    stepper.step(sink);
    EXPECT_EQ(stepper.percent(), 65); // 512 of 782 bytes
    const PlaybackStepper::Step s = stepper.step(sink);
    EXPECT_TRUE(s.wrapped);
    ASSERT_EQ(sink.painted.size(), 2u);
    // Record 5's echo index 0 is (0 + 5) & 0xFF = 5.
    EXPECT_EQ(sink.painted[1][0], 5);    // new tail
    EXPECT_EQ(sink.painted[1][10], 11);  // older bytes stay beyond the tail
    EXPECT_EQ(stepper.echoLine()[0], 0); // cleared with the history at the end of the file

    QBuffer single;
    single.setData(encodeSonarDataRecord(sampleRecord(0)));
    ASSERT_TRUE(single.open(QIODevice::ReadOnly));
    PlaybackStepper one(&single);
    RecordingSink oneSink;
    // Each step reads the only record and then finds fewer than 3 bytes left, so every step paints
    // and wraps.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(one.step(oneSink).wrapped);
    EXPECT_EQ(oneSink.painted.size(), 3u);
    EXPECT_EQ(oneSink.ends, 3);
}

TEST(PlaybackStep, EmptyAndGarbageFilesNeverPaint)
{
    // The file is either empty, 99 'V' bytes with no "QK" after any of them, or 2000 bytes of
    // 0xFF. None of these holds a marker.
    for (const QByteArray& data : {QByteArray(), QByteArray(99, 'V'), QByteArray(2000, '\xFF')}) {
        QBuffer buffer;
        buffer.setData(data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        PlaybackStepper stepper(&buffer);
        RecordingSink sink;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(stepper.step(sink).wrapped);
        EXPECT_TRUE(sink.painted.empty());
        EXPECT_TRUE(sink.restored.empty());
    }
}

TEST(TimeStampText, DatesAndMillisecondsFromOlderWriters)
{
    struct Case {
        const char* what;
        QByteArray bytes8to19; // record bytes 8..19
        QString date;
    } dates[] = {
        {"terminated text", QByteArray("05-MAR-2026\0", 12), QStringLiteral("05-MAR-2026")},
        {"year split over two numbers", QByteArray("05-MAR-2016X", 12), QStringLiteral("05-MAR-2016")},
        {"short terminated text", QByteArray("1-1\0\0\0\0\0\0\0\0\0", 12), QStringLiteral("1-1")},
    };
    for (const Case& c : dates) {
        std::array<std::uint8_t, 100> b{};
        std::memcpy(b.data() + 8, c.bytes8to19.constData(), 12);
        // decodeDateText reads record bytes 8..19; the other bytes of the array stay zero.
        EXPECT_EQ(decodeDateText(b.data()), c.date) << c.what;
    }

    struct MsCase {
        QByteArray bytes; // from byte 29
        QString text;
    } ms[] = {
        {QByteArray("\0", 1), QStringLiteral("000")},    {QByteArray("042\0", 4), QStringLiteral("042")},
        {QByteArray(".25\0", 4), QStringLiteral("250")}, {QByteArray(" 7\0", 3), QStringLiteral("07")},
        {QByteArray("  5\0", 4), QStringLiteral("005")},
    };
    for (const MsCase& c : ms) {
        std::array<std::uint8_t, 100> b{};
        std::memcpy(b.data() + 29, c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
        // decodeMillisecondsText reads from byte 29. Leading dots and spaces change the result:
        // ".25" becomes "250", " 7" becomes "07" and "  5" becomes "005".
        EXPECT_EQ(decodeMillisecondsText(b.data()), c.text) << c.bytes.toStdString();
    }

    std::array<std::uint8_t, 100> b{};
    std::memset(b.data() + 20, '9', 20); // no terminator anywhere: the time stops at 8 characters
    EXPECT_EQ(decodeTimeText(b.data()), QStringLiteral("99999999"));
}

TEST(TimeStampText, BuiltFromTheLocalClock)
{
    struct Case {
        QDateTime when;
        TimeStamp expected;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3, 42)),
         {"05-JAN-2026", "09:07:03", "042", "05JAN2026-090703"}},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)),
         {"31-DEC-1999", "23:59:59", "999", "31DEC1999-235959"}},
        {QDateTime(QDate(2016, 6, 10), QTime(0, 0, 0, 0)),
         {"10-JUN-2016", "00:00:00", "000", "10JUN2016-000000"}},
    };
    for (const Case& c : cases) {
        const TimeStamp s = makeTimeStamp(c.when);
        EXPECT_EQ(s.date, c.expected.date);
        EXPECT_EQ(s.time, c.expected.time);
        EXPECT_EQ(s.milliseconds, c.expected.milliseconds);
        EXPECT_EQ(s.fileName, c.expected.fileName);
    }
    const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(monthAbbreviation(m), QLatin1String(months[m - 1]));
    // Month numbers 0 and 13 fall outside 1..12 and give an empty string rather than a name.
    EXPECT_TRUE(monthAbbreviation(0).isEmpty());
    EXPECT_TRUE(monthAbbreviation(13).isEmpty());
}

} // namespace
