/*
 * Builds the data block of one simulated scan. It walks the requested steps in groups and keeps,
 * for each group, the step whose first echo is nearest. It then encodes that step's echoes,
 * clamped to what the character width can hold, and adds intensities when the request asks for
 * them.
 */
#include "scan_encoder.h"

#include "sim_room.h"
#include "trcp_text.h"

#include <algorithm>

namespace sim {

std::string encodeScan(const SimModel& model, const RangeRequest& request, std::int64_t scan)
{
    const int width = request.charCount();
    // Values above what `width` characters can encode are clamped to this cap rather than wrapped.
    const std::uint32_t cap = maxEncodable(width);
    const int grouping = std::max(1, request.grouping);
    std::string block;
    // Reserves eight characters per requested step as a size estimate; the string still grows if
    // more are needed.
    block.reserve(static_cast<std::size_t>(request.end - request.begin + 1) * 8);

    // Groups are consecutive runs of `grouping` steps, and the last one is cut at `end`: begin 0,
    // end 10, grouping 4 gives 0–3, 4–7 and 8–10.
    for (int groupStart = request.begin; groupStart <= request.end; groupStart += grouping) {
        const int groupEnd = std::min(request.end, groupStart + grouping - 1);
        StepEchoes nearest = roomEchoes(model, groupStart, scan);
        for (int step = groupStart + 1; step <= groupEnd; ++step) {
            StepEchoes candidate = roomEchoes(model, step, scan);
            // The comparison is strict, so on a tie the earlier step in the group is kept.
            if (candidate.distances.front() < nearest.distances.front())
                nearest = std::move(candidate);
        }
        // Single-echo kinds send only the first echo even when the room model returns several.
        const std::size_t echoes = request.multiEcho() ? nearest.distances.size() : 1;
        for (std::size_t e = 0; e < echoes; ++e) {
            if (e > 0)
                block += '&';
            block += encodeNumber(std::min(nearest.distances[e], cap), width);
            if (request.intensities())
                block += encodeNumber(std::min(nearest.intensities[e], cap), width);
        }
    }
    return block;
}

} // namespace sim
