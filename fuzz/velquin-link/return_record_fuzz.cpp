// Any byte stream from the head: the record parser, the header decoder and the shot
// processor must neither crash nor read past the bytes they are given.
#include "document/sonar_settings.h"
#include "link/header_decoder.h"
#include "link/return_record.h"
#include "link/shot_decoder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy so the sanitizer sees any read past the end.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* p = bytes.empty() ? nullptr : bytes.data();

    (void)return_record::parse(p, size);
    (void)return_record::decodeHeader(p, size);

    static ShotProcessor processor;
    ShotContext context;
    if (size > 0) {
        context.settings.sonarUpDown = data[0] & 1;
        context.settings.zeroUpDown = (data[0] >> 1) & 1;
        context.settings.rollCorrection = (data[0] >> 2) & 1;
        context.settings.sonarFwdAft = (data[0] >> 3) & 1;
    }
    processor.processShot(p, size, context, std::chrono::steady_clock::now());

    ShotState state;
    SwitchCommand command;
    HeaderDecodeContext decode{&context.settings, &command, true, false, 0.0};
    decodeShotHeader(p, size, decode, state);
    return 0;
}
