// Any bytes as an orientation poll buffer: no crash, no read past the buffer, valid flags
// only with finite values.

#include "document/orientation_sentence.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy so ASan sees any read past the end.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto r = parseOrientationSentence(bytes, 0.5, -0.5);
    if (r) {
        if ((r->pitchValid && !std::isfinite(r->pitch)) || (r->rollValid && !std::isfinite(r->roll)) ||
            (r->depthValid && !std::isfinite(r->depth)))
            std::abort();
        if ((!r->pitchValid && r->pitch != 0.0) || (!r->rollValid && r->roll != 0.0) ||
            (!r->depthValid && r->depth != 0.0))
            std::abort();
        // Two, three and four integer digits, plus the offsets.
        if (std::fabs(r->pitch) > 100.5 || std::fabs(r->roll) > 1000.5 || std::fabs(r->depth) > 10000.0)
            std::abort();
    }
    return 0;
}
