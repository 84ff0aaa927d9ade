/*
 * Holds the default command bytes and the setters that need more than a plain byte write. Gain is
 * clamped and written only on change, and the profile minimum range is converted from metres to
 * whole centimetres.
 */
#include "link/switch_command.h"

#include <algorithm>
#include <cmath>

SwitchCommand::SwitchCommand()
    : m_bytes{0xFE, 0x44, 0x00, 0x0A, 0x00, 0x00, 0x43, 0x02, 0x06, 0x01, 0xAA, 0x3C, 0x78, 0x03,
              0x0A, 0x00, 0x00, 0x00, 0x00, 0x19, 0x10, 0x01, 0x00, 0x00, 0x00, 0x64, 0xFD}
{
}

bool SwitchCommand::setGain(int decibels)
{
    const auto value = static_cast<std::uint8_t>(std::clamp(decibels, 0, 40));
    if (value == gain())
        return false;
    setByte(Gain, value);
    return true;
}

std::uint8_t SwitchCommand::profileMinRangeCode(double metres)
{
    if (!(metres > 0.0)) // also NaN
        return 0;
    // 1.237 m gives 123 cm, and 3 m is clamped to 250.
    const double centimetres = std::trunc(metres * 100.0);
    return static_cast<std::uint8_t>(std::min(centimetres, 250.0));
}

void SwitchCommand::setProfileMinRangeMetres(double metres)
{
    setByte(ProfileMinRange, profileMinRangeCode(metres));
}
