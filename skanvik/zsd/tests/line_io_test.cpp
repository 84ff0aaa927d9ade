#include "zsd/line_io.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

using namespace zsd;
using zsd::test::ScriptedConnection;

namespace {

class LineTest : public ::testing::Test {
protected:
    void SetUp() override { connection.setConnected(true); }
    int read(int size = LineBufferSize) { return readline(connection, buffer, size, 10); }
    ScriptedConnection connection;
    char buffer[LineBufferSize];
};

TEST_F(LineTest, TerminatorsTimeoutsAndPartialLines)
{
    connection.feed("\r\nab\rcd\n");
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(read(), 0); // the LF of CR LF is a second, empty line
    EXPECT_EQ(read(), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(read(), 2);
    EXPECT_STREQ(buffer, "cd");
    EXPECT_EQ(read(), -1); // silence
    connection.feed("AB");
    EXPECT_EQ(read(), 2);  // then silence
    EXPECT_STREQ(buffer, "AB");
}

TEST_F(LineTest, OverlongLineIsContinuedByTheNextCall)
{
    QByteArray text(5000, 'x');
    text[4096] = 'y';
    connection.feed(text);
    EXPECT_EQ(read(), 4096);
    EXPECT_EQ(buffer[4095], 'x');
    EXPECT_EQ(buffer[4096], '\0');
    EXPECT_EQ(read(), 5000 - 4096);
    EXPECT_EQ(buffer[0], 'y');
    connection.feed("abcd\n");
    EXPECT_EQ(read(3), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(read(3), 2);
    EXPECT_STREQ(buffer, "cd");
}

TEST_F(LineTest, SkipLinesStopsAtEmptyLineOrSilence)
{
    connection.feed(QByteArray(9000, 'z') + "\nshort\n\nkept\n");
    skipLines(connection, 10, 0);
    EXPECT_EQ(read(), 4);
    EXPECT_STREQ(buffer, "kept");
    connection.feed("a\nb");
    skipLines(connection, 10, 5);
    EXPECT_EQ(connection.pendingInput(), 0);
}

} // namespace
