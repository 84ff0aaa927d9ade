/*
 * Checks the orientation sentence parser and the UDP datagram texts with table-driven cases. A
 * helper places a sentence at a chosen offset in a zero-filled buffer. The cases then test which
 * fields parse, how offsets apply, where a sentence stops fitting, and how datagram labels,
 * bearings and length caps come out.
 */
#include "document/orientation_sentence.h"
#include "document/udp_datagrams.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kSentence("$GPXXX+12.3xxxxx-045.6xxxxx+0012.34xx");

// Writes the sentence at offset at over zeros and cuts the result back to size, so a sentence
// placed near the end arrives truncated.
QByteArray buffer(const QByteArray& sentence, int at, int size = kOrientationBufferSize)
{
    QByteArray b(size, '\0');
    b.replace(at, sentence.size(), sentence);
    return b.left(size);
}

TEST(OrientationSentence, FieldsAreTakenFromFixedPositions)
{
    // Every case keeps this length, which is why the one-digit-short pitch is padded with a space
    // to hold the later fields in place.
    ASSERT_EQ(kSentence.size(), 37);
    struct Case {
        const char* what;
        QByteArray sentence;
        double pitchOffset;
        double rollOffset;
        bool pitchValid, rollValid, depthValid;
        double pitch, roll, depth;
    } cases[] = {
        {"reference sentence", kSentence, 0, 0, true, true, true, 12.3, -45.6, 12.34},
        {"offsets on pitch and roll only", kSentence, 1.5, -2.0, true, true, true, 13.8, -47.6, 12.34},
        {"pitch one digit short", QByteArray("$GPXXX+1.3 xxxxx-045.6xxxxx+0012.34xx"), 0, 0, false, true,
         true, 0, -45.6, 12.34},
        {"roll without sign", QByteArray("$GPXXX+12.3xxxxx 045.6xxxxx+0012.34xx"), 0, 0, true, false, true,
         12.3, 0, 12.34},
        {"depth with a comma", QByteArray("$GPXXX-00.5xxxxx+180.0xxxxx-0001,25xx"), 0, 0, true, true, false,
         -0.5, 180.0, 0},
        {"offset is not added to an invalid field", QByteArray("$GPXXX?12.3xxxxx-045.6xxxxx+0012.34xx"), 5, 0,
         false, true, true, 0, -45.6, 12.34},
    };
    for (const Case& c : cases) {
        // Offset 3 makes the parser find the dollar instead of reading from index 0.
        const auto r = parseOrientationSentence(buffer(c.sentence, 3), c.pitchOffset, c.rollOffset);
        ASSERT_TRUE(r.has_value()) << c.what;
        // An invalid field reads as 0 even when an offset is given, and depth takes no offset: it
        // stays 12.34 when pitch and roll move.
        EXPECT_EQ(r->pitchValid, c.pitchValid) << c.what;
        EXPECT_EQ(r->rollValid, c.rollValid) << c.what;
        EXPECT_EQ(r->depthValid, c.depthValid) << c.what;
        EXPECT_DOUBLE_EQ(r->pitch, c.pitch) << c.what;
        EXPECT_DOUBLE_EQ(r->roll, c.roll) << c.what;
        EXPECT_DOUBLE_EQ(r->depth, c.depth) << c.what;
    }
}

TEST(OrientationSentence, IncompleteBuffersLeaveTheValuesAlone)
{
    struct Case {
        const char* what;
        QByteArray buffer;
        bool found;
    } cases[] = {
        {"no dollar", QByteArray(1024, 'x'), false},
        {"empty", QByteArray(), false},
        {"dollar at 999: 37 characters do not fit before 1024", buffer(kSentence.left(25), 999), false},
        {"dollar at 1000", buffer(kSentence.left(24), 1000), false},
        {"dollar at 987 with the whole sentence", buffer(kSentence, 987), true},
        {"cut after 30 characters", buffer(kSentence.left(30), 0), false},
        {"short read of 36 characters", kSentence.left(36), false},
        {"only the first dollar counts", buffer(QByteArray("$short") + QByteArray(40, '\0') + kSentence, 0),
         false},
        {"bytes past 1024 are not read", buffer(kSentence, 1010, 1100), false},
    };
    // A dollar at 987 puts the 37th character at index 1023, the last of 1024 bytes. At 999 or
    // 1000 the sentence cannot fit, and the 1100-byte buffer shows nothing past 1024 is read. A
    // short first sentence also hides a later whole one.
    for (const Case& c : cases) {
        EXPECT_EQ(parseOrientationSentence(c.buffer, 0, 0).has_value(), c.found) << c.what;
    }
    const auto whole = parseOrientationSentence(buffer(kSentence, 987), 0, 0);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->depth, 12.34);
}

TEST(UdpDatagrams, TextsAndLimits)
{
    const QString label =
        datagramLabel(QStringLiteral("15-JAN-2026"), QStringLiteral("10:00:01"), QStringLiteral("250"));
    EXPECT_EQ(label, QStringLiteral("15-JAN-2026,10:00:01.250"));
    EXPECT_EQ(xyzDatagram(label, 0.5, -0.25, 12.3456),
              QByteArray("15-JAN-2026,10:00:01.250,0.500,-0.250,12.346\r\n"));
    // The expected texts take 360 off a bearing of 360 or more once: 365.5 gives 5.500 and 725
    // gives 365.000. A bearing of 359.9996 stays as it is and rounds to 360.000.
    EXPECT_EQ(rangeBearingDatagram(label, 1.5, -2.25, 0.0, 0.61, 365.5),
              QByteArray("15-JAN-2026,10:00:01.250,1.500,-2.250,0.000,0.610,5.500\r\n"));
    EXPECT_TRUE(rangeBearingDatagram(label, 0, 0, 0, 1, 359.9996).endsWith(",1.000,360.000\r\n"));
    EXPECT_TRUE(rangeBearingDatagram(label, 0, 0, 0, 1, 360.0).endsWith(",1.000,0.000\r\n"));
    EXPECT_TRUE(
        rangeBearingDatagram(label, 0, 0, 0, 1, 725.0).endsWith(",1.000,365.000\r\n")); // taken off once

    // A line break in the label is expected to end the datagram there, with CR LF appended.
    const QByteArray broken = xyzDatagram(QStringLiteral("05-MAR\n-2026,x"), 1, 2, 3);
    EXPECT_EQ(broken, QByteArray("05-MAR\r\n"));
    // A 600-character label overflows the cap, so the expected datagram is exactly the maximum
    // plus CR LF and keeps only label characters.
    const QString longLabel(600, QLatin1Char('A'));
    const QByteArray xyz = xyzDatagram(longLabel, 1, 2, 3);
    EXPECT_EQ(xyz.size(), kXyzDatagramMax + 2);
    EXPECT_TRUE(xyz.endsWith("AA\r\n"));
    const QByteArray rb = rangeBearingDatagram(longLabel, 1, 2, 3, 4, 5);
    EXPECT_EQ(rb.size(), kRangeBearingDatagramMax + 2);
    EXPECT_TRUE(rb.endsWith("AA\r\n"));
}

} // namespace
