#pragma once

#include <cstdint>
#include <string>

// The scanner's side of the TRCP lexical layer: check characters, six-bit number encoding
// and the framing of status and data lines.
namespace sim {

// ((sum of the payload bytes) & 63) + 48
char checkCharacter(const std::string& payload);
// payload followed by its check character
std::string withCheck(const std::string& payload);
// value written big-endian in `width` characters of six bits each (byte = bits + 48);
// bits above 6 * width are cut off
std::string encodeNumber(std::uint32_t value, int width);
// The largest value `width` characters can carry.
std::uint32_t maxEncodable(int width);
// A data block cut into lines of at most 64 characters, each with its check character and
// a line feed.
std::string dataLines(const std::string& block);

} // namespace sim
