#include "zsd/line_io.h"
#include "zsd/tcp_device.h"

#include "loopback_listener.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zsd;

namespace {

TEST(TcpDevice, ConnectsToLocalhostAndExchanges)
{
    LoopbackListener scanner;
    TcpDevice device;
    // Before connecting, baudrate() reports 10940; once connected it reports the port.
    EXPECT_EQ(device.baudrate(), 10940);
    ASSERT_TRUE(device.connect("localhost", scanner.port)) << device.what().toStdString();
    scanner.accept();
    EXPECT_TRUE(device.isConnected());
    EXPECT_TRUE(device.isNetworkDevice());
    EXPECT_EQ(device.name(), "localhost");
    EXPECT_EQ(device.baudrate(), scanner.port);
    // A connect while connected returns true and keeps the earlier host.
    EXPECT_TRUE(device.connect("10.255.255.1", 1)); // already connected: nothing happens
    EXPECT_EQ(device.name(), "localhost");

    EXPECT_EQ(device.send("VV\n", 3), 3);
    char buffer[16] = {};
    EXPECT_EQ(::recv(scanner.peer, buffer, sizeof buffer, 0), 3);

    scanner.write("VV\n00P\n\n");
    char line[kLineBufferSize];
    EXPECT_EQ(readline(device, line, kLineBufferSize, 500), 2);
    EXPECT_STREQ(line, "VV");
    EXPECT_EQ(readline(device, line, kLineBufferSize, 500), 3);
    EXPECT_EQ(readline(device, line, kLineBufferSize, 500), 0);
    // Silence gives -1 after the 50 ms time-out.
    EXPECT_EQ(readline(device, line, kLineBufferSize, 50), -1);

    device.disconnect();
    EXPECT_FALSE(device.isConnected());
    // After disconnect, receive and send return -1.
    EXPECT_EQ(device.receive(buffer, 1, 10), -1);
    EXPECT_EQ(device.send("x", 1), -1);
}

TEST(TcpDevice, TimedOutReceiveKeepsBufferedBytes)
{
    LoopbackListener scanner;
    TcpDevice device;
    ASSERT_TRUE(device.connect("127.0.0.1", scanner.port));
    scanner.accept();
    scanner.write("ABCD");
    char buffer[16] = {};
    QElapsedTimer settle;
    settle.start();
    // Loops until the first byte has arrived, at most for 1 s.
    while (device.receive(buffer, 1, 100) != 1 && settle.elapsed() < 1000) {
    }
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(device.size(), 3);
    QElapsedTimer timer;
    timer.start();
    // Only three bytes are there, so the 10-byte receive times out with -1, yet keeps those bytes
    // for the next call.
    EXPECT_EQ(device.receive(buffer, 10, 80), -1);
    EXPECT_GE(timer.elapsed(), 70);
    EXPECT_EQ(device.receive(buffer, 3, 0), 3);
    EXPECT_EQ(QByteArray(buffer, 3), "BCD");
}

TEST(TcpDevice, ConnectFailures)
{
    struct Case {
        const char* host;
        const char* text;
    } cases[] = {
        {"scanner.local", "No correct host address."},
        {"::1", "No correct host address."},
        {"", "No correct host address."},
    };
    for (const Case& c : cases) {
        TcpDevice device;
        EXPECT_FALSE(device.connect(c.host, 10940)) << c.host;
        EXPECT_EQ(device.what().toStdString(), c.text) << c.host;
        EXPECT_FALSE(device.isConnected());
    }
    int port = 0;
    {
        // The listener is destroyed at the end of this block, so its port is expected to refuse
        // the connection.
        LoopbackListener closed;
        port = closed.port;
    }
    TcpDevice device;
    EXPECT_FALSE(device.connect("127.0.0.1", port));
    EXPECT_EQ(device.what().toStdString(), "Connection to socket failed.");
    EXPECT_FALSE(device.isConnected());
}

} // namespace
