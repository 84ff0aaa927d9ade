/*
 * Implements the TRCP text helpers: it sums bytes into a check character, writes numbers as
 * six-bit characters and cuts data blocks into check-carrying lines.
 */
#include "trcp_text.h"

namespace sim {

namespace {
constexpr std::size_t kDataLineLength = 64;
}

char checkCharacter(const std::string& payload)
{
    unsigned sum = 0;
    for (unsigned char c : payload)
        sum += c;
    return static_cast<char>((sum & 63u) + 48u);
}

std::string withCheck(const std::string& payload)
{
    return payload + checkCharacter(payload);
}

std::uint32_t maxEncodable(int width)
{
    // Widths of five or more are capped at 30 bits so the shift never reaches 32. Width 2 gives
    // 4095.
    return width >= 5 ? 0x3fffffffu : (1u << (6 * width)) - 1u;
}

std::string encodeNumber(std::uint32_t value, int width)
{
    std::string out(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>((value & 63u) + 48u);
        value >>= 6;
    }
    return out;
}

std::string dataLines(const std::string& block)
{
    std::string out;
    out.reserve(block.size() + block.size() / kDataLineLength * 2 + 2);
    for (std::size_t at = 0; at < block.size(); at += kDataLineLength) {
        out += withCheck(block.substr(at, kDataLineLength));
        out += '\n';
    }
    return out;
}

} // namespace sim
