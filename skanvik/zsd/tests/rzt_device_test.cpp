/*
 * Drives RztDevice over a ScriptedConnection and checks sensor-info loading, the step and angle
 * arithmetic, single-shot and continuous captures, the layout of sent commands, and the error
 * texts. Replies are built with commandReply, rangeReply and encodeSteps, so they carry valid
 * check characters unless a test damages one on purpose. The script is a queue matched only at its
 * front, so each test queues expectations in exactly the order the device sends commands; an
 * expected command that is never sent stalls every expectation behind it. Replies passed to feed
 * instead are queued as input whatever command is sent.
 */
#include "zsd/rzt_device.h"

#include "scripted_connection.h"
#include "zsd/trcp_handler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zsd;
using zsd::test::commandReply;
using zsd::test::encodeSteps;
using zsd::test::rangeReply;
using zsd::test::ScriptedConnection;

namespace {

// The ";x" after each value is fixed filler, not a computed check character. AMIN, AMAX and AFRT
// become captureBegin 44, captureEnd 725 and the front step 384 that the tests read back.
QList<QByteArray> ppLines(const QByteArray& model)
{
    return {"MODL:" + model + ";x", "DMIN:20;x",  "DMAX:5600;x", "ARES:1024;x", "AMIN:44;x",
            "AMAX:725;x",           "AFRT:384;x", "SCAN:600;x"};
}

QList<QByteArray> vvLines()
{
    return {"VEND:v;x", "PROD:p;x", "FIRM:f;x", "PROT:t;x", "SERI:H42;x"};
}

// Seven lines with placeholder keys; SensorInfoAndModelRule reads the seventh value back as
// fields[6].
QList<QByteArray> iiLines()
{
    return {"AAAA:1;x", "BBBB:2;x", "CCCC:3;x", "DDDD:4;x", "EEEE:5;x", "FFFF:6;x", "GGGG:7;x"};
}

// SetUp queues a QT reply before connecting, so connect has to send QT for any later expectation
// to be matched.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device.setConnection(&m_connection);
        m_connection.expect("QT\n", commandReply("QT", "00"));
        ASSERT_TRUE(m_device.connect("/dev/ttyACM0", 115200, false));
    }

    // Queues the three info replies and then one reply per capture mode, in the order the device
    // probes them. A mode listed in refused gets status 0E instead of 00.
    void scriptInfo(const QByteArray& model, const QList<QByteArray>& refused = {})
    {
        m_connection.expect("PP\n", commandReply("PP", "00", ppLines(model)));
        m_connection.expect("VV\n", commandReply("VV", "00", vvLines()));
        m_connection.expect("II\n", commandReply("II", "00", iiLines()));
        for (const char* mode : {"GD", "MD", "GE", "ME", "HD", "ND", "HE", "NE"})
            m_connection.expect(QByteArray(mode) + '\n',
                                commandReply(mode, refused.contains(mode) ? "0E" : "00"));
    }

    ScriptedConnection m_connection;
    RztDevice m_device;
    SensorDataArray m_distances;
    SensorDataArray m_intensities;
    int m_timestamp = 0;
};

// As the cases show, a bare RZT-K7 followed by a parenthesised remark, a bracket or a dash suffix
// lacks the multi-echo HD and NE modes. A letter or digit right after "K7" has them, and ME is
// supported in every case. Each loop pass queues its own replies, so the checks after the loop see
// the last model's values: maxScanLines 726 is captureEnd 725 plus one.
TEST_F(DeviceTest, SensorInfoAndModelRule)
{
    struct Case {
        QByteArray model;
        bool multiEcho;
    } cases[] = {{"RZT-K7(remark)", false},
                 {"RZT-K7-F[x]", false},
                 {"RZT-K7-U", false},
                 {"RZT-K7X(remark)", true},
                 {"RZT-K70", true}};
    for (const Case& c : cases) {
        scriptInfo(c.model);
        EXPECT_TRUE(m_device.loadSensorInfo()) << c.model.constData();
        EXPECT_EQ(m_device.isModeSupported(HD_Capture_mode), c.multiEcho) << c.model.constData();
        EXPECT_EQ(m_device.isModeSupported(NE_Capture_mode), c.multiEcho) << c.model.constData();
        EXPECT_TRUE(m_device.isModeSupported(ME_Capture_mode)) << c.model.constData();
    }
    EXPECT_FALSE(m_device.isModeSupported(0));
    EXPECT_FALSE(m_device.isModeSupported(9));
    EXPECT_EQ(m_device.serialNumber(), "H42");
    EXPECT_EQ(m_device.captureBegin(), 44);
    EXPECT_EQ(m_device.captureEnd(), 725);
    EXPECT_EQ(m_device.scanMsec(), 100);
    EXPECT_EQ(m_device.maxScanLines(), 726);
    EXPECT_EQ(m_device.internalInfo().fields[6], "7");
}

// PP fails with status 01, yet VV and II are still sent and their values stored. what() holds the
// info-loading error text, and motorSpeed keeps the fixture's value of 600.
TEST_F(DeviceTest, SensorInfoFailuresKeepGoingAndReportLastText)
{
    m_connection.expect("PP\n", commandReply("PP", "01"));
    m_connection.expect("VV\n", commandReply("VV", "00", vvLines()));
    m_connection.expect("II\n", commandReply("II", "00", {"MODL:a;x", "TIME:b;x"}));
    EXPECT_FALSE(m_device.loadSensorInfo());
    EXPECT_EQ(m_device.what(), "Error loading internal information.");
    EXPECT_EQ(m_device.parameter().motorSpeed, 600); // kept
    EXPECT_EQ(m_device.internalInfo().fields[0], "a");
    EXPECT_EQ(m_device.internalInfo().fields[6], "b");
    EXPECT_EQ(m_device.serialNumber(), "H42");
    // the mode probe still ran (all eight timed out, which counts as supported)
    EXPECT_EQ(m_device.supportedModes().size(), 8);
}

// With totalSteps 1024 and frontStep 384, index2rad(640) = (640 - 384) * 2π / 1024 = π/2.
// rad2index clamps to the range 44 to 725, so 10, -10 and 1e300 radians land on an edge. A motor
// speed of 0 still gives scanMsec 1 rather than a division by zero.
TEST(DeviceGeometry, StepsAnglesAndConverter)
{
    RztDevice device;
    SensorParameter p;
    p.totalSteps = 1024;
    p.frontStep = 384;
    p.firstStep = 44;
    p.lastStep = 725;
    p.motorSpeed = 0;
    device.setParameter(p);
    EXPECT_EQ(device.scanMsec(), 1);
    EXPECT_EQ(device.rad2index(0.0), 384);
    EXPECT_EQ(device.rad2index(10.0), 725);
    EXPECT_EQ(device.rad2index(-10.0), 44);
    EXPECT_EQ(device.rad2index(1e300), 725);
    EXPECT_EQ(device.rad2index(M_PI / 2), 384 + 256);
    EXPECT_DOUBLE_EQ(device.index2rad(384), 0.0);
    EXPECT_DOUBLE_EQ(device.index2rad(640), M_PI / 2);

    // A grouping of 0 is raised to 1. With grouping 3, group 2 starts at step 44 + 2 * 3 = 50.
    device.setGrouping(0);
    EXPECT_EQ(device.grouping(), 1);
    device.setGrouping(3);
    const Converter c = device.converter();
    EXPECT_EQ(c.stepOf(2), 44 + 6);
    const QPointF front = c.toPoint(384, 1000);
    EXPECT_NEAR(front.x(), 1000, 1e-9);
    EXPECT_NEAR(front.y(), 0, 1e-9);
    EXPECT_NEAR(c.toPoint(900, -5).x(), 0, 1e-9); // negative distance is 0
    // At step 640, a quarter turn from the front, a 9000 distance comes out as y = 5600, the value
    // passed as the last argument.
    EXPECT_NEAR(c.toPoint(640, 9000, 0, 0, 0, 5600).y(), 5600, 1e-9);
    EXPECT_EQ(c.toStep(0, 1000), 640);
    EXPECT_EQ(c.toStep(1000, 0), 384);
}

// GD0000000201 asks for steps 0000 to 0002 with grouping 01. BM is sent only before the first
// capture, and the second capture overwrites the arrays with its own scan and timestamp 525. GD
// brings no intensities, so that array is left empty.
TEST_F(DeviceTest, SingleShotCaptureSendsBmOnceAndFillsArrays)
{
    scriptInfo("RZT-X");
    ASSERT_TRUE(m_device.loadSensorInfo());
    m_device.setCaptureRange(0, 2);
    m_connection.expect("BM\n", commandReply("BM", "00"));
    m_connection.expect("GD0000000201\n",
                        rangeReply("GD0000000201", "00", 500, encodeSteps({{10}, {20}, {30}}, nullptr, 3)));
    m_connection.expect("GD0000000201\n",
                        rangeReply("GD0000000201", "00", 525, encodeSteps({{11}, {21}, {31}}, nullptr, 3)));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 3);
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 3);
    EXPECT_EQ(m_connection.countSent("BM"), 1);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{11}, {21}, {31}}));
    EXPECT_TRUE(m_intensities.steps.empty());
    EXPECT_EQ(m_timestamp, 525);
    EXPECT_EQ(m_distances.timestamp, 525);
    EXPECT_EQ(m_distances.converter.lastStep(), 2);
    EXPECT_EQ(m_device.recentTimestamp(), 525);
}

// In GE each step carries a distance followed by an intensity, both three characters wide, and
// rangeReply's last argument splits the data into lines of five characters.
TEST_F(DeviceTest, GeCaptureFillsBothArraysAlike)
{
    m_device.setCaptureMode(GE_Capture_mode);
    m_device.setCaptureRange(0, 1);
    const std::vector<std::vector<int>> d = {{1000}, {2000}};
    const std::vector<std::vector<int>> i = {{300}, {400}};
    m_connection.expect("BM\n", commandReply("BM", "00"));
    m_connection.expect("GE0000000101\n", rangeReply("GE0000000101", "00", 1, encodeSteps(d, &i, 3), 5));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 2);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1000}, {2000}}));
    EXPECT_EQ(m_intensities.steps, (std::vector<EchoList>{{300}, {400}}));
    EXPECT_EQ(m_intensities.converter.lastStep(), 1);
}

// Replies are fed directly because the script holds only BM. An empty feed leaves silence (-2),
// status 01 gives -1, and status 00 with no data lines gives 0.
TEST_F(DeviceTest, SingleShotFailures)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int result;
        QString text;
    } cases[] = {
        {"silence", "", -2, "Connection Timeout reached"},
        {"status 01", rangeReply("GD0000000001", "01", 0, ""), -1, "Non valid status received"},
        {"no steps", rangeReply("GD0000000001", "00", 0, ""), 0, "Device capture: no response."},
    };
    m_device.setCaptureRange(0, 0);
    m_connection.expect("BM\n", commandReply("BM", "00"));
    for (const Case& c : cases) {
        m_connection.feed(c.reply);
        EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), c.result) << c.name;
        EXPECT_EQ(m_device.what(), c.text) << c.name;
    }
}

// The reply ends with the check character, the data line's newline and the closing blank line's
// newline, so size() - 3 is the data line's check character.
TEST_F(DeviceTest, DamagedDataWithStatusZeroGivesNoSteps)
{
    m_device.setCaptureRange(0, 0);
    m_connection.expect("BM\n", commandReply("BM", "00"));
    QByteArray reply = rangeReply("GD0000000001", "00", 0, "001");
    reply[reply.size() - 3] = 'x'; // check character of the data line
    m_connection.expect("GD0000000001\n", reply);
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 0);
    EXPECT_EQ(m_device.what(), "Device capture: Checksum error");
}

// The first capture reads only the status-00 acknowledgement. It returns -1 with the text below
// but leaves the device continuous, so the two later captures read the status-99 scans without
// sending the command again.
TEST_F(DeviceTest, ContinuousCaptureAcknowledgementThenScans)
{
    m_device.setCaptureMode(MD_Capture_mode);
    m_device.setCaptureRange(0, 1);
    m_connection.expect("MD0000000101000\n",
                        rangeReply("MD0000000101000", "00", 0, "") +
                            rangeReply("MD0000000101000", "99", 25, encodeSteps({{5}, {6}}, nullptr, 3)) +
                            rangeReply("MD0000000101000", "99", 50, encodeSteps({{7}, {8}}, nullptr, 3)));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), -1);
    EXPECT_EQ(m_device.what(), "Received data is not of a continious type");
    EXPECT_TRUE(m_device.isContinuous());
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 2);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{5}, {6}}));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 2);
    EXPECT_EQ(m_timestamp, 50);
    EXPECT_EQ(m_connection.countSent("MD0000000101000"), 1);
    EXPECT_EQ(m_device.remainingTimes(), -1);

    // a mode change stops the stream; the next capture sends the command again
    m_connection.expect("QT\n", commandReply("QT", "00"));
    // Changing the mode sends QT, which is why QT is queued first. In the ND reply "001&002003",
    // '&' separates echoes of one step, so step 0 has echoes 1 and 2 and step 1 has echo 3.
    m_device.setCaptureMode(ND_Capture_mode);
    EXPECT_FALSE(m_device.isContinuous());
    m_connection.expect("ND0000000101000\n", rangeReply("ND0000000101000", "99", 75, "001&002003"));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 2);
    EXPECT_EQ(m_distances.steps, (std::vector<EchoList>{{1, 2}, {3}}));

    // a reply of the other family is refused
    m_connection.feed(rangeReply("MD0000000101000", "99", 100, "001002"));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), -1);
    EXPECT_EQ(m_device.what(), "Received data is not of a continious type");
}

TEST_F(DeviceTest, CommandsKeepTheirLayout)
{
    // The range 0 to 768 gives GD0000076801. The second capture has no scripted reply, and only
    // its sent text is checked.
    m_device.setCaptureRange(0, 768);
    m_connection.expect("BM\n", commandReply("BM", "00"));
    m_device.capture(m_distances, m_intensities, m_timestamp);
    m_device.setCaptureMode(NE_Capture_mode);
    m_device.setGrouping(12);
    m_device.setCaptureRange(12345, 7);
    m_device.capture(m_distances, m_intensities, m_timestamp);
    const QList<QByteArray> sent = m_connection.sentCommands();
    EXPECT_TRUE(sent.contains("GD0000076801"));
    // The five-digit begin shifts everything to the right: "NE" + "12345" + "0007" + "12" + "00"
    // is 15 characters, so the last character of the usual layout is cut.
    EXPECT_TRUE(sent.contains("NE1234500071200")); // too wide a begin keeps the 16-byte layout
    EXPECT_EQ(sent.last().size(), 15);
}

// setLaserOutput sends BM while sends are still whole. After that only 4 of the 13 bytes of
// "GD0000000101\n" are accepted, so the capture fails, and the error text quotes the full command
// with its newline.
TEST_F(DeviceTest, SendFailureReportsTheCommand)
{
    m_connection.expect("BM\n", commandReply("BM", "00"));
    m_device.setCaptureRange(0, 1);
    m_device.setLaserOutput(true);
    m_connection.sendLimit = 4;
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), -1);
    EXPECT_EQ(m_device.what(), "Send command:GD0000000101\n fail.");
}

// TM1 answers with the sensor time 100000, and forced makes the exchange use a host time of 10,
// which is reported back through response. A later scan stamped 100105 therefore comes out near
// 100.
TEST_F(DeviceTest, TimestampOffsetAppliesToLaterCaptures)
{
    m_connection.expect("TM0\n", commandReply("TM0", "00"));
    m_connection.expect("TM1\n",
                        commandReply("TM1", "00", {zsd::test::withCheck(zsd::test::encode(100000, 4))}));
    m_connection.expect("TM2\n", commandReply("TM2", "00"));
    const int forced = 10;
    int response = -1;
    ASSERT_TRUE(m_device.setTimestamp(0, &response, &forced));
    EXPECT_EQ(response, 10);
    // host ticks barely move within the exchange, so the offset is close to 100000 + 5
    m_connection.expect("BM\n", commandReply("BM", "00"));
    m_device.setCaptureRange(0, 0);
    m_connection.expect("GD0000000001\n", rangeReply("GD0000000001", "00", 100105, "001"));
    EXPECT_EQ(m_device.capture(m_distances, m_intensities, m_timestamp), 1);
    EXPECT_NEAR(m_timestamp, 100, 50);

    m_connection.expect("TM0\n", commandReply("TM0", "01"));
    EXPECT_FALSE(m_device.setTimestamp());
    EXPECT_EQ(m_device.what(), "TM0 fail.");
}

// Without a connection, the calls that need the sensor return false. setCaptureMode still stores
// any value, even 42, and remainingTimes stays 0.
TEST(DeviceWithoutConnection, RefusesWhatNeedsTheSensor)
{
    RztDevice device;
    EXPECT_FALSE(device.setLaserOutput(true));
    EXPECT_EQ(device.what(), "Sensor not connected.");
    EXPECT_FALSE(device.setTimestamp());
    EXPECT_FALSE(device.setDebug(true));
    EXPECT_FALSE(device.isConnected());
    EXPECT_EQ(device.captureMode(), GD_Capture_mode);
    device.setCaptureMode(42);
    EXPECT_EQ(device.captureMode(), 42);
    EXPECT_EQ(device.remainingTimes(), 0); // still the single-shot capture
}

} // namespace
