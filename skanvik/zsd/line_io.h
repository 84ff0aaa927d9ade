#pragma once

namespace zsd {

class Connection;

constexpr int kLineBufferSize = 4097;
constexpr int kLineTimeoutMsec = 1000;

// Reads one line ended by CR or LF (not stored) into buffer, zero-terminated, at most size-1
// characters; a longer line is continued by the next call. Returns the number of characters,
// or -1 when the time-out expired before any character arrived.
int readline(Connection& connection, char* buffer, int size, int timeoutMsec);

// Reads and drops lines until an empty line arrives or no byte arrives within the byte
// time-out (0 or less: the line time-out).
void skipLines(Connection& connection, int lineTimeoutMsec, int byteTimeoutMsec);

} // namespace zsd
