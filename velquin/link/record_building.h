#pragma once

#include "document/sonar_data_record.h"
#include "document/time_stamp.h"

#include <array>
#include <cstdint>
#include <optional>

struct SonarSettings;
class SwitchCommand;

// What a real-time record is built from besides the settings and the command.
struct RecordSource {
    std::array<std::uint8_t, 32> header{}; // the last-record area
    std::array<std::uint8_t, 250> echoes{};
    TimeStamp timeStamp;
    double shotPeriodMs = 0.0;
    int stepDirection = 0;
    ExternalOrientation orientation; // written only with EnablePRDInput
    // The train angle the operator sees, degrees. Without it the angle is derived from the
    // settings as they were before this record's Sonar Up/Down side effect.
    std::optional<int> trainAngleShown;
};

// The 512-byte record for the current settings. As the file format demands, Sonar Up/Down is
// set from Sonar FWD/AFT (1 when FWD/AFT is 0) as a side effect.
SonarDataRecord makeSonarDataRecord(SonarSettings& settings, const SwitchCommand& command,
                                    const RecordSource& source);
