#pragma once

#include "sim_config.h"

#include <cstdint>
#include <vector>

// The synthetic room the simulated scanner looks at.
//
// The scanner stands in a rectangular room whose walls are 4000 mm ahead (+x), 2500 mm behind,
// 3000 mm to the left (+y) and 1800 mm to the right. Step s looks along
// angle = (s - frontStep) * 2 pi / totalSteps. A round post (radius 150 mm) at x = 1500 mm walks
// along y from -1200 mm to 2200 mm and back, one way in 48,000 scans (20 minutes at 25 ms). The
// first echo is the distance to the nearest wall or the post along that ray, rounded to a
// millimetre, plus a deterministic noise of -3..3 mm hashed from s and the scan number N (no
// short period), clamped to [minDistance, maxDistance]. Steps with s mod 6 == 0 see a second echo
// 350 + (s mod 50) * 4 mm behind the first, and steps with s mod 18 == 0 a third one 900 mm behind
// the first. The intensity of echo e is max(100, 6000 - d / 2 + (s * 7) mod 300) / (e + 1).
// Scan N carries the time stamp N * scanMsec (mod 2^24), so a recording can be checked value by
// value: N = time stamp / scanMsec, then compare with `skanvik-sim --dump-scan N`.
namespace sim {

struct StepEchoes {
    std::vector<std::uint32_t> distances;   // mm, first echo first
    std::vector<std::uint32_t> intensities; // one per distance
};

StepEchoes roomEchoes(const SimModel& model, int step, std::int64_t scan);

} // namespace sim
