#include "zsd/line_io.h"

#include "zsd/connection.h"

namespace zsd {

namespace {

// Fills at most size-1 characters; a longer line leaves its last byte for the next call.
// Returns the characters stored, -1 when nothing arrived at all.
int readLineInto(Connection& connection, char* buffer, int size, int timeoutMsec)
{
    if (size <= 0)
        return -1;
    int stored = 0;
    bool gotAny = false;
    for (;;) {
        char ch = 0;
        if (connection.receive(&ch, 1, timeoutMsec) <= 0)
            break;
        gotAny = true;
        if (ch == '\r' || ch == '\n')
            break;
        if (stored + 1 >= size) {
            // The buffer is full: this byte belongs to the continuation of the line.
            connection.ungetc(ch);
            break;
        }
        buffer[stored++] = ch;
    }
    buffer[stored] = '\0';
    return gotAny ? stored : -1;
}

} // namespace

int readline(Connection& connection, char* buffer, int size, int timeoutMsec)
{
    return readLineInto(connection, buffer, size, timeoutMsec);
}

void skipLines(Connection& connection, int lineTimeoutMsec, int byteTimeoutMsec)
{
    const int timeout = byteTimeoutMsec > 0 ? byteTimeoutMsec : lineTimeoutMsec;
    char buffer[4094];
    while (readLineInto(connection, buffer, sizeof buffer, timeout) > 0) {
    }
}

} // namespace zsd
