#pragma once

#include "head_model.h"

#include <QString>

#include <cstdint>

namespace sim {

// Drives a HeadModel through a full-circle scan with the default command and writes one
// sonar data file record per ping. Time stamps start at 10:00:00.000 on 15 Jan 2026 and
// advance by the shot period, so the same options give the same file. With orientation the
// records carry external pitch, roll and a depth that grows by 1 cm per record.
bool writeSurvey(const QString& path, const PipeConfig& pipe, int records, std::uint8_t rangeCode,
                 bool withOrientation, QString* error);

}  // namespace sim
