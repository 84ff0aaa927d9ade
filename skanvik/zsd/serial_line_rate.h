#pragma once

namespace zsd {

// Programs the bit rate of an open serial line: the standard setting where one matches the
// rate exactly, otherwise the exact rate (Linux termios2 with BOTHER). Leaves the line's
// other settings as they are. False when the rate is not positive or the system refuses it.
bool programLineRate(int fd, long rate);

// The output bit rate the line is programmed with, or -1 when it cannot be read.
long lineRate(int fd);

} // namespace zsd
