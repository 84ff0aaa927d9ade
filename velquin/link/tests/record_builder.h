#pragma once

#include <cstdint>
#include <vector>

// Builds return records byte by byte for tests: the data-byte count and end byte of the
// marker's kind, as the head sends them.
struct RecordFields {
    char marker[4] = "YAQ";
    int headPosition = 600;
    int direction = 0;
    int rangeCode = 10;
    int profileRange = 0;
    std::uint16_t rollWord = 0;
    std::uint16_t pitchWord = 0;
    std::uint8_t echoFill = 0; // every echo byte; 0 = echo i holds i & 0xFF
};

std::vector<std::uint8_t> buildRecord(const RecordFields& fields);
