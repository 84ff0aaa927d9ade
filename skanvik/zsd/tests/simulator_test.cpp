// The real device classes against the scanner simulator, over TCP and a pseudo-terminal.
#include "zsd/clock.h"
#include "zsd/rzt_device.h"
#include "zsd/serial_device.h"
#include "zsd/tcp_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace zsd;

namespace {

// TEST_BIN_DIR is a string literal macro joined with the program name at compile time.
const QString kSimPath = QStringLiteral(TEST_BIN_DIR "/skanvik-sim");
// A model without the multi-echo restriction of the K7 family.
const QStringList kMultiEchoModel = {"--model", "RZT-X(simulated)"};

// Runs the simulator and stops it (by its own process id) when the test ends.
class Simulator {
public:
    // Reads standard output until the first line feed and keeps what follows "listening on " (13
    // characters) as the endpoint. If the program does not start or prints nothing within 5 s,
    // endpoint stays empty and the tests notice it through port() or by comparing the endpoint.
    explicit Simulator(const QStringList& args)
    {
        // EXPECT rather than ASSERT, since a constructor cannot return from the test.
        EXPECT_TRUE(QFileInfo::exists(kSimPath)) << "skanvik-sim is not built: " << qPrintable(kSimPath);
        process.setProgram(kSimPath);
        process.setArguments(args);
        process.start();
        if (!process.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (line.startsWith("listening on "))
            endpoint = QString::fromLatin1(line.mid(13));
    }
    ~Simulator()
    {
        // Asks the process to end, and kills it only if it has not finished within 3 s.
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    int port() const { return endpoint.section(':', -1).toInt(); }

    QProcess process;
    QString endpoint;
};

struct Expected {
    // One echo list per step, as parsed from the simulator's dump.
    EchoList distances;
    EchoList intensities;
};

// The values of scan `scan` as the simulator reports them for its deterministic room.
std::map<int, Expected> expectedScan(const QStringList& modelArgs, qint64 scan)
{
    // Runs the simulator with --dump-scan and parses lines of the form "step distances
    // intensities", the lists comma-separated: "5 100,200 30,40" gives steps[5] with distances
    // {100, 200} and intensities {30, 40}. Lines that do not split into three space-separated
    // parts, such as the empty text after the last line feed, are skipped.
    QProcess dump;
    dump.start(kSimPath, modelArgs + QStringList{"--dump-scan", QString::number(scan)});
    dump.waitForFinished(10000);
    std::map<int, Expected> steps;
    for (const QByteArray& line : dump.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        Expected e;
        for (const QByteArray& v : parts[1].split(','))
            e.distances.push_back(v.toInt());
        for (const QByteArray& v : parts[2].split(','))
            e.intensities.push_back(v.toInt());
        steps[parts[0].toInt()] = e;
    }
    return steps;
}

struct ModeCase {
    int mode;
    // Whether the mode keeps every echo of a step rather than only the first.
    bool multiEcho;
    // Whether the mode fills the intensity array as well as the distances.
    bool intensities;
};

const ModeCase kAllModes[] = {
    {GD_Capture_mode, false, false}, {GE_Capture_mode, false, true},  {HD_Capture_mode, true, false},
    {HE_Capture_mode, true, true},   {MD_Capture_mode, false, false}, {ME_Capture_mode, false, true},
    {ND_Capture_mode, true, false},  {NE_Capture_mode, true, true},
};

// Captures until a scan arrives: a continuous mode first returns its acknowledgement.
int captureScan(RztDevice& device, SensorDataArray& d, SensorDataArray& i, int& timestamp)
{
    // Only -1 leads to another attempt, at most three in all; any other result, including other
    // negative codes, ends the loop.
    int result = -1;
    for (int attempt = 0; attempt < 3 && result == -1; ++attempt)
        result = device.capture(d, i, timestamp);
    return result;
}

void expectScanMatches(RztDevice& device, const ModeCase& c, const QStringList& modelArgs)
{
    SensorDataArray distances, intensities;
    int timestamp = -1;
    const int steps = captureScan(device, distances, intensities, timestamp);
    ASSERT_EQ(steps, 1081) << "mode " << c.mode << ": " << device.what().toStdString();
    ASSERT_EQ(distances.steps.size(), 1081u);
    EXPECT_EQ(intensities.steps.size(), c.intensities ? 1081u : 0u) << "mode " << c.mode;
    // The timestamp is divided by the scan period to find the scan index the simulator must dump.
    const qint64 scan = timestamp / device.scanMsec();
    const std::map<int, Expected> expected = expectedScan(modelArgs, scan);
    ASSERT_EQ(expected.size(), 1081u);
    int mismatches = 0;
    for (int index = 0; index < 1081; ++index) {
        // The array index is mapped to the simulator's step number through the distance array's
        // converter.
        const Expected& e = expected.at(distances.converter.stepOf(index));
        EchoList wantD = e.distances, wantI = e.intensities;
        if (!c.multiEcho) {
            // Single-echo modes report only the first echo, so the expected lists are cut down to
            // one entry.
            wantD.resize(1);
            wantI.resize(1);
        }
        // Each differing step adds 1, so one failure message reports the total for the mode.
        mismatches += distances.steps[index] != wantD;
        if (c.intensities)
            mismatches += intensities.steps[index] != wantI;
    }
    EXPECT_EQ(mismatches, 0) << "mode " << c.mode << " scan " << scan;
}

TEST(Simulator, EveryModeOverTcpMatchesTheRoomValueByValue)
{
    // Port 0 lets the system choose a free port, which the constructor reads back from the
    // simulator's first line; --no-pace is passed here.
    Simulator sim(kMultiEchoModel + QStringList{"--tcp", "127.0.0.1:0", "--no-pace"});
    ASSERT_GT(sim.port(), 0) << "skanvik-sim did not start";
    TcpDevice tcp;
    RztDevice device;
    device.setConnection(&tcp);
    ASSERT_TRUE(device.connect("127.0.0.1", sim.port())) << device.what().toStdString();
    ASSERT_TRUE(device.loadSensorInfo()) << device.what().toStdString();
    EXPECT_EQ(device.serialNumber(), "H0000001");
    // The multi-echo model reports all eight modes of kAllModes.
    EXPECT_EQ(device.supportedModes().size(), 8);
    for (const ModeCase& c : kAllModes) {
        // A fresh link per mode, as a recording run makes one: scans a stream still had on the
        // wire when its laser went off would otherwise come first.
        ASSERT_TRUE(device.connect("127.0.0.1", sim.port())) << device.what().toStdString();
        device.setCaptureMode(c.mode);
        expectScanMatches(device, c, kMultiEchoModel);
        expectScanMatches(device, c, kMultiEchoModel); // a second scan (streams: no new command)
    }
    device.disconnect();
    EXPECT_FALSE(device.isConnected());
}

TEST(Simulator, SerialOverPseudoTerminalWithK7Rule)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyRZT");
    Simulator sim({"--pty", link, "--no-pace"});
    // With --pty the endpoint reported is the link path itself.
    ASSERT_EQ(sim.endpoint, link) << "skanvik-sim did not start";
    RztDevice device; // uses its own serial device
    ASSERT_TRUE(device.connect(link, 115200)) << device.what().toStdString();
    EXPECT_FALSE(device.connection()->isNetworkDevice());
    ASSERT_TRUE(device.loadSensorInfo()) << device.what().toStdString();
    // Without the model arguments the simulator reports only these four modes, so HD is refused
    // and the expected values are dumped for the same default model.
    EXPECT_EQ(device.supportedModes(), (QStringList{"GD", "MD", "GE", "ME"}));
    EXPECT_FALSE(device.isModeSupported(HD_Capture_mode));
    // Single-shot modes, then one stream (a stream's leftovers would precede the next mode).
    for (const ModeCase& c : {kAllModes[0], kAllModes[1], kAllModes[5]}) {
        device.setCaptureMode(c.mode);
        expectScanMatches(device, c, {});
    }
    // a second connect on a connected device starts cleanly
    ASSERT_TRUE(device.connect(link, 115200)) << device.what().toStdString();
    device.setCaptureMode(GD_Capture_mode);
    expectScanMatches(device, kAllModes[0], {});
}

TEST(Simulator, TimeSynchronisationMovesTimestampsToHostTicks)
{
    // No --no-pace here, so scans come at their own period, which the closeness check below relies
    // on.
    Simulator sim({"--tcp", "127.0.0.1:0"});
    ASSERT_GT(sim.port(), 0);
    TcpDevice tcp;
    RztDevice device;
    device.setConnection(&tcp);
    ASSERT_TRUE(device.connect("localhost", sim.port()));
    ASSERT_TRUE(device.loadSensorInfo());
    int response = -1;
    // Synchronises the scanner's clock with host ticks starting from 0; the response is expected
    // to be non-negative.
    ASSERT_TRUE(device.setTimestamp(0, &response)) << device.what().toStdString();
    EXPECT_GE(response, 0);
    SensorDataArray d, i;
    int timestamp = 0;
    ASSERT_GT(device.capture(d, i, timestamp), 0) << device.what().toStdString();
    // paced scans come within a few scan periods of the host clock
    EXPECT_LT(std::abs(timestamp - zsd::ticks()), 1000);
}

TEST(Simulator, FaultsRecover)
{
    struct Case {
        const char* name;
        QStringList args;
        int mode;
    } cases[] = {
        {"bad checksum", {"--bad-checksum-every", "120"}, GD_Capture_mode},
        {"wrong echo", {"--wrong-echo-every", "3"}, GE_Capture_mode},
        {"status 10 single", {"--status10-every", "3"}, GD_Capture_mode},
        {"status 10 stream", {"--status10-every", "3"}, ME_Capture_mode},
        {"wrong echo stream", {"--wrong-echo-every", "3"}, MD_Capture_mode},
    };
    for (const Case& c : cases) {
        Simulator sim(c.args + QStringList{"--tcp", "127.0.0.1:0", "--no-pace"});
        ASSERT_GT(sim.port(), 0) << c.name;
        TcpDevice tcp;
        RztDevice device;
        device.setConnection(&tcp);
        ASSERT_TRUE(device.connect("127.0.0.1", sim.port())) << c.name;
        ASSERT_TRUE(device.loadSensorInfo()) << c.name;
        device.setCaptureMode(c.mode);
        int full = 0, failed = 0;
        // Twelve captures must include at least six full scans and at least one failure, so the
        // fault is seen and later captures recover from it.
        for (int n = 0; n < 12; ++n) {
            SensorDataArray d, i;
            int timestamp = 0;
            const int r = device.capture(d, i, timestamp);
            if (r == 1081)
                ++full;
            else
                ++failed;
        }
        EXPECT_GE(full, 6) << c.name;
        EXPECT_GE(failed, 1) << c.name;
    }
}

TEST(Simulator, SilenceTimesOutAndReconnectRecovers)
{
    // The simulator goes silent after two scans, so the third capture times out.
    Simulator sim({"--silence-after", "2", "--tcp", "127.0.0.1:0", "--no-pace"});
    ASSERT_GT(sim.port(), 0);
    TcpDevice tcp;
    RztDevice device;
    device.setConnection(&tcp);
    ASSERT_TRUE(device.connect("127.0.0.1", sim.port()));
    ASSERT_TRUE(device.loadSensorInfo());
    SensorDataArray d, i;
    int timestamp = 0;
    EXPECT_EQ(device.capture(d, i, timestamp), 1081);
    EXPECT_EQ(device.capture(d, i, timestamp), 1081);
    // A time-out is reported as -2 with this text, unlike the -1 a continuous mode's
    // acknowledgement gives.
    EXPECT_EQ(device.capture(d, i, timestamp), -2);
    EXPECT_EQ(device.what(), "Connection Timeout reached");
    // A fresh connect and reload of sensor data bring back full scans from the same simulator.
    ASSERT_TRUE(device.connect("127.0.0.1", sim.port())) << device.what().toStdString();
    ASSERT_TRUE(device.loadSensorInfo());
    EXPECT_EQ(device.capture(d, i, timestamp), 1081) << device.what().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object is created before gtest parses its flags and lives for the whole
    // run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
