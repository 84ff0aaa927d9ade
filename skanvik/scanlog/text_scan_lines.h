#pragma once

#include "zsd/sensor_data_array.h"

#include <QByteArray>

#include <cstdint>

// The lines of the .csv and .xy outputs; both reserve three echoes per step.
namespace textout {

inline constexpr int kEchoCount = 3;

// "Timestamp,Distance0,Intensity0,...," with its line feed.
QByteArray csvFirstLine();
// timestamp, then distance and intensity of echoes 0..2 of every step, each followed by ','.
void appendCsvScan(QByteArray& out, std::int64_t timestamp, const zsd::SensorDataArray& distances,
                   const zsd::SensorDataArray& intensities);
// timestamp ':' then "(x;y;intensity)," for every echo a step has, up to three.
void appendXyScan(QByteArray& out, std::int64_t timestamp, const zsd::SensorDataArray& distances,
                  const zsd::SensorDataArray& intensities);

} // namespace textout
