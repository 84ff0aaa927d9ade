#pragma once

#include <QString>

#include <array>

namespace zsd {

// The PP reply, fields in reply order.
struct SensorParameter {
    QString model;
    int minDistance = 0; // mm
    int maxDistance = 0; // mm
    int totalSteps = 0;  // steps per revolution
    int firstStep = 0;
    int lastStep = 0;
    int frontStep = 0;
    int motorSpeed = 600; // revolutions per minute
};

// The VV reply, texts in reply order.
struct VersionInfo {
    QString vendor;
    QString product;
    QString firmware;
    QString protocol;
    QString serialNumber;
};

// The II reply: seven texts in reply order.
struct InternalInfo {
    std::array<QString, 7> fields;
};

} // namespace zsd
