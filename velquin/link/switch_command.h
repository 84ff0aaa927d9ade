#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The 27-byte command sent to the head before every ping. The document holds exactly one and
// edits single bytes in place; it is always sent whole.
class SwitchCommand {
public:
    static constexpr int kSize = 27;
    static constexpr std::uint8_t kReverseBit = 0x40; // byte 5, bit 6

    // Byte positions.
    enum Byte : int {
        StartByte = 0,
        CommandLetter = 1,
        HeadId = 2,
        RangeCode = 3,
        ControlFlags = 5,
        Gain = 8,
        Constant9 = 9,
        Absorption = 10,
        Train = 11,
        SectorWidth = 12,
        StepSize = 13,
        PulseLength = 14,
        ProfileMinRange = 15,
        Constant20 = 20,
        Constant22 = 22,
        EndByte = 26,
    };

    SwitchCommand(); // FE 44 00 0A 00 00 43 02 06 01 AA 3C 78 03 0A 00 00 00 00 19 10 01 00 00 00 64 FD

    std::uint8_t byte(int index) const { return m_bytes[static_cast<std::size_t>(index)]; }
    void setByte(int index, std::uint8_t value) { m_bytes[static_cast<std::size_t>(index)] = value; }
    const std::array<std::uint8_t, kSize>& bytes() const { return m_bytes; }
    const char* data() const { return reinterpret_cast<const char*>(m_bytes.data()); }
    QByteArray toByteArray() const { return QByteArray(data(), kSize); }

    std::uint8_t rangeCode() const { return byte(RangeCode); }
    void setRangeCode(std::uint8_t code) { setByte(RangeCode, code); }
    std::uint8_t controlFlags() const { return byte(ControlFlags); }
    void setControlFlags(std::uint8_t flags) { setByte(ControlFlags, flags); }
    bool reverseRequested() const { return (byte(ControlFlags) & kReverseBit) != 0; }
    void requestReverse() { setByte(ControlFlags, byte(ControlFlags) | kReverseBit); }
    // After a watchdog re-send only bits 6 and 7 are cleared.
    void clearReverseBits() { setByte(ControlFlags, byte(ControlFlags) & 0x3F); }
    std::uint8_t gain() const { return byte(Gain); } // dB
    // Writes the gain (clamped to 0..40 dB) only when it differs; true when the byte changed.
    bool setGain(int decibels);
    std::uint8_t absorption() const { return byte(Absorption); } // 0.01 dB/m
    void setAbsorption(std::uint8_t hundredthsDbPerMetre) { setByte(Absorption, hundredthsDbPerMetre); }
    std::uint8_t train() const { return byte(Train); } // 3-degree units
    void setTrain(std::uint8_t units) { setByte(Train, units); }
    std::uint8_t sectorWidth() const { return byte(SectorWidth); } // 3-degree units, 120 = full circle
    void setSectorWidth(std::uint8_t units) { setByte(SectorWidth, units); }
    std::uint8_t stepSize() const { return byte(StepSize); }
    void setStepSize(std::uint8_t step) { setByte(StepSize, step); }
    std::uint8_t pulseLength() const { return byte(PulseLength); } // µs
    void setPulseLength(std::uint8_t microseconds) { setByte(PulseLength, microseconds); }
    std::uint8_t profileMinRange() const { return byte(ProfileMinRange); } // cm
    // truncate(metres x 100) clamped to 0..250 cm.
    void setProfileMinRangeMetres(double metres);
    static std::uint8_t profileMinRangeCode(double metres);

    bool operator==(const SwitchCommand& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const SwitchCommand& other) const { return !(*this == other); }

private:
    std::array<std::uint8_t, kSize> m_bytes;
};
