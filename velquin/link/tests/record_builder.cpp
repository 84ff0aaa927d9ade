/*
 * Lays out a test record in the byte positions return_record reads. Head position, profile range
 * and the data-byte count go in seven-bit pairs, and roll and pitch go in little-endian words. YAQ
 * records get echoes, and the default end byte comes last.
 */
#include "record_builder.h"

#include "link/return_record.h"

std::vector<std::uint8_t> buildRecord(const RecordFields& fields)
{
    const std::size_t length =
        return_record::lengthForMarker(reinterpret_cast<const std::uint8_t*>(fields.marker), 3);
    std::vector<std::uint8_t> r(length, 0);
    r[0] = static_cast<std::uint8_t>(fields.marker[0]);
    r[1] = static_cast<std::uint8_t>(fields.marker[1]);
    r[2] = static_cast<std::uint8_t>(fields.marker[2]);
    r[5] = fields.headPosition & 0x7F;
    // Head position 600 gives byte 5 = 88 and byte 6 = 4, plus 0x40 when direction is set.
    r[6] = static_cast<std::uint8_t>(((fields.headPosition >> 7) & 0x3F) | (fields.direction ? 0x40 : 0));
    r[7] = static_cast<std::uint8_t>(fields.rangeCode);
    r[8] = fields.profileRange & 0x7F;
    r[9] = static_cast<std::uint8_t>(fields.profileRange >> 7);
    // YAQ gives a count of 250, stored as byte 10 = 122 and byte 11 = 1.
    const int count = return_record::dataByteCountForLength(length);
    r[10] = count & 0x7F;
    r[11] = static_cast<std::uint8_t>(count >> 7);
    r[16] = fields.rollWord & 0xFF;
    r[17] = static_cast<std::uint8_t>(fields.rollWord >> 8);
    r[18] = fields.pitchWord & 0xFF;
    r[19] = static_cast<std::uint8_t>(fields.pitchWord >> 8);
    if (length == return_record::kYaqLength) {
        for (std::size_t i = 0; i < return_record::kEchoCount; ++i)
            r[32 + i] = fields.echoFill ? fields.echoFill : static_cast<std::uint8_t>(i);
    }
    r[length - 1] = return_record::kEndByte;
    return r;
}
