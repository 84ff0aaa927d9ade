#pragma once

#include "zsd/sensor_data_array.h"

#include <QByteArray>
#include <QString>

#include <vector>

#include <cstdint>

// The scan log (.qlf): tag line / value line pairs, line feeds only.
namespace qlf {

inline constexpr char kAppNameTag[] = "[appName]";
inline constexpr char kAppVersionTag[] = "[appVersion]";
inline constexpr char kModelTag[] = "[model]";
inline constexpr char kFrontStepTag[] = "[frontStep]";
inline constexpr char kMinDistanceTag[] = "[minDistance]";
inline constexpr char kMaxDistanceTag[] = "[maxDistance]";
inline constexpr char kMotorSpeedTag[] = "[motorSpeed]";
inline constexpr char kTotalStepsTag[] = "[totalSteps]";
inline constexpr char kCaptureModeTag[] = "[captureMode]";
inline constexpr char kScanMsecTag[] = "[scanMsec]";
inline constexpr char kStartStepTag[] = "[startStep]";
inline constexpr char kEndStepTag[] = "[endStep]";
inline constexpr char kSerialNumberTag[] = "[serialNumber]";
inline constexpr char kTimestampTag[] = "[timestamp]";
inline constexpr char kLogtimeTag[] = "[logtime]";
inline constexpr char kScanTag[] = "[scan]";

inline constexpr char kStepSeparator = ';';
inline constexpr char kEchoSeparator = '&';
inline constexpr char kValueSeparator = '|';

inline constexpr char kLogtimeFormat[] = "yyyy-MM-dd HH:mm:ss.zzz";

// "GD_Capture_mode" .. "NE_Capture_mode" for 1..8, nullptr otherwise.
const char* captureModeName(int mode);
// The mode number of a name, 0 when unknown.
int captureModeFromName(const QByteArray& name);

// Appends the data line of one scan (without its line feed) in the layout of the mode.
// Intensities are matched to distances by step and echo index; missing ones count as 0.
void appendDataLine(QByteArray& out, int mode, const zsd::SensorDataArray& distances,
                    const zsd::SensorDataArray& intensities);

void appendNumber(QByteArray& out, std::int64_t value);
// The local wall-clock time now, as "yyyy-MM-dd HH:mm:ss.zzz".
void appendLogtime(QByteArray& out);

} // namespace qlf

namespace qlf {

// Step numbers are four decimal digits on the wire, so no capture range holds more steps.
inline constexpr int kMaxSteps = 10000;
// The scanner reports at most three echoes per step; the outputs reserve as many.
inline constexpr int kMaxEchoes = 3;

// The longest data line of a scan of `steps` steps (at most maxEchoes echoes each) in the
// layout of the mode, in bytes.
int maxDataLineLength(int mode, int steps);

enum class DataLine {
    Ok,
    Damaged, // not in the layout of the mode
    TooLong, // more than maxFields steps, or a step of more than maxEchoes echoes
};

// Reads a data line written in the layout of the mode back into steps. Modes without
// intensities leave *intensities empty. Otherwise says where and what in *error; a line that
// is too long is refused before its extra steps are stored.
DataLine parseDataLine(const QByteArray& line, int mode, int maxFields, std::vector<zsd::EchoList>* distances,
                       std::vector<zsd::EchoList>* intensities, QString* error);

// A whole decimal number with an optional leading '-', nothing else.
bool parseInteger(const char* begin, const char* end, std::int64_t* value);

} // namespace qlf
