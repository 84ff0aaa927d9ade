#pragma once

#include "zsd/converter.h"

#include <QMetaType>

#include <cstdint>
#include <vector>

namespace zsd {

// The echoes of one step, first echo first: millimetres, or intensities.
using EchoList = std::vector<std::int32_t>;

// One scan: one entry per reported step, in step order.
struct SensorDataArray {
    std::vector<EchoList> steps;
    Converter converter;
    std::int64_t timestamp = 0; // ms, scanner time minus the device's time offset
};

} // namespace zsd

Q_DECLARE_METATYPE(zsd::SensorDataArray)
