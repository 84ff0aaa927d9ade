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
    // settings.
    std::optional<int> trainAngleShown;
};

// The 512-byte record for the current settings. The file stores the angle sense as Sonar FWD/AFT
// alone; the settings are left as they are (pairMountingSense keeps the two in step).
SonarDataRecord makeSonarDataRecord(const SonarSettings& settings, const SwitchCommand& command,
                                    const RecordSource& source);
