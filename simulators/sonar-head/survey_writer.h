#pragma once

#include "head_model.h"

#include <QString>

#include <cstdint>

namespace sim {

// What the survey's head is told to scan.
struct SurveyScan {
    int sectorWidth = 120;  // 3-degree units; 120 is a full circle
    int train = 60;         // switch-command train byte, 3-degree units
};

// Train byte whose shown angle (0 up, clockwise, Sonar Up/Down 0) is the given one.
int trainByteForAngle(double degrees);

// Drives a HeadModel through a scan (a full circle unless the scan says otherwise) with the default command and writes one
// sonar data file record per ping. Time stamps start at 10:00:00.000 on 15 Jan 2026 and
// advance by the shot period, so the same options give the same file. With orientation the
// records carry external pitch, roll and a depth that grows by 1 cm per record.
bool writeSurvey(const QString& path, const PipeConfig& pipe, int records, std::uint8_t rangeCode,
                 bool withOrientation, QString* error, const SurveyScan& scan = SurveyScan());

}  // namespace sim
