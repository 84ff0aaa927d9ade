#pragma once

#include "zsd/sensor_data_array.h"

#include <QByteArray>
#include <QString>

#include <vector>

#include <cstdint>

// The scan log (.qlf): tag line / value line pairs, line feeds only.
namespace qlf {

inline constexpr char appNameTag[] = "[appName]";
inline constexpr char appVersionTag[] = "[appVersion]";
inline constexpr char modelTag[] = "[model]";
inline constexpr char frontStepTag[] = "[frontStep]";
inline constexpr char minDistanceTag[] = "[minDistance]";
inline constexpr char maxDistanceTag[] = "[maxDistance]";
inline constexpr char motorSpeedTag[] = "[motorSpeed]";
inline constexpr char totalStepsTag[] = "[totalSteps]";
inline constexpr char captureModeTag[] = "[captureMode]";
inline constexpr char scanMsecTag[] = "[scanMsec]";
inline constexpr char startStepTag[] = "[startStep]";
inline constexpr char endStepTag[] = "[endStep]";
inline constexpr char serialNumberTag[] = "[serialNumber]";
inline constexpr char timestampTag[] = "[timestamp]";
inline constexpr char logtimeTag[] = "[logtime]";
inline constexpr char scanTag[] = "[scan]";

inline constexpr char stepSeparator = ';';
inline constexpr char echoSeparator = '&';
inline constexpr char valueSeparator = '|';

inline constexpr char logtimeFormat[] = "yyyy-MM-dd HH:mm:ss.zzz";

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

// Reads a data line written in the layout of the mode back into steps. Modes without
// intensities leave *intensities empty. On damage returns false and says where in *error.
bool parseDataLine(const QByteArray& line, int mode, std::vector<zsd::EchoList>* distances,
                   std::vector<zsd::EchoList>* intensities, QString* error);

// A whole decimal number with an optional leading '-', nothing else.
bool parseInteger(const char* begin, const char* end, std::int64_t* value);

} // namespace qlf
