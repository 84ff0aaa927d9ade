#pragma once

// What the recorder's exit status tells a script. Help, version, the port list and a command
// line without a device end normally too.
enum class ExitStatus : int {
    Normal = 0,
    // 1 is not used: a stop ends normally in every state, even while pausing after a fault.
    RefusedOptions = 2, // the command line was refused; nothing was recorded
    DiskAlmostFull = 3, // the free space of the output folder fell below the reserve
};
