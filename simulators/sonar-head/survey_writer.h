#pragma once

#include "head_model.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace sim {

// Train byte that points the head at a head angle (headAngleForBearing gives it for a bearing).
int trainByteForAngle(double degrees);

// Drives a HeadModel through a scan (a full circle unless the scan says otherwise) with the default command
// and writes one sonar data file record per ping. Time stamps start at 10:00:00.000 on 15 Jan 2026 and
// advance by the shot period, so the same options give the same file. With orientation the
// records carry external pitch, roll and a distance that grows by 1 cm per record (the
// plan's distance step).
bool writeSurvey(const QString& path, const PipeConfig& pipe, int records, std::uint8_t rangeCode,
                 bool withOrientation, QString* error);

struct SurveyPlan {
    int records = 400;
    std::uint8_t rangeCode = 10;
    bool withOrientation = false;
    double distanceStep = 0.01; // metres the external distance advances per record
    int sectorWidth = 120;      // 3-degree units; 120 scans the full circle
    int train = 60;             // switch-command train byte, 3-degree units: the sector's centre
};

// The same with every choice of the plan; the head scans the plan's sector.
bool writeSurvey(const QString& path, const PipeConfig& pipe, const SurveyPlan& plan, QString* error);

// External orientation of one record: the head's pitch and roll, and a distance starting at
// 1 m that grows by the step per record. Surveys store it; the live sentences carry it.
struct OrientationSample {
    double pitch = 0.0;    // degrees
    double roll = 0.0;     // degrees
    double distance = 0.0; // metres
};
OrientationSample orientationForRecord(const PipeConfig& pipe, double distanceStep, int record);

// The 37-character fixed-position orientation sentence ("$", pitch "+12.3" at 6..10, roll
// "-045.6" at 16..21, distance "+0012.34" at 27..34, ending in CR LF). Values beyond a field's
// digits are clamped to its largest magnitude so the sentence keeps its shape.
QByteArray orientationSentence(const OrientationSample& sample);

} // namespace sim
