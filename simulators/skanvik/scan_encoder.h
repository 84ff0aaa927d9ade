#pragma once

#include "sim_config.h"

#include <cstdint>
#include <string>

namespace sim {

// What a range command asks for.
struct RangeRequest {
    char letter = 'G';  // G, H (single shot) or M, N (continuous)
    char variant = 'D'; // D (3 characters), S (2 characters) or E (with intensities)
    int begin = 0;
    int end = 0;      // last step, inclusive
    int grouping = 1; // steps per value, at least 1
    int skip = 0;     // scans left out between two sent scans
    int count = 0;    // scans to send, 0 for no limit

    bool continuous() const { return letter == 'M' || letter == 'N'; }
    bool multiEcho() const { return letter == 'H' || letter == 'N'; }
    bool intensities() const { return variant == 'E'; }
    int charCount() const { return variant == 'S' ? 2 : 3; }
};

// The data block of scan `scan` (before cutting into lines): per group of steps the echoes of
// the group's nearest step; further echoes are prefixed with "&" in the multi-echo kinds.
std::string encodeScan(const SimModel& model, const RangeRequest& request, std::int64_t scan);

} // namespace sim
