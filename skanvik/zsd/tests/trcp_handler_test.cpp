/*
 * Drives TrcpHandler against a ScriptedConnection whose replies are scripted per sent command or
 * fed as raw input, and checks return values, the what() text, the commands sent, and flags such
 * as laser state, stopped and continuous mode. HandlerTest gives m_handler a connection that is
 * already marked connected. RangeReplyTest adds read(), which calls receiveRangeData on arrays
 * that persist between calls. Most tests loop over case tables, and each case builds its own
 * connection and handler so no script, input or text carries over between cases.
 */
#include "zsd/trcp_handler.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

using namespace zsd;
using zsd::test::commandReply;
using zsd::test::encode;
using zsd::test::encodeSteps;
using zsd::test::rangeReply;
using zsd::test::ScriptedConnection;
using zsd::test::withCheck;

namespace {

// Fixture for tests that start from an established link, so they can send commands without going
// through connect().
class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_handler.setConnection(&m_connection);
        m_connection.setConnected(true);
    }
    ScriptedConnection m_connection;
    TrcpHandler m_handler;
};

TEST_F(HandlerTest, ExchangeStepsReportTheirTexts)
{
    // With no connection at all, setTimeAdjust fails with the TM0 text. Once a connection is set
    // but not marked connected, sendCommand refuses with the not-connected text.
    TrcpHandler unset;
    EXPECT_FALSE(unset.setTimeAdjust(true));
    EXPECT_EQ(unset.what(), "TM0 fail.");
    ScriptedConnection c;
    unset.setConnection(&c);
    QStringList lines;
    EXPECT_FALSE(unset.sendCommand("VV", &lines));
    EXPECT_EQ(unset.what(), "Sensor not connected.");

    // sendLimit of 1 makes sending come up short, which gives the send failure text; -1 leaves
    // sending to the script alone.
    struct Case {
        const char* name;
        QByteArray reply;
        int sendLimit;
        const char* text;
    } cases[] = {
        {"silence", "", -1, "Sesponse timeout."},
        {"short send", "", 1, "Sending command failed."},
        {"echo only", "VV\n", -1, "Response timeout."},
        {"bad checksum", "VV\n00Q\n\n", -1, "Checksum failed."},
        {"trcp1", "VV\n0\n\n", -1, "TRCP 1 response"},
        {"mismatch", "XX\n00P\n\n", -1, "mismatch response: XX"},
    };
    // The reply is scripted under an empty command key, so each case answers whatever the handler
    // sends.
    for (const Case& c : cases) {
        ScriptedConnection conn;
        conn.setConnected(true);
        conn.sendLimit = c.sendLimit;
        conn.expect("", c.reply);
        TrcpHandler h;
        h.setConnection(&conn);
        lines.clear();
        const bool ok = h.sendCommand("VV", &lines);
        // Only the TRCP1 case succeeds. Its one-character status line "0" is the length the
        // codec's commandStatus maps to -14, and the handler accepts that; the other five cases
        // fail.
        EXPECT_EQ(ok, QByteArray(c.name) == "trcp1") << c.name; // TRCP1 is accepted
        EXPECT_EQ(h.what(), c.text) << c.name;
    }
}

TEST_F(HandlerTest, MismatchResynchronisesByDroppingTwoReplies)
{
    // The first reply echoes XX instead of VV, which makes the handler resynchronise; the "stale"
    // reply is still in the buffer when it clears.
    m_connection.expect("", "XX\n00P\n\nstale\n\n");
    // two replies still arriving after the clear, then an unrelated line
    m_connection.feedAfterClear("A\nB\n\nC\n\nnext\n");
    // After one clear, the handler drops two blank-line-terminated replies ("A\nB\n\n" and
    // "C\n\n") and reads no further, so the 5 bytes of "next\n" stay unread.
    EXPECT_FALSE(m_handler.sendCommand("VV"));
    EXPECT_EQ(m_handler.what(), "mismatch response: XX");
    EXPECT_EQ(m_connection.clears, 1);
    EXPECT_EQ(m_connection.pendingInput(), 5); // "next\n" stays for the next reader
}

TEST_F(HandlerTest, ConnectPaths)
{
    // text of nullptr means the what() text is not checked for that case; stillConnected tells
    // whether connect() leaves the link open after it returns.
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> script;
        bool ok;
        QList<QByteArray> sent;
        const char* text;
        bool stillConnected;
    } cases[] = {
        {"QT 00", {{"QT\n", commandReply("QT", "00")}}, true, {"QT"}, nullptr, true},
        {"QT 10", {{"QT\n", commandReply("QT", "10")}}, true, {"QT"}, nullptr, true},
        {"QT 0G", {{"QT\n", commandReply("QT", "0G")}}, true, {"QT"}, nullptr, true},
        {"TRCP1",
         {{"QT\n", "QT\n0\n\n"}, {"TRCP2.0\n", commandReply("TRCP2.0", "00")}},
         true,
         {"QT", "TRCP2.0"},
         nullptr,
         true},
        {"TRCP1 refuses",
         {{"QT\n", "QT\n0\n\n"}, {"TRCP2.0\n", "TRCP2.0\n0\n\n"}},
         false,
         {"QT", "TRCP2.0"},
         "TRCP1.1 protocol is not supported. Please update RZT firmware, or reconnect after a "
         "few seconds because sensor is booting.",
         true},
        {"0E then TM2",
         {{"QT\n", commandReply("QT", "0E")}, {"TM2\n", commandReply("TM2", "00")}},
         true,
         {"QT", "TM2"},
         nullptr,
         true},
        {"0E then TM2 fails",
         {{"QT\n", commandReply("QT", "0E")}, {"TM2\n", commandReply("TM2", "01")}},
         false,
         {"QT", "TM2"},
         "Could not connect to sensor with supported speeds.",
         false},
        {"0F",
         {{"QT\n", commandReply("QT", "0F")}},
         false,
         {"QT"},
         "Could not connect to sensor with supported speeds.",
         false},
        {"silence", {}, false, {"QT"}, "Could not connect to sensor with supported speeds.", false},
        // A scanner still streaming: scan bytes come before the echo; the resynchronised line
        // then answers QT.
        {"stream still running",
         {{"QT\n", "1B30LE1B:0LE1BA0LE1B\n\n"}, {"QT\n", commandReply("QT", "00")}},
         true,
         {"QT", "QT"},
         nullptr,
         true},
        {"echo never matches",
         {{"QT\n", "QX\n00P\n\n"},
          {"QT\n", "QX\n00P\n\n"},
          {"QT\n", "QX\n00P\n\n"},
          {"QT\n", "QX\n00P\n\n"},
          {"QT\n", commandReply("QT", "00")}},
         false,
         {"QT", "QT", "QT", "QT"},
         "Could not connect to sensor with supported speeds.",
         false},
    };
    // QT statuses 00, 10 and 0G connect at once ("0G" falls in commandStatus's G..I branch, giving
    // 16). A TRCP1 reply to QT leads to TRCP2.0, and 0E leads to TM2. 0F, silence, a failed TM2,
    // or four echoes that never match close the link with the speeds text. In the last case five
    // replies are scripted, but only four QT are sent.
    for (const Case& c : cases) {
        ScriptedConnection conn;
        for (const auto& step : c.script)
            conn.expect(step.first, step.second);
        TrcpHandler h;
        h.setConnection(&conn);
        // Each case starts from a fresh connection that was never marked connected, so connect()
        // must open it itself.
        EXPECT_EQ(h.connect("/dev/ttyACM0", 115200), c.ok) << c.name;
        EXPECT_EQ(conn.sentCommands(), c.sent) << c.name;
        if (c.text) {
            EXPECT_EQ(h.what(), c.text) << c.name;
        }
        if (c.ok) {
            EXPECT_EQ(h.laserState(), LaserState::Off) << c.name;
        }
        EXPECT_EQ(conn.isConnected(), c.stillConnected) << c.name;
        // The bit rate is set before anything is sent, so it reads 115200 even in the cases that
        // fail and close the link.
        EXPECT_EQ(conn.baudrate(), 115200) << c.name;
    }
}

TEST_F(HandlerTest, ATcpScannerThatNeverAnswersIsNoMatterOfSpeeds)
{
    ScriptedConnection conn;
    // Marking the connection as network selects the no-answer text instead of the speeds text, and
    // the link is still closed.
    conn.network = true;
    TrcpHandler h;
    h.setConnection(&conn);
    EXPECT_FALSE(h.connect("127.0.0.1", 10940));
    EXPECT_EQ(h.what(), "The scanner took the connection but did not answer.");
    EXPECT_FALSE(conn.isConnected());
}

TEST_F(HandlerTest, ConnectReportsConnectionFailures)
{
    ScriptedConnection conn;
    // When opening fails, the connection's own error text becomes the handler's text unchanged.
    conn.connectResult = false;
    conn.error = "open failed: /dev/ttyACM9";
    TrcpHandler h;
    h.setConnection(&conn);
    EXPECT_FALSE(h.connect("/dev/ttyACM9", 115200));
    EXPECT_EQ(h.what(), "open failed: /dev/ttyACM9");

    ScriptedConnection serial;
    // For a serial link, a failed bit rate change also fails connect() and passes on the
    // connection's text.
    serial.baudrateResult = false;
    serial.error = "fail SerialDevice::setBaudrate()";
    h.setConnection(&serial);
    EXPECT_FALSE(h.connect("/dev/ttyACM0", 115200));
    EXPECT_EQ(h.what(), "fail SerialDevice::setBaudrate()");

    // a network connection never has its bit rate set
    ScriptedConnection tcp;
    // baudrateResult is false here, yet connect() succeeds, because the bit rate is never set on a
    // network connection.
    tcp.network = true;
    tcp.baudrateResult = false;
    tcp.expect("QT\n", commandReply("QT", "00"));
    h.setConnection(&tcp);
    EXPECT_TRUE(h.connect("127.0.0.1", 10940));
}

TEST_F(HandlerTest, LaserOnSendsBmOnceAndReadsItsStatus)
{
    m_connection.expect("BM\n", commandReply("BM", "00"));
    // The first call sends BM. The second finds the laser already on and sends nothing, so BM is
    // counted once.
    EXPECT_TRUE(m_handler.setLaser(true, false));
    EXPECT_TRUE(m_handler.setLaser(true, false));
    EXPECT_EQ(m_connection.countSent("BM"), 1);

    struct Case {
        const char* status;
        bool ok;
        LaserState after;
    } cases[] = {{"02", true, LaserState::On}, {"01", false, LaserState::Off}};
    // A BM status of 02 still counts as success with the laser on. Status 01 fails, leaves the
    // laser off and sets the BM text.
    for (const Case& c : cases) {
        ScriptedConnection conn;
        conn.setConnected(true);
        conn.expect("BM\n", commandReply("BM", c.status));
        TrcpHandler h;
        h.setConnection(&conn);
        EXPECT_EQ(h.setLaser(true, false), c.ok) << c.status;
        EXPECT_EQ(h.laserState(), c.after) << c.status;
        if (!c.ok) {
            EXPECT_EQ(h.what(), "BM fail.");
        }
    }
}

TEST_F(HandlerTest, LaserOffAfterAcknowledgedQuitSendsNothing)
{
    m_connection.expect("QT\n", commandReply("QT", "00"));
    // An acknowledged QT sets the stopped flag. The next laser-off request then returns false
    // without sending QT again.
    EXPECT_TRUE(m_handler.setLaser(false, true));
    EXPECT_TRUE(m_handler.stopped());
    EXPECT_FALSE(m_handler.setLaser(false, true));
    EXPECT_EQ(m_connection.countSent("QT"), 1);

    // a later BM does not lift the stopped flag
    m_connection.expect("BM\n", commandReply("BM", "00"));
    EXPECT_TRUE(m_handler.setLaser(true, false));
    // Turning the laser off without requesting quit sends no QT here, and the call returns false
    // while the stopped flag is still set.
    EXPECT_FALSE(m_handler.setLaser(false, false));
    EXPECT_EQ(m_connection.countSent("QT"), 1);

    // a continuous command does
    m_handler.sendRangeCommand("MD0000076801000\n", 16);
    EXPECT_FALSE(m_handler.stopped());
    EXPECT_TRUE(m_handler.isContinuous());
    m_connection.expect("QT\n", commandReply("QT", "00"));
    EXPECT_TRUE(m_handler.setLaser(false, true));
    EXPECT_FALSE(m_handler.isContinuous());
}

TEST_F(HandlerTest, LaserOffRetriesQuitOnceWithSecondText)
{
    // The first QT answers status 01, and the handler retries once. The retry gets only the echo,
    // so the final text is the timeout text instead of a QT failure text.
    m_connection.expect("QT\n", commandReply("QT", "01"));
    m_connection.expect("QT\n", "QT\n");
    EXPECT_FALSE(m_handler.setLaser(false, true));
    EXPECT_EQ(m_connection.countSent("QT"), 2);
    EXPECT_EQ(m_handler.what(), "Response timeout.");
}

TEST_F(HandlerTest, TimeCommands)
{
    m_connection.expect("TM0\n", commandReply("TM0", "00"));
    // The TM1 reply carries 123456 encoded in 4 characters on a checked line, and readSensorTime
    // passes it back through its reference argument.
    m_connection.expect("TM1\n", commandReply("TM1", "00", {withCheck(encode(123456, 4))}));
    // TM2 status 03 is a refusal, so setTimeAdjust(false) fails with the TM2 text.
    m_connection.expect("TM2\n", commandReply("TM2", "03"));
    EXPECT_TRUE(m_handler.setTimeAdjust(true));
    int time = 0;
    EXPECT_TRUE(m_handler.readSensorTime(time));
    EXPECT_EQ(time, 123456);
    EXPECT_FALSE(m_handler.setTimeAdjust(false));
    EXPECT_EQ(m_handler.what(), "TM2 fail.");

    // Two data lines without check characters make readSensorTime fail with the mismatch text. The
    // earlier value of time is not checked afterwards.
    m_connection.expect("TM1\n", commandReply("TM1", "00", {"abc", "def"}));
    EXPECT_FALSE(m_handler.readSensorTime(time));
    EXPECT_EQ(m_handler.what(), "response mismatch.");
}

// Eight information lines in the order the PP tests expect them: model, distance range, total
// steps, first, last and front step, motor speed.
QList<QByteArray> ppLines(const QByteArray& model)
{
    return {"MODL:" + model + ";x", "DMIN:20;x",  "DMAX:5600;x", "ARES:1024;x", "AMIN:44;x",
            "AMAX:725;x",           "AFRT:384;x", "SCAN:600;x"};
}

// Each line fills the record field at its position, as the expected values 20, 5600, 1024, 44,
// 725, 384 and 600 show.
TEST_F(HandlerTest, ParameterReplyFillsRecordInOrder)
{
    m_connection.expect("PP\n", commandReply("PP", "00", ppLines("RZT-K7(test)")));
    SensorParameter p;
    ASSERT_TRUE(m_handler.loadParameter(p));
    EXPECT_EQ(p.model, "RZT-K7(test)");
    EXPECT_EQ(p.minDistance, 20);
    EXPECT_EQ(p.maxDistance, 5600);
    EXPECT_EQ(p.totalSteps, 1024);
    EXPECT_EQ(p.firstStep, 44);
    EXPECT_EQ(p.lastStep, 725);
    EXPECT_EQ(p.frontStep, 384);
    EXPECT_EQ(p.motorSpeed, 600);

    // Dropping the last of the eight lines is enough to make the whole PP reply invalid.
    QList<QByteArray> seven = ppLines("X");
    seven.removeLast();
    m_connection.expect("PP\n", commandReply("PP", "00", seven));
    EXPECT_FALSE(m_handler.loadParameter(p));
    EXPECT_EQ(m_handler.what(), "Invalid PP response.");

    // A refused PP (status 0E) gives the information failure text rather than the PP text.
    m_connection.expect("PP\n", commandReply("PP", "0E"));
    EXPECT_FALSE(m_handler.loadParameter(p));
    EXPECT_EQ(m_handler.what(), "Getting sensor information failed.");
}

TEST_F(HandlerTest, OverlongParameterNumberStopsAtItsBound)
{
    // Found by fuzzing: a run of digits past the range of int must not overflow.
    QList<QByteArray> lines = ppLines("X");
    // Eighty 7s stop at 999999999, the same value as the in-range AFRT line. The SCAN line after
    // them still parses to 600, so the long field does not disturb later lines.
    lines[5] = "AMAX:" + QByteArray(80, '7') + ";x";
    lines[6] = "AFRT:999999999;x";
    m_connection.expect("PP\n", commandReply("PP", "00", lines));
    SensorParameter p;
    ASSERT_TRUE(m_handler.loadParameter(p));
    EXPECT_EQ(p.lastStep, 999999999);
    EXPECT_EQ(p.frontStep, 999999999);
    EXPECT_EQ(p.motorSpeed, 600);
}

TEST_F(HandlerTest, ShortInformationLinesGiveEmptyOrWholeFields)
{
    // short model line: text from the sixth character to the end; lines that end before the
    // field give an empty text and the number 0
    QList<QByteArray> lines = ppLines("X");
    // "MODL:AB" has no ";", yet the model is "AB". "DMI" ends before the field, so the number is
    // 0.
    lines[0] = "MODL:AB";
    lines[1] = "DMI";
    m_connection.expect("PP\n", commandReply("PP", "00", lines));
    SensorParameter p;
    ASSERT_TRUE(m_handler.loadParameter(p));
    EXPECT_EQ(p.model, "AB");
    EXPECT_EQ(p.minDistance, 0);

    // "PROD:X" without a terminator yields "X", "FIRM:" yields an empty firmware, and "PR" yields
    // an empty protocol. The reply is still accepted.
    m_connection.expect("VV\n",
                        commandReply("VV", "00", {"VEND:Maker;x", "PROD:X", "FIRM:", "PR", "SERI:H123;x"}));
    VersionInfo v;
    ASSERT_TRUE(m_handler.loadVersionInfo(v));
    EXPECT_EQ(v.vendor, "Maker");
    EXPECT_EQ(v.product, "X");
    EXPECT_EQ(v.firmware, "");
    EXPECT_EQ(v.protocol, "");
    EXPECT_EQ(v.serialNumber, "H123");
}

TEST_F(HandlerTest, InternalInfoTwoLineReplyFillsFirstAndLastButFails)
{
    // With only two lines, the first fills fields[0] and the last fills fields[6]. The call still
    // fails, but it leaves those two fields written.
    m_connection.expect("II\n", commandReply("II", "00", {"MODL:A;x", "TIME:B;x"}));
    InternalInfo info;
    EXPECT_FALSE(m_handler.loadInternalInfo(info));
    EXPECT_EQ(m_handler.what(), "Invalid II Command response.");
    EXPECT_EQ(info.fields[0], "A");
    EXPECT_EQ(info.fields[6], "B");

    // A two-line VV reply fails with the VV text.
    m_connection.expect("VV\n", commandReply("VV", "00", {"a", "b"}));
    VersionInfo v;
    EXPECT_FALSE(m_handler.loadVersionInfo(v));
    EXPECT_EQ(m_handler.what(), "Invalid VV response.");
}

TEST_F(HandlerTest, ProbeModesListsWhatIsNotRefused)
{
    // Every mode is scripted in the order probeModes is expected to send it. The four multi-echo
    // modes answer 0E and are left out of the result.
    for (const char* mode : {"GD", "MD", "GE", "ME", "HD", "ND", "HE", "NE"}) {
        const QByteArray m(mode);
        const bool multi = m == "HD" || m == "HE" || m == "ND" || m == "NE";
        m_connection.expect(m + '\n', commandReply(m, multi ? "0E" : "00"));
    }
    EXPECT_EQ(m_handler.probeModes(), (QStringList{"GD", "MD", "GE", "ME"}));
}

TEST_F(HandlerTest, SendCommandAppendsLineFeedAndAcceptsTrcp1)
{
    // The command is scripted with "\n" but sent without it, so the handler appends the line feed.
    // A TRCP1 status line is accepted.
    m_connection.expect("SS115200\n", "SS115200\n0\n\n");
    EXPECT_TRUE(m_handler.sendCommand("SS115200"));
    EXPECT_EQ(m_connection.sentCommands(), (QList<QByteArray>{"SS115200"}));

    QStringList lines;
    m_connection.expect("VV\n", commandReply("VV", "00", {"VEND:a;x", "PROD:b;x"}));
    // "VV\n" already ends in a line feed and still matches the "VV\n" script. With the third
    // argument true, the recorded lines include the echo and the status line.
    EXPECT_TRUE(m_handler.sendCommand("VV\n", &lines, true));
    EXPECT_EQ(lines, (QStringList{"VV", withCheck("00"), "VEND:a;x", "PROD:b;x"}));

    lines.clear();
    // No reply is scripted for this VV, so the call fails and the list stays empty.
    EXPECT_FALSE(m_handler.sendCommand("VV", &lines, true)); // silence: nothing to record
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(HandlerTest, ProbeCommandsRecordsRefusedCommands)
{
    // every command answers 00 except a few that answer 0E / 0F
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            for (const char* prefix : {"", "%", "$", "#"}) {
                const QByteArray cmd = QByteArray(prefix) + a + b;
                const char* status = cmd == "AB" ? "0E" : cmd == "%ZZ" ? "0F" : "00";
                m_connection.expect(cmd + '\n', commandReply(cmd, status));
            }
    EXPECT_EQ(m_handler.probeCommands(), (QStringList{"AB", "%ZZ"}));
    EXPECT_EQ(m_connection.sentCommands().size(), 2704);
}

class RangeReplyTest : public HandlerTest {
protected:
    // The reply record and timestamp are reset so each read shows what receiveRangeData wrote. The
    // arrays are not reset, so later reads exercise reuse of the previous scan's steps.
    int read()
    {
        m_info = ReplyInfo();
        m_timestamp = -1;
        return m_handler.receiveRangeData(m_distances, m_intensities, m_info, m_timestamp);
    }
    SensorDataArray m_distances;
    SensorDataArray m_intensities;
    ReplyInfo m_info;
    int m_timestamp = -1;
};

TEST_F(RangeReplyTest, ReadsStatusTimestampAndSteps)
{
    // Echo "GD0000000201" gives begin 0, end 2 + 1 = 3 and three characters per value. The data
    // "0010020030" decodes as 1, 2, 3, and the spare "0" is never completed into a value.
    m_connection.feed(rangeReply("GD0000000201", "00", 1000, "0010020030", 4));
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_info.status, 0);
    EXPECT_EQ(m_timestamp, 1000);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1}, {2}, {3}}));
    EXPECT_EQ(m_info.beginStep, 0);
    EXPECT_EQ(m_info.endStep, 3);
    EXPECT_EQ(m_handler.what(), "no response."); // success leaves the text as it is
    EXPECT_EQ(m_connection.pendingInput(), 0);
}

TEST_F(RangeReplyTest, FailuresReportStatusAndText)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int kind;
        int status;
        const char* text;
    } cases[] = {
        {"empty first line", "\n", NoReply, -1, "no response."},
        {"silence", "", NoReply, -1, "no response."},
        {"not range", "PP\n00P\n\n", NoReply, -1, "Not range command"},
        {"echo error", "GD000007680\n00P\n\n", NoReply, -1, "Echo back error."},
        {"bad status line", "GD0000076801\n00Q\n\n", GD_Reply, -1, "Checksum error"},
    };
    for (const Case& c : cases) {
        ScriptedConnection conn;
        conn.setConnected(true);
        conn.feed(c.reply);
        TrcpHandler h;
        h.setConnection(&conn);
        ReplyInfo i;
        int ts = 0;
        EXPECT_EQ(h.receiveRangeData(m_distances, m_intensities, i, ts), c.kind) << c.name;
        EXPECT_EQ(i.status, c.status) << c.name;
        EXPECT_EQ(h.what(), c.text) << c.name;
    }
}

TEST_F(RangeReplyTest, DamagedEchoDropsItsReplySoTheNextOneReadsCleanly)
{
    QByteArray damaged = rangeReply("GD0000000201", "00", 1, "001002003");
    // "GX" matches no range echo and is not QT, so the first reply counts as not a range reply and
    // is dropped whole. The 11-character echo of the second reply then fails as an echo error, and
    // the third reply reads cleanly.
    damaged[1] = 'X';
    m_connection.feed(damaged + rangeReply("GD000000020", "00", 2, "004005006") +
                      rangeReply("GD0000000201", "00", 3, "007008009"));
    EXPECT_EQ(read(), NoReply);
    EXPECT_EQ(m_handler.what(), "Not range command");
    EXPECT_EQ(read(), NoReply);
    EXPECT_EQ(m_handler.what(), "Echo back error.");
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_timestamp, 3);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{7}, {8}, {9}}));
}

TEST_F(RangeReplyTest, ChecksumErrorInDataKeepsStatusAndEmptiesSteps)
{
    QByteArray reply = rangeReply("GE0000000201", "00", 5, "001002003004", 6);
    // Searching from size() - 2 finds the line feed that ends the last data line. The character
    // just before it is that line's check character, and incrementing it breaks the checksum.
    const int last = reply.lastIndexOf('\n', reply.size() - 2);
    reply[last - 1] = static_cast<char>(reply[last - 1] + 1); // damage the last data line
    m_connection.feed(reply + rangeReply("GD0000000001", "00", 6, "009"));
    EXPECT_EQ(read(), GE_Reply);
    EXPECT_EQ(m_info.status, 0);
    EXPECT_TRUE(m_distances.steps.empty());
    EXPECT_TRUE(m_intensities.steps.empty());
    EXPECT_EQ(m_handler.what(), "Checksum error");
    // the rest of the damaged reply was dropped: the next reply reads cleanly
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{9}}));
}

TEST_F(RangeReplyTest, NotReadyStatusDropsTheRestOfTheReply)
{
    // rangeStatus reads "0B" only up to the non-digit, giving status 0. The data lines are
    // dropped, so nothing is decoded and no input is left.
    m_connection.feed("GD0000076801\n" + withCheck("0B") + "\nabc\ndef\n\n");
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_info.status, 0);
    EXPECT_TRUE(m_distances.steps.empty());
    EXPECT_EQ(m_connection.pendingInput(), 0);
}

TEST_F(RangeReplyTest, ContinuousRepliesDriveLaserAndFlags)
{
    // Remaining scans "00" with status 00 make an acknowledgement, which turns the laser on; a
    // count of 0 sets and clears no flag.
    m_connection.feed(rangeReply("MD0000000201000", "00", 0, ""));
    EXPECT_EQ(read(), MD_Acknowledge);
    EXPECT_EQ(m_handler.laserState(), LaserState::On);
    EXPECT_FALSE(m_handler.mdContinuous()); // count 0 leaves the flag alone

    // An ME echo always sets the flag unless exactly one scan remains. "001002" is one
    // six-character unit: distance 1, intensity 2.
    m_connection.feed(rangeReply("ME0000000201000", "99", 7, "001002"));
    EXPECT_EQ(read(), ME_Reply);
    EXPECT_TRUE(m_handler.mdContinuous());
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1}}));
    EXPECT_EQ(m_intensities.steps, (std::vector<EchoList>{{2}}));

    // An MD echo with one remaining scan clears the flag.
    m_connection.feed(rangeReply("MD0000000201001", "99", 8, "001"));
    EXPECT_EQ(read(), MD_Reply);
    EXPECT_FALSE(m_handler.mdContinuous());

    m_connection.feed(rangeReply("NE0000000201000", "00", 8, ""));
    EXPECT_EQ(read(), ND_Acknowledge);
    EXPECT_TRUE(m_handler.ndContinuous());

    // Status 10 on an ND reply ends continuous mode and turns the laser off.
    m_connection.feed(rangeReply("ND0000000201000", "10", 8, ""));
    EXPECT_EQ(read(), ND_Reply);
    EXPECT_EQ(m_info.status, 10);
    EXPECT_FALSE(m_handler.isContinuous());
    EXPECT_EQ(m_handler.laserState(), LaserState::Off);

    m_handler.sendRangeCommand("ND0000000201000\n", 16);
    // A QT reply read in continuous mode gives no range data but zeroes the remaining scans and
    // ends continuous mode.
    m_connection.feed("QT\n" + withCheck("00") + "\n\n");
    EXPECT_EQ(read(), NoReply);
    EXPECT_EQ(m_info.status, 0);
    EXPECT_EQ(m_info.remainingScans, 0);
    EXPECT_FALSE(m_handler.isContinuous());
    EXPECT_EQ(m_handler.laserState(), LaserState::Off);
}

TEST_F(RangeReplyTest, DataAfterAnAcknowledgementIsDecodedAsDistancesOnly)
{
    // Status 0 turns ME/NE into an acknowledgement, a kind without intensities: any data
    // lines it carries must not leave intensities behind that pair with nothing.
    struct Case {
        const char* echo;
        int kind;
    } cases[] = {{"ME0000000201000", MD_Acknowledge}, {"NE0000000201000", ND_Acknowledge}};
    for (const Case& c : cases) {
        // "001002" decodes as two distances, 1 and 2, because the acknowledgement kind has no
        // intensity channel.
        m_connection.feed(rangeReply(c.echo, "00", 1, "001002"));
        EXPECT_EQ(read(), c.kind) << c.echo;
        EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1}, {2}})) << c.echo;
        EXPECT_TRUE(m_intensities.steps.empty()) << c.echo;
    }

    // As a fuzzer found it: an NE echo with bytes outside the alphabet, then lines cut by CR.
    m_connection.feed(QByteArray::fromBase64("TkUB/1NMMENvbnZlsbJgDZNRVA2TUVQNk1FUDZNRVA2TUVQ="));
    EXPECT_EQ(read(), ND_Acknowledge);
    EXPECT_EQ(m_info.status, 0);
    EXPECT_EQ(m_distances.steps.size(), 2u); // three 2-character payloads: two 3-character values
    EXPECT_TRUE(m_intensities.steps.empty());
}

TEST_F(RangeReplyTest, ArraysPassedAgainHoldOnlyTheNewScan)
{
    const std::vector<std::vector<int>> d{{100, 200, 300}, {400}, {500, 600}};
    const std::vector<std::vector<int>> i{{1, 2, 3}, {4}, {5, 6}};
    // encodeSteps writes several echoes per step. HE is a multi-echo intensity kind, so each step
    // keeps all of its distances.
    m_connection.feed(rangeReply("HE0000000201", "00", 1, encodeSteps(d, &i, 3)));
    EXPECT_EQ(read(), HE_Reply);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{100, 200, 300}, {400}, {500, 600}}));

    // Thirteen characters hold two six-character units, (1, 2) and (3, 4). The arrays that held
    // three steps now hold only two.
    m_connection.feed(rangeReply("ME0000000201000", "99", 2, "0010020030040"));
    EXPECT_EQ(read(), ME_Reply);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1}, {3}})); // the odd character is dropped
    EXPECT_EQ(m_intensities.steps, (std::vector<EchoList>{{2}, {4}}));

    // Twelve characters give four distance steps, and the intensities left over from the ME scan
    // are emptied because GD has no intensity channel.
    m_connection.feed(rangeReply("GD0000000201", "00", 3, "007008009001"));
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{7}, {8}, {9}, {1}}));
    EXPECT_TRUE(m_intensities.steps.empty());
}

TEST_F(RangeReplyTest, StepCountIsNotComparedWithEcho)
{
    // The echo spans steps 0 through 768, but one data value is accepted as a one-step scan
    // without error.
    m_connection.feed(rangeReply("GD0000076801", "00", 0, "001"));
    EXPECT_EQ(read(), GD_Reply);
    EXPECT_EQ(m_distances.steps.size(), 1u);
}

} // namespace
