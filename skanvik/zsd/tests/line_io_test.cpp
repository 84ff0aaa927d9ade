#include "zsd/line_io.h"

#include "zsd/ring_buffer.h"

#include "scripted_connection.h"

#include <gtest/gtest.h>

using namespace zsd;
using zsd::test::ScriptedConnection;

namespace {

class LineTest : public ::testing::Test {
protected:
    void SetUp() override { m_connection.setConnected(true); }
    int read(int size = kLineBufferSize) { return readline(m_connection, m_buffer, size, 10); }
    ScriptedConnection m_connection;
    char m_buffer[kLineBufferSize];
};

TEST_F(LineTest, TerminatorsTimeoutsAndPartialLines)
{
    m_connection.feed("\r\nab\rcd\n");
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(read(), 0); // the LF of CR LF is a second, empty line
    EXPECT_EQ(read(), 2);
    EXPECT_STREQ(m_buffer, "ab");
    EXPECT_EQ(read(), 2);
    EXPECT_STREQ(m_buffer, "cd");
    EXPECT_EQ(read(), -1); // silence
    m_connection.feed("AB");
    EXPECT_EQ(read(), 2); // then silence
    EXPECT_STREQ(m_buffer, "AB");
}

TEST_F(LineTest, OverlongLineIsContinuedByTheNextCall)
{
    QByteArray text(5000, 'x');
    text[4096] = 'y';
    m_connection.feed(text);
    EXPECT_EQ(read(), 4096);
    EXPECT_EQ(m_buffer[4095], 'x');
    EXPECT_EQ(m_buffer[4096], '\0');
    EXPECT_EQ(read(), 5000 - 4096);
    EXPECT_EQ(m_buffer[0], 'y');
    m_connection.feed("abcd\n");
    EXPECT_EQ(read(3), 2);
    EXPECT_STREQ(m_buffer, "ab");
    EXPECT_EQ(read(3), 2);
    EXPECT_STREQ(m_buffer, "cd");
}

TEST_F(LineTest, SkipLinesStopsAtEmptyLineOrSilence)
{
    m_connection.feed(QByteArray(9000, 'z') + "\nshort\n\nkept\n");
    skipLines(m_connection, 10, 0);
    EXPECT_EQ(read(), 4);
    EXPECT_STREQ(m_buffer, "kept");
    m_connection.feed("a\nb");
    skipLines(m_connection, 10, 5);
    EXPECT_EQ(m_connection.pendingInput(), 0);
}

// readline over the three ways a connection can hand out a line: the base class's one byte
// per receive call, a scan of bytes already in memory, and a ring buffer refilled in small
// chunks (as the serial and TCP connections do), so lines and units split across refills.
class ByteAtATime : public ScriptedConnection {
public:
    int receiveLine(char* buffer, int count, int timeoutMsec) override
    {
        return Connection::receiveLine(buffer, count, timeoutMsec);
    }
};

class SmallChunks : public ScriptedConnection {
public:
    int receiveLine(char* buffer, int count, int timeoutMsec) override
    {
        return takeLineRefilling(m_ring, buffer, count, timeoutMsec, [this](int) {
            char chunk[7];
            const int n = ScriptedConnection::receive(chunk, sizeof chunk, 0);
            m_ring.put(chunk, n);
            return n > 0;
        });
    }
    void ungetc(char ch) override { m_ring.pushFront(ch); }

private:
    RingBuffer m_ring;
};

template <class C> class LineReaders : public ::testing::Test {
protected:
    void SetUp() override { m_connection.setConnected(true); }
    int read(int size = kLineBufferSize) { return readline(m_connection, m_buffer, size, 10); }
    C m_connection;
    char m_buffer[kLineBufferSize];
};

using Connections = ::testing::Types<ScriptedConnection, ByteAtATime, SmallChunks>;
TYPED_TEST_SUITE(LineReaders, Connections);

TYPED_TEST(LineReaders, AgreeOnTerminatorsSilenceAndOverlongLines)
{
    this->m_connection.feed("\r\nab\rcd\n");
    EXPECT_EQ(this->read(), 0);
    EXPECT_EQ(this->read(), 0);
    EXPECT_EQ(this->read(), 2);
    EXPECT_STREQ(this->m_buffer, "ab");
    EXPECT_EQ(this->read(), 2);
    EXPECT_STREQ(this->m_buffer, "cd");
    EXPECT_EQ(this->read(), -1);

    // A line end right after a full buffer still ends that line; one byte more is kept.
    this->m_connection.feed(QByteArray(4096, 'x') + "\n" + QByteArray(4096, 'y') + "zw\nAB");
    EXPECT_EQ(this->read(), 4096);
    EXPECT_EQ(this->read(), 4096);
    EXPECT_EQ(this->m_buffer[4095], 'y');
    EXPECT_EQ(this->read(), 2);
    EXPECT_STREQ(this->m_buffer, "zw");
    EXPECT_EQ(this->read(), 2); // then silence
    EXPECT_STREQ(this->m_buffer, "AB");

    this->m_connection.feed("abcd\n\n");
    EXPECT_EQ(this->read(3), 2);
    EXPECT_STREQ(this->m_buffer, "ab");
    EXPECT_EQ(this->read(3), 2);
    EXPECT_STREQ(this->m_buffer, "cd");
    EXPECT_EQ(this->read(3), 0);
    EXPECT_EQ(this->read(3), -1);
}

TYPED_TEST(LineReaders, SkipLinesLeavesTheNextReplyWhole)
{
    this->m_connection.feed(QByteArray(9000, 'z') + "\nshort\n\nkept\nnext\n");
    skipLines(this->m_connection, 10, 0);
    EXPECT_EQ(this->read(), 4);
    EXPECT_STREQ(this->m_buffer, "kept");
    EXPECT_EQ(this->read(), 4);
    EXPECT_STREQ(this->m_buffer, "next");
}

TEST(RingBuffer, LinesSingleBytesAndPushBackShareOneQueue)
{
    RingBuffer ring;
    ring.put("ab\rcd\nef", 8);
    char out[16];
    bool ended = false;
    EXPECT_EQ(ring.takeLine(out, 16, ended), 3);
    EXPECT_TRUE(ended);
    EXPECT_EQ(QByteArray(out, 3), "ab\r");
    EXPECT_EQ(ring.takeLine(out, 2, ended), 2); // the limit comes first
    EXPECT_FALSE(ended);
    ring.pushFront('d');
    ring.pushFront('X');
    EXPECT_EQ(ring.take(out, 2), 2);
    EXPECT_EQ(QByteArray(out, 2), "Xd");
    EXPECT_EQ(ring.takeLine(out, 16, ended), 1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(ring.takeLine(out, 16, ended), 2);
    EXPECT_FALSE(ended);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.takeLine(out, 16, ended), 0);
    ring.pushFront('q'); // into an empty buffer
    ring.put("r", 1);
    EXPECT_EQ(ring.take(2), "qr");

    // Many small reads and writes keep the order, however the storage is reused.
    QByteArray sent, got;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray piece = QByteArray::number(i) + (i % 3 ? "," : "\n");
        ring.put(piece.constData(), piece.size());
        sent += piece;
        got += ring.take(i % 5);
    }
    got += ring.take(ring.count());
    EXPECT_EQ(got, sent);
}

} // namespace
