/*
 * Exercises the runtime port layer, one part per test: record file naming, record encoding and
 * writing, COM number lookup, serial opening through a pseudo-terminal, orientation sentences read
 * from that terminal, and the UDP output socket. Serial devices are chosen through VELQUIN_COMn
 * environment variables, which the tests set before opening and unset afterwards. Serial tests
 * write to the terminal's master end and then pump the Qt event loop with settle() before polling,
 * since the port only sees the bytes once events run.
 */
#include "document/sonar_settings.h"
#include "link/record_building.h"
#include "link/switch_command.h"
#include "runtime/ports/orientation_input.h"
#include "runtime/ports/record_file.h"
#include "runtime/ports/serial_ports.h"
#include "runtime/ports/udp_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Gives serial code a device without hardware: the slave path is opened as the port, and bytes
// written to the master arrive on it. slavePath stays empty when openpty fails, which the tests
// assert against before going on.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    QByteArray slavePath;
    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            slavePath = name;
    }
    ~PseudoTerminal()
    {
        // Closes only descriptors that openpty filled in; both start at -1.
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    void write(const QByteArray& bytes) const
    {
        // An ASSERT inside this void helper ends only the helper on a short write, not the calling
        // test.
        ASSERT_EQ(ssize_t(bytes.size()), ::write(master, bytes.constData(), size_t(bytes.size())));
    }
};

// Lets the serial port notice bytes written to the other end.
void settle(int ms = 100)
{
    QElapsedTimer t;
    t.start();
    // Pumps events for at least ms milliseconds, sleeping 5 ms between passes so the loop does not
    // spin; the 100 ms default gives about 20 passes.
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

} // namespace

TEST(RecordPathTest, CommandLineNameBecomesAVqkName)
{
    const struct {
        const char* argument;
        const char* path;
    } cases[] = {
        {"survey", "survey.vqk"},
        {"survey.dat", "survey.vqk"},
        {"survey.a.b", "survey.vqk"},
        {"../runs/pipe7.vqk", "../runs/pipe7.vqk"},
        {"/data/v1.2/line", "/data/v1.2/line.vqk"},
    };
    // The extension is replaced from the first dot of the file name on ("survey.a.b" gives
    // "survey.vqk"), dots in folder names are left alone ("/data/v1.2/line"), and a name already
    // ending in .vqk is kept; the streamed argument names a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(QLatin1String(c.path), recordPathFromCommandLine(QLatin1String(c.argument))) << c.argument;
}

TEST(RecordFileTest, RealTimeRecordCarriesSettingsHeaderAndEchoes)
{
    SonarSettings settings;
    settings.sonarFwdAft = 0;
    settings.sonarUpDown = 0;
    settings.speedOfSound = 1450.05;
    settings.enablePrdInput = 1;
    SwitchCommand command;
    command.setGain(20);
    command.setRangeCode(30);
    command.setTrain(30); // shown as 270 degrees while Sonar Up/Down is 0
    RecordSource source;
    // Header and echo bytes get distinct counting patterns, so the mid() comparisons below catch
    // any shift in where they are placed.
    for (int i = 0; i < 32; ++i)
        source.header[size_t(i)] = std::uint8_t(i + 1);
    for (int i = 0; i < 250; ++i)
        source.echoes[size_t(i)] = std::uint8_t(255 - i);
    source.timeStamp.date = QStringLiteral("05-JAN-2026");
    source.timeStamp.time = QStringLiteral("10:15:30");
    source.timeStamp.milliseconds = QStringLiteral("042");
    source.stepDirection = 1;
    source.orientation.depthValid = true;
    source.orientation.depth = 2.5f;

    const QByteArray bytes = encodeSonarDataRecord(makeSonarDataRecord(settings, command, source));
    ASSERT_EQ(512, bytes.size());
    EXPECT_EQ(QByteArray("VQK"), bytes.left(3));
    EXPECT_EQ(QByteArray("05-JAN-2026"), bytes.mid(8, 11));
    // Gain lands at byte 38 and the range code at byte 41 unchanged.
    EXPECT_EQ(20, std::uint8_t(bytes[38]));
    EXPECT_EQ(30, std::uint8_t(bytes[41]));
    // The train angle derived from the settings as they stand.
    EXPECT_EQ(270 / 3, std::uint8_t(bytes[40]));
    EXPECT_EQ(0xB8, std::uint8_t(bytes[46]));
    EXPECT_EQ(0xA4, std::uint8_t(bytes[47]));
    EXPECT_EQ(0x80 | 0x40 | 2, std::uint8_t(bytes[37])); // direction, aft, sector mode 0, step 3
    EXPECT_EQ(4, std::uint8_t(bytes[100]));
    // The return header sits at 228 and the 250 echoes at 260, so the echoes end at 510, two bytes
    // short of the record's 512.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source.header.data()), 32), bytes.mid(228, 32));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source.echoes.data()), 250), bytes.mid(260, 250));

    // The document's own shown angle wins over the derivation.
    source.trainAngleShown = 123;
    // The angle is stored divided by 3, so 123 becomes 41 instead of the derived 90.
    EXPECT_EQ(41, std::uint8_t(encodeSonarDataRecord(makeSonarDataRecord(settings, command, source))[40]));
}

TEST(RecordFileTest, WritesWholeRecordsAndReportsFailures)
{
    QTemporaryDir dir;
    RecordFile file;
    // Opening under a folder that does not exist fails and leaves the file closed, and writing
    // then returns false.
    EXPECT_FALSE(file.open(dir.filePath(QStringLiteral("missing/folder/x.vqk"))));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.write(SonarDataRecord{}));

    const QString path = dir.filePath(QStringLiteral("x.vqk"));
    ASSERT_TRUE(file.open(path));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(file.write(SonarDataRecord{}));
    // Checked while the file is still open: three default records are already 1536 bytes on disk.
    EXPECT_EQ(3 * 512, QFile(path).size()); // flushed per record
    file.close();
    ASSERT_TRUE(file.open(path)); // a new recording replaces the file
    file.close();
    // Reopening truncated the earlier 1536 bytes to nothing.
    EXPECT_EQ(0, QFile(path).size());
}

TEST(SerialPortTest, ComNumbersMapToDevices)
{
    qputenv("VELQUIN_COM9", "/dev/ttyFAKE9");
    EXPECT_EQ(QStringLiteral("/dev/ttyFAKE9"), comPortDevicePath(9));
    qunsetenv("VELQUIN_COM9");
    // Out-of-range numbers give an empty path: 0, a negative number and 1000 all do.
    EXPECT_TRUE(comPortDevicePath(0).isEmpty());
    EXPECT_TRUE(comPortDevicePath(-3).isEmpty());
    EXPECT_TRUE(comPortDevicePath(1000).isEmpty());
    const QStringList devices = systemSerialDevices();
    // Without serial hardware the list is empty and only the override and range checks run;
    // otherwise COM1 is the first system device.
    if (!devices.isEmpty()) {
        EXPECT_EQ(devices.first(), comPortDevicePath(1));
    }
}

TEST(SerialPortTest, OpenGivesThePortOrSaysWhyNot)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    struct Case {
        const char* name;
        int comNumber;
        QByteArray device; // VELQUIN_COM9
        int baudRate;
        CommPortFailure failure;
    };
    // The refused speed comes before the good open of the same device: a refused port must
    // not keep the device's lock.
    const Case cases[] = {
        {"no device", 0, {}, 38400, CommPortFailure::NoDevice},
        {"device missing", 9, "/dev/does-not-exist-velquin", 38400, CommPortFailure::OpenFailed},
        {"speed refused", 9, pty.slavePath, 0, CommPortFailure::SettingsRefused},
        {"opens", 9, pty.slavePath, 38400, CommPortFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case's empty value does not matter, as COM0 is out of range and fails with
        // NoDevice before any device is tried.
        qputenv("VELQUIN_COM9", c.device);
        // Baud rate 0 is what makes the port reject its settings in the "speed refused" case, on a
        // device that did open.
        const CommPortResult result = openCommPort(c.comNumber, c.baudRate);
        EXPECT_EQ(c.failure, result.failure);
        // A port is handed back exactly when there is no failure.
        EXPECT_EQ(c.failure == CommPortFailure::None, result.port != nullptr);
        // The system's reason goes with a device that was there to give one.
        const bool reasonExpected =
            c.failure == CommPortFailure::OpenFailed || c.failure == CommPortFailure::SettingsRefused;
        EXPECT_EQ(reasonExpected, !result.reason.isEmpty()) << result.reason.toStdString();
    }
    qunsetenv("VELQUIN_COM9");
}

TEST(OrientationInputTest, PollTakesTheSentenceAndKeepsValuesWithoutOne)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slavePath.isEmpty());
    qputenv("VELQUIN_COM4", pty.slavePath);
    OrientationInput input;
    EXPECT_FALSE(input.poll(0, 0)); // no port
    // Speed 0 fails at the settings step after the device was found, so a system reason is
    // recorded.
    EXPECT_FALSE(input.open(4, 0));
    EXPECT_FALSE(input.isOpen());
    EXPECT_EQ(CommPortFailure::SettingsRefused, input.failure());
    EXPECT_FALSE(input.errorString().isEmpty());
    ASSERT_TRUE(input.open(4, 38400));
    ASSERT_TRUE(input.isOpen());
    EXPECT_EQ(CommPortFailure::None, input.failure()); // a success forgets the last failure
    EXPECT_TRUE(input.errorString().isEmpty());

    // Filler before the marker shows the parser looks for $GPXXX anywhere in the buffer, not only
    // at its start.
    pty.write("xx$GPXXX+12.3xxxxx-045.6xxxxx+0012.34xx\r\n");
    settle();
    // The two arguments are added to the parsed pitch and roll: 12.3 + 1.0 = 13.3 and -45.6 + -1.0
    // = -46.6; depth 12.34 is taken as sent.
    ASSERT_TRUE(input.poll(1.0, -1.0));
    EXPECT_DOUBLE_EQ(13.3, input.values().pitch);
    EXPECT_DOUBLE_EQ(-46.6, input.values().roll);
    EXPECT_DOUBLE_EQ(12.34, input.values().depth);
    EXPECT_TRUE(input.values().rollValid);

    pty.write("$GPXXX+12.3xxxxx-045.6xx"); // cut short: values stay
    settle();
    // An incomplete sentence still lets poll() return true, and pitch keeps 13.3.
    ASSERT_TRUE(input.poll(0, 0));
    EXPECT_DOUBLE_EQ(13.3, input.values().pitch);

    input.setSuspended(true);
    // While suspended, poll() returns false.
    EXPECT_FALSE(input.poll(0, 0));
    input.setSuspended(false);
    // Whatever was waiting was discarded by the previous poll.
    ASSERT_TRUE(input.poll(0, 0));
    EXPECT_TRUE(input.lastBuffer().isEmpty());
    qunsetenv("VELQUIN_COM4");
}

TEST(UdpOutputTest, SendsDatagramsAsTheyAreAndRefusesUnusableDestinations)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UdpOutput output;
    EXPECT_FALSE(output.send("x\r\n", QStringLiteral("127.0.0.1"), receiver.localPort())); // not open yet
    output.open();
    ASSERT_TRUE(output.isOpen());
    EXPECT_NE(0, output.localPort()); // port 2, or an ephemeral one without the privilege
    EXPECT_TRUE(output.send("a,1.000\r\n", QStringLiteral("127.0.0.1"), receiver.localPort()));
    // A QHostAddress built from a host name is null, as it does no lookup, so nothing is sent.
    EXPECT_FALSE(output.send("a\r\n", QStringLiteral("no.such.host"), receiver.localPort()));
    // Ports 0 and 70000 fall outside 1..65535 and are refused.
    EXPECT_FALSE(output.send("a\r\n", QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(output.send("a\r\n", QStringLiteral("127.0.0.1"), 70000));
    ASSERT_TRUE(receiver.waitForReadyRead(2000));
    // Only the one valid datagram arrived, byte for byte as sent.
    EXPECT_EQ(QByteArray("a,1.000\r\n"), receiver.receiveDatagram().data());
    output.close();
    EXPECT_FALSE(output.isOpen());
}

int main(int argc, char** argv)
{
    // The application object must exist before the tests use Qt sockets, serial ports and event
    // processing.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
