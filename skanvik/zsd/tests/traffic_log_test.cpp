/*
 * Tests the traffic log of a connection, here a ScriptedConnection: after startTrafficLog, sent
 * and received bytes go to two files named from the given prefixes. The send test shows the files
 * are filled in blocks some time after the calls, and that stopTrafficLog writes what remains and
 * ends recording. File names carry the time and fall back to numbered names when taken; a
 * directory that cannot be written makes the start fail without harming the connection.
 */
#include "zsd/connection.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace zsd;
using zsd::test::ScriptedConnection;

namespace {

// Returns a marker such as "<0 files>" unless exactly one log with the prefix exists, so a wrong
// file count shows in the comparison.
QByteArray contentOf(const QString& directory, const QString& prefix)
{
    const QStringList files = QDir(directory).entryList({prefix + "_*.log"}, QDir::Files);
    if (files.size() != 1)
        return "<" + QByteArray::number(files.size()) + " files>";
    QFile f(directory + "/" + files.first());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(TrafficLog, WritesInBlocksAndDrainsOnStop)
{
    QTemporaryDir dir;
    ScriptedConnection connection;
    connection.setConnected(true);
    const QByteArray early(100, 's');
    connection.send(early.constData(), early.size()); // before the log runs: not recorded
    ASSERT_TRUE(connection.startTrafficLog(dir.path() + "/SkanvikConsole", "SendFile", "ReceiveFile"));
    EXPECT_TRUE(connection.isTrafficLogging());

    const QByteArray small(100, 'a');
    connection.send(small.constData(), small.size());
    connection.feed("reply");
    char buffer[8];
    connection.receive(buffer, 5, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 100 sent and 5 received bytes are not yet written after 50 ms.
    EXPECT_EQ(contentOf(dir.path(), "SendFile"), "");
    EXPECT_EQ(contentOf(dir.path(), "ReceiveFile"), "");

    const QByteArray big(1000, 'b');
    connection.send(big.constData(), big.size());
    QElapsedTimer timer;
    timer.start();
    // Polls for up to 2 s because the block of 1100 sent bytes reaches the file after the send
    // call has returned.
    while (contentOf(dir.path(), "SendFile").size() < 1100 && timer.elapsed() < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(contentOf(dir.path(), "SendFile"), small + big);
    EXPECT_EQ(contentOf(dir.path(), "ReceiveFile"), ""); // still below a block

    connection.stopTrafficLog();
    EXPECT_FALSE(connection.isTrafficLogging());
    // Stopping writes out the five received bytes that stayed below a block.
    EXPECT_EQ(contentOf(dir.path(), "ReceiveFile"), "reply");
    connection.send("late", 4); // after the stop: not recorded
    EXPECT_EQ(contentOf(dir.path(), "SendFile"), small + big);
}

TEST(TrafficLog, TakenNamesAreNumbered)
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const QString first = trafficLogFileName(dir.path(), "SendFile", when);
    EXPECT_EQ(first, dir.path() + "/SendFile_2026_03_04_05_06_07_089.log");
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = trafficLogFileName(dir.path(), "SendFile", when);
    // When the time-stamped name is taken, numbered names from _0 upwards are used.
    EXPECT_EQ(second, dir.path() + "/SendFile_0.log");
    QFile(second).open(QIODevice::WriteOnly);
    EXPECT_EQ(trafficLogFileName(dir.path(), "SendFile", when), dir.path() + "/SendFile_1.log");
}

TEST(TrafficLog, UnwritableDirectoryFailsButConnectionWorksOn)
{
    ScriptedConnection connection;
    connection.setConnected(true);
    EXPECT_FALSE(connection.startTrafficLog("/proc/zsd-no-such-dir/program", "S", "R"));
    EXPECT_FALSE(connection.isTrafficLogging());
    EXPECT_EQ(connection.send("QT\n", 3), 3);
}

} // namespace
