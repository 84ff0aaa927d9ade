#include "record_builder.h"

#include "link/return_record.h"

std::vector<std::uint8_t> buildRecord(const RecordSpec& spec)
{
    const std::size_t length = ReturnRecord::lengthForMarker(reinterpret_cast<const std::uint8_t*>(spec.marker), 3);
    std::vector<std::uint8_t> r(length, 0);
    r[0] = static_cast<std::uint8_t>(spec.marker[0]);
    r[1] = static_cast<std::uint8_t>(spec.marker[1]);
    r[2] = static_cast<std::uint8_t>(spec.marker[2]);
    r[5] = spec.headPosition & 0x7F;
    r[6] = static_cast<std::uint8_t>(((spec.headPosition >> 7) & 0x3F) | (spec.direction ? 0x40 : 0));
    r[7] = static_cast<std::uint8_t>(spec.rangeCode);
    r[8] = spec.profileRange & 0x7F;
    r[9] = static_cast<std::uint8_t>(spec.profileRange >> 7);
    r[16] = spec.rollWord & 0xFF;
    r[17] = static_cast<std::uint8_t>(spec.rollWord >> 8);
    r[18] = spec.pitchWord & 0xFF;
    r[19] = static_cast<std::uint8_t>(spec.pitchWord >> 8);
    if (length == ReturnRecord::kYaqLength) {
        for (std::size_t i = 0; i < ReturnRecord::kEchoCount; ++i)
            r[32 + i] = spec.echoFill ? spec.echoFill : static_cast<std::uint8_t>(i);
        r[282] = 0xFD;
    }
    return r;
}
