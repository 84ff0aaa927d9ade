// A stop request cuts the connections' waits short after a grace period, yet a reply that is
// already there is still read.
#include "zsd/serial_device.h"
#include "zsd/tcp_device.h"

#include "loopback_listener.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace zsd;

namespace {

constexpr int kGraceMsec = 200;
constexpr int kLongWaitMsec = 5000; // what the waits below would take without a stop

qint64 msecOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

} // namespace

TEST(StopRequest, TcpWaitsEndAfterTheGraceButStillTakeWhatIsThere)
{
    LoopbackListener scanner;
    TcpDevice device;
    std::atomic<bool> stop{false};
    device.setStopRequest(&stop, kGraceMsec);
    ASSERT_TRUE(device.connect("127.0.0.1", scanner.port)) << device.what().toStdString();
    scanner.accept();

    // The flag is set while a receive waits, as a signal handler would.
    std::thread signal([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.store(true);
    });
    char buffer[8] = {};
    int result = 0;
    const qint64 first = msecOf([&] { result = device.receive(buffer, 1, kLongWaitMsec); });
    signal.join();
    EXPECT_EQ(result, -1);
    EXPECT_GE(first, 100 + kGraceMsec - 20) << "the grace is left for a last exchange";
    EXPECT_LT(first, kLongWaitMsec / 2);

    const qint64 second = msecOf([&] { result = device.receive(buffer, 1, kLongWaitMsec); });
    EXPECT_EQ(result, -1);
    EXPECT_LT(second, kGraceMsec) << "once the grace is over, waits end at once";

    scanner.write("QT\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(device.receive(buffer, 3, kLongWaitMsec), 3) << "bytes already there are still read";
    EXPECT_EQ(QByteArray(buffer, 3), "QT\n");
}

TEST(StopRequest, ConnectingEndsAfterTheGrace)
{
    std::atomic<bool> stop{true};
    SerialDevice serial;
    serial.setStopRequest(&stop, kGraceMsec);
    bool connected = true;
    const qint64 opening = msecOf([&] { connected = serial.connect("/dev/nonexistent", 115200); });
    EXPECT_FALSE(connected);
    EXPECT_EQ(serial.what(), "open failed: /dev/nonexistent");
    EXPECT_LT(opening, 21 * 100 / 2) << "the 21 open attempts 100 ms apart are cut short";

    // A scanner side of a pseudo-terminal that never answers: reads end with the grace.
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
    std::atomic<bool> later{false};
    SerialDevice port;
    port.setStopRequest(&later, kGraceMsec);
    ASSERT_TRUE(port.connect(name, 115200)) << port.what().toStdString();
    later.store(true);
    char buffer[4] = {};
    int got = -1;
    const qint64 reading = msecOf([&] { got = port.receive(buffer, 4, kLongWaitMsec); });
    EXPECT_EQ(got, 0);
    EXPECT_LT(reading, kLongWaitMsec / 2);
    port.disconnect();
    ::close(slave);
    ::close(master);
}
