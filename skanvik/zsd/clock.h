#pragma once

namespace zsd {

// Blocks the calling thread; 0 or less returns at once.
void delay(int msec);

// Milliseconds of local time of day since the first call (which returns 0). Drops by one day
// when the local day changes.
int ticks();

} // namespace zsd
