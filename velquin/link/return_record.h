#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The head's reply to one command: a 32-byte header, the data bytes (250 echo bytes for the "YAQ"
// kind) and one end byte. The total length is decided by the marker alone.
namespace return_record {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kEchoCount = 250;
constexpr std::size_t kYaqLength = 283; // header + echoes + end byte
constexpr std::size_t kYbqLength = 513;
constexpr std::size_t kOtherLength = 813;
constexpr double kProfileMetresPerCount = 0.0005;
constexpr double kTiltDegreesPerCount = 0.025;
constexpr double kDegreesPerPositionCount = 0.3;

// 283 for "YAQ", 513 for "YBQ", otherwise 813 (also when fewer than three bytes are given).
std::size_t lengthForMarker(const std::uint8_t* data, std::size_t size);

// The last byte of every record the head sends (a sonar data file keeps it too).
constexpr std::uint8_t kEndByte = 0xFC;
// Bytes 10..11 must be here to read the data-byte count.
constexpr std::size_t kDataByteCountEnd = 12;
// The data-byte count a record of this length carries: all it holds between header and end byte.
constexpr int dataByteCountForLength(std::size_t length)
{
    return static_cast<int>(length - kHeaderSize - 1);
}
// Data-byte count of the header at data (at least kDataByteCountEnd bytes).
int dataByteCount(const std::uint8_t* data);
// "Y", one of "CABD", "Q".
bool isAcceptedMarker(const std::uint8_t* data, std::size_t size);

// 14-bit two's complement of bits 0..13; bit 15 is the valid flag, bit 14 ignored.
struct TiltWord {
    int counts = 0;     // 0.025-degree units, -8192..8191
    bool valid = false; // bit 15
    double degrees() const { return counts * kTiltDegreesPerCount; }
};
TiltWord decodeTiltWord(std::uint16_t word);

// Raw header fields. Present only when at least 32 bytes are given and the marker is accepted.
struct Header {
    std::array<char, 3> marker{};
    std::uint8_t status = 0;    // byte 4
    int headPosition = 0;       // 0..8191, 0.3-degree counts
    int stepDirection = 0;      // bit 6 of byte 6
    std::uint8_t rangeCode = 0; // byte 7
    int profileRange = 0;       // 0.0005 m counts
    int dataByteCount = 0;
    std::uint16_t rollWord = 0;
    std::uint16_t pitchWord = 0;
};
std::optional<Header> decodeHeader(const std::uint8_t* data, std::size_t size);

// A complete record as read from the link: the header bytes and, for the "YAQ" kind, the echoes.
struct Record {
    std::array<std::uint8_t, kHeaderSize> header{};
    std::array<std::uint8_t, kEchoCount> echoes{};
    std::uint8_t endByte = 0;
    std::size_t length = 0; // 283, 513 or 813
    bool hasEchoes = false; // only the "YAQ" kind carries echoes this program uses
};
// A record needs all of its marker-decided length; fewer bytes give nothing (never reads past size).
std::optional<Record> parse(const std::uint8_t* data, std::size_t size);

} // namespace return_record
