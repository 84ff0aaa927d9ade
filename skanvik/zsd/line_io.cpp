#include "zsd/line_io.h"

#include "zsd/connection.h"

namespace zsd {

namespace {

bool isLineEnd(char ch)
{
    return ch == '\r' || ch == '\n';
}

// Fills at most size-1 characters; a longer line leaves its last byte for the next call.
// Returns the characters stored, -1 when nothing arrived at all.
int readLineInto(Connection& connection, char* buffer, int size, int timeoutMsec)
{
    if (size <= 0)
        return -1;
    int stored = 0;
    bool gotAny = false;
    for (;;) {
        // One byte more than the line holds: a line end there still ends this line.
        const int wanted = size - stored;
        const int n = connection.receiveLine(buffer + stored, wanted, timeoutMsec);
        if (n <= 0)
            break;
        gotAny = true;
        stored += n;
        if (isLineEnd(buffer[stored - 1])) {
            --stored;
            break;
        }
        if (stored == size) {
            // The buffer is full: this byte belongs to the continuation of the line.
            connection.ungetc(buffer[--stored]);
            break;
        }
        if (n < wanted)
            break; // timed out within the line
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
