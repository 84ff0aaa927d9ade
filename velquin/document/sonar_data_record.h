#pragma once

// One 512-byte record of a sonar data file (.vqk): time stamp, head settings, external
// orientation and the head's return header and echoes. Multi-byte integers are big-endian,
// the orientation floats little-endian. Pure: encodes and decodes byte arrays only.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct ExternalOrientation {
    bool pitchValid = false;
    bool rollValid = false;
    bool depthValid = false;
    float pitch = 0.0f; // degrees
    float roll = 0.0f;  // degrees
    float depth = 0.0f; // metres
};

struct SonarDataRecord {
    static constexpr int kSize = 512;
    static constexpr int kFirstPartSize = 100;  // read first: sizes, time stamp, settings
    static constexpr int kSecondPartSize = 128; // bytes 100..227: orientation
    static constexpr int kHeaderOffset = 228;
    static constexpr int kHeaderSize = 32;
    static constexpr int kEchoOffset = 260;
    static constexpr int kEchoCount = 250;
    static constexpr int kEchoLineSize = 640; // the echo line a record's tail is read into
    static constexpr int kReturnRecordLength = 283;
    static constexpr std::uint8_t kEchoCountCode250 = 2;

    // Time stamp texts.
    QString date;
    QString time;
    QString milliseconds;

    bool orientationEnabled = false; // EnablePRDInput; also decides whether the values are written
    int stepDirection = 0;           // 0 or 1
    int sonarFwdAft = 0;             // setting; the file stores "Sonar Up/Down" = (FWD/AFT == 0)
    int sonarUpDown = 1;             // decoded only: byte 37 bit 6
    int sectorMode = 0;              // 0..7
    int stepSize = 3;                // 1, 2, 3, 4, 6 or 8
    std::uint8_t gain = 6;           // dB
    std::uint8_t sectorWidth = 120;  // 3-degree units
    double trainAngleShown = 0.0;    // degrees as shown to the operator; stored /3, truncated
    std::uint8_t rangeCode = 10;
    std::uint8_t absorption = 170; // 0.01 dB/m
    int zeroUpDown = 0;
    // Command byte 20 (4, 8 or 16). Decoding leaves it empty for an unknown code, meaning
    // "keep the current command byte".
    std::optional<std::uint8_t> commandByte20 = std::uint8_t{16};
    std::uint8_t commandByte9 = 1; // decoded only: low three bits of byte 43; always 1 when written
    std::uint8_t pulseLength = 10; // µs
    double speedOfSound = 1500.0;  // m/s
    double shotPeriodMs = 0.0;     // milliseconds
    ExternalOrientation orientation;

    std::array<std::uint8_t, kHeaderSize> header{};
    // Written: the 250 echo bytes (shorter is padded with 0). Decoded: every byte of the record
    // after the header (record size - 260, at most 379), which includes the end bytes.
    QByteArray echoTail;

    // Decoded only.
    std::uint8_t echoCountCode = kEchoCountCode250;
    int recordSize = kSize;
    int returnRecordLength = kReturnRecordLength;
};

// Step-size code of byte 37: 1 = 0, 2 = 1, 3 = 2, 4 = 3, 6 = 5, 8 = 4, anything else 0.
int stepSizeCode(int stepSize);
// Inverse of stepSizeCode for the codes it writes; other codes give code + 1.
int stepSizeFromCode(int code);

// The 512 bytes of a record.
QByteArray encodeSonarDataRecord(const SonarDataRecord& record);

// Decoders of the record parts, used by the reader. Each reads exactly its part and nothing
// beyond; the caller guarantees the sizes.
void decodeFirstPart(const std::uint8_t* bytes100, SonarDataRecord& record);
void decodeSecondPart(const std::uint8_t* bytes128, SonarDataRecord& record);

// Date, time and milliseconds texts as the reader rebuilds them from the first 100 bytes.
QString decodeDateText(const std::uint8_t* bytes100);
QString decodeTimeText(const std::uint8_t* bytes100);
QString decodeMillisecondsText(const std::uint8_t* bytes100);
