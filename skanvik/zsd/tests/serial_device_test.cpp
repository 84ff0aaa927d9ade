/*
 * Tests SerialDevice against a pseudo-terminal whose master side plays the scanner, covering byte
 * exchange, line reading through readline, waits and time-outs, the termios settings the device
 * programs, rate changes and failure texts. Each PtyTest fixture opens a fresh raw pty pair in
 * SetUp; the device connects by the slave's path, while the test writes and reads the master
 * descriptor directly and queries line settings on the slave descriptor. TearDown disconnects the
 * device before it closes both descriptors. The last test needs no pty and only checks the
 * retrying open of a missing path.
 */
#include "zsd/line_io.h"
#include "zsd/serial_device.h"
#include "zsd/serial_line_rate.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace zsd;

namespace {

// The scanner side of a pseudo-terminal; the device opens the other side by path.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // openpty writes the slave's path here, which becomes the path the device opens.
        char name[256] = {};
        termios raw{};
        // Raw mode keeps the pty from echoing or translating bytes, so what the test writes is
        // exactly what the device reads.
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&m_master, &m_slave, name, &raw, nullptr), 0);
        m_path = name;
    }
    void TearDown() override
    {
        // The device is disconnected first, so its own descriptor on the slave is closed while the
        // pty pair still exists.
        m_device.disconnect();
        ::close(m_slave);
        ::close(m_master);
    }
    // The assertion only returns from this helper; the calling test goes on.
    void scannerWrites(const char* text) { ASSERT_GT(::write(m_master, text, strlen(text)), 0); }
    // Loops because one read on the master can return fewer bytes than were sent; the descriptor
    // blocks, so it waits until count bytes arrive or read reports end or error.
    QByteArray scannerReads(int count)
    {
        QByteArray out(count, '\0');
        int got = 0;
        while (got < count) {
            const ssize_t n = ::read(m_master, out.data() + got, static_cast<size_t>(count - got));
            if (n <= 0)
                break;
            got += static_cast<int>(n);
        }
        // Only the bytes actually read are returned, so a short read shows up as a mismatch rather
        // than as trailing zero bytes.
        return out.left(got);
    }

    int m_master = -1;
    // Kept open so tests can read the programmed line settings with tcgetattr and lineRate.
    int m_slave = -1;
    QString m_path;
    SerialDevice m_device;
};

TEST_F(PtyTest, ConnectsAndExchangesBytes)
{
    ASSERT_TRUE(m_device.connect(m_path, 115200)) << m_device.what().toStdString();
    EXPECT_TRUE(m_device.isConnected());
    EXPECT_FALSE(m_device.isNetworkDevice());
    EXPECT_EQ(m_device.name(), m_path);
    EXPECT_EQ(m_device.baudrate(), 115200);

    EXPECT_EQ(m_device.send("QT\n", 3), 3);
    EXPECT_EQ(scannerReads(3), "QT\n");

    scannerWrites("QT\n00P\n\n");
    char line[kLineBufferSize];
    // readline returns the line length without its line feed: "QT" gives 2, "00P" gives 3 and the
    // empty line that ends the reply gives 0.
    EXPECT_EQ(readline(m_device, line, kLineBufferSize, 500), 2);
    EXPECT_STREQ(line, "QT");
    EXPECT_EQ(readline(m_device, line, kLineBufferSize, 500), 3);
    EXPECT_EQ(readline(m_device, line, kLineBufferSize, 500), 0);

    QElapsedTimer timer;
    timer.start();
    // With nothing to read, -1 is returned after the time-out, which tells silence apart from an
    // empty line; 90 ms leaves slack for timer resolution.
    EXPECT_EQ(readline(m_device, line, kLineBufferSize, 100), -1);
    EXPECT_GE(timer.elapsed(), 90);
}

TEST_F(PtyTest, ReceiveTakesBufferedBytesThenWaitsForTheRest)
{
    ASSERT_TRUE(m_device.connect(m_path, 115200));
    scannerWrites("abcd");
    QElapsedTimer settle;
    settle.start();
    // Busy-waits up to 1 s because bytes written to the master reach the slave's queue a little
    // later.
    while (m_device.size() < 4 && settle.elapsed() < 1000) {
    }
    ASSERT_EQ(m_device.size(), 4);

    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        scannerWrites("efghij");
    });
    char buffer[16] = {};
    // Four bytes are already buffered and six arrive 50 ms later, so the receive must return the
    // buffered bytes and then wait for the other six to reach 10.
    EXPECT_EQ(m_device.receive(buffer, 10, 2000), 10);
    late.join();
    EXPECT_EQ(QByteArray(buffer, 10), "abcdefghij");

    scannerWrites("xy");
    QElapsedTimer timer;
    timer.start();
    // A serial receive that runs out of time returns the partial count, not -1.
    EXPECT_EQ(m_device.receive(buffer, 10, 100), 2); // the time-out ends the wait
    EXPECT_GE(timer.elapsed(), 90);
    EXPECT_EQ(m_device.receive(buffer, 0, 100), 0);

    // The pushed-back byte is returned even with a zero time-out, since no waiting is needed.
    m_device.ungetc('q');
    EXPECT_EQ(m_device.receive(buffer, 1, 0), 1);
    EXPECT_EQ(buffer[0], 'q');
}

TEST_F(PtyTest, LineSettingsAndClosedPort)
{
    ASSERT_TRUE(m_device.connect(m_path, 115200));
    termios tio{};
    ASSERT_EQ(tcgetattr(m_slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    // After connect the line is 8 data bits, no parity, one stop bit and no software flow control.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);

    EXPECT_FALSE(m_device.setBaudrate(0)); // no line takes it
    // A refused rate leaves the reported rate at 0, not at the previous 115200.
    EXPECT_EQ(m_device.baudrate(), 0);
    EXPECT_EQ(m_device.what(), "fail SerialDevice::setBaudrate()");
    EXPECT_TRUE(m_device.setBaudrate(9600));
    EXPECT_EQ(m_device.baudrate(), 9600);

    m_device.disconnect();
    EXPECT_FALSE(m_device.isConnected());
    char buffer[4];
    // After disconnect, send and receive both return 0 and what() reports the missing connection.
    EXPECT_EQ(m_device.send("QT\n", 3), 0);
    EXPECT_EQ(m_device.what(), "no connection.");
    EXPECT_EQ(m_device.receive(buffer, 1, 10), 0);
}

TEST_F(PtyTest, AnyRateTheSystemTakesIsProgrammed)
{
    ASSERT_TRUE(m_device.connect(m_path, 115200));
    // Includes rates such as 12345 that have no standard termios constant; lineRate reads back the
    // rate actually set on the slave.
    for (long rate : {9600L, 12345L, 250000L, 921600L, 3000000L, 7372800L}) {
        EXPECT_TRUE(m_device.setBaudrate(rate)) << rate;
        EXPECT_EQ(m_device.baudrate(), rate);
        EXPECT_EQ(lineRate(m_slave), rate);
    }
    // A rate with a standard setting is programmed as that setting.
    ASSERT_TRUE(m_device.setBaudrate(57600));
    termios tio{};
    ASSERT_EQ(tcgetattr(m_slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B57600);
}

TEST_F(PtyTest, RefusedLineSettingsKeepThePortOpenAndDiscardPendingInput)
{
    // A negative rate fails the connect, yet the port stays open with rate 0, so a later
    // setBaudrate can still succeed.
    EXPECT_FALSE(m_device.connect(m_path, -9600));
    EXPECT_EQ(m_device.what(), "fail SerialDevice::setBaudrate()");
    EXPECT_TRUE(m_device.isConnected());
    EXPECT_EQ(m_device.baudrate(), 0);
    ASSERT_TRUE(m_device.setBaudrate(115200));

    scannerWrites("stale\n");
    pollfd arrived{m_slave, POLLIN, 0};
    // Waiting until the stale line sits in the slave's queue makes sure the failed setBaudrate is
    // what discards it; readline must then see "fresh" (5 characters), not "stale".
    ASSERT_EQ(::poll(&arrived, 1, 2000), 1); // the bytes wait in the port's input queue
    EXPECT_FALSE(m_device.setBaudrate(-1));
    EXPECT_TRUE(m_device.isConnected());
    scannerWrites("fresh\n");
    char line[kLineBufferSize];
    EXPECT_EQ(readline(m_device, line, kLineBufferSize, 1000), 5);
    EXPECT_STREQ(line, "fresh");
}

TEST_F(PtyTest, ClosedPortReportsThePortLayersCurrentText)
{
    SerialDevice fresh;
    EXPECT_FALSE(fresh.setBaudrate(115200));
    // A device that was never opened fails without setting an error text of its own.
    EXPECT_EQ(fresh.what(), "no error.");
    EXPECT_EQ(fresh.baudrate(), 0);

    ASSERT_TRUE(m_device.connect(m_path, 115200));
    EXPECT_FALSE(m_device.setBaudrate(0));
    m_device.disconnect();
    // On the closed port the text is still the one left by the failed setBaudrate(0) above.
    EXPECT_FALSE(m_device.setBaudrate(115200));
    EXPECT_EQ(m_device.what(), "fail SerialDevice::setBaudrate()");
}

TEST(SerialDevice, OpenFailureAfterRetries)
{
    SerialDevice device;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(device.connect("/dev/ttyZSDmissing", 115200));
    // 21 attempts leave 20 gaps of 100 ms, about 2000 ms; 1900 allows for timer slack.
    EXPECT_GE(timer.elapsed(), 1900); // 21 attempts, 100 ms apart
    EXPECT_EQ(device.what(), "open failed: /dev/ttyZSDmissing");
    EXPECT_FALSE(device.isConnected());
}

} // namespace
