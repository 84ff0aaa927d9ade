/*
 * Reads the fixed layout of a head reply. The marker decides the record length, seven-bit byte
 * pairs carry the header counts, and little-endian words carry the tilt. The marker tests look
 * only at the first three bytes; decodeHeader extracts fields once the marker is accepted, and
 * parse copies the header and, for the YAQ kind, the echoes.
 */
#include "link/return_record.h"

#include <algorithm>

namespace return_record {

std::size_t lengthForMarker(const std::uint8_t* data, std::size_t size)
{
    // YCQ, YDQ and every unrecognised marker fall to 813.
    if (!data || size < 3 || data[0] != 'Y' || data[2] != 'Q')
        return kOtherLength;
    if (data[1] == 'A')
        return kYaqLength;
    if (data[1] == 'B')
        return kYbqLength;
    return kOtherLength;
}

int dataByteCount(const std::uint8_t* data)
{
    // The low byte gives seven bits and the high byte is multiplied by 128 unmasked: bytes 0x20
    // and 0x01 give 128 + 32 = 160.
    return data[11] * 128 + (data[10] & 0x7F);
}

bool isAcceptedMarker(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 3 || data[0] != 'Y' || data[2] != 'Q')
        return false;
    const std::uint8_t middle = data[1];
    return middle == 'C' || middle == 'A' || middle == 'B' || middle == 'D';
}

TiltWord decodeTiltWord(std::uint16_t word)
{
    TiltWord tilt;
    const int v = word & 0x3FFF;
    // Bit 13 is the sign: 0x3FFF gives -1 and 0x2000 gives -8192.
    tilt.counts = v >= 0x2000 ? v - 0x4000 : v;
    tilt.valid = (word & 0x8000) != 0;
    return tilt;
}

std::optional<Header> decodeHeader(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize || !isAcceptedMarker(data, size))
        return std::nullopt;
    Header h;
    std::copy(data, data + 3, h.marker.begin());
    h.status = data[4];
    h.headPosition = (data[6] & 0x3F) * 128 + (data[5] & 0x7F);
    h.stepDirection = (data[6] >> 6) & 1;
    h.rangeCode = data[7];
    h.profileRange = data[9] * 128 + (data[8] & 0x7F);
    h.dataByteCount = dataByteCount(data);
    h.rollWord = static_cast<std::uint16_t>(data[16] | (data[17] << 8));
    h.pitchWord = static_cast<std::uint16_t>(data[18] | (data[19] << 8));
    return h;
}

std::optional<Record> parse(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < kHeaderSize)
        return std::nullopt;
    const std::size_t length = lengthForMarker(data, size);
    if (size < length)
        return std::nullopt;
    Record record;
    record.length = length;
    std::copy(data, data + kHeaderSize, record.header.begin());
    // Only YAQ fills echoes and endByte; the other kinds leave them zero and hasEchoes false.
    if (length == kYaqLength) {
        std::copy(data + kHeaderSize, data + kHeaderSize + kEchoCount, record.echoes.begin());
        record.endByte = data[kYaqLength - 1];
        record.hasEchoes = true;
    }
    return record;
}

} // namespace return_record
