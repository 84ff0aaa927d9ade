#pragma once

#include "zsd/capture.h"
#include "zsd/connection.h"
#include "zsd/sensor_records.h"
#include "zsd/serial_device.h"
#include "zsd/trcp_handler.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>

namespace zsd {

// The device state shared with the capture objects.
class RztDevicePrivate {
public:
    RztDevicePrivate();
    virtual ~RztDevicePrivate();

    // Ends any continuous capture; a closed connection needs nothing.
    void laserOff();
    bool connected() const { return connection && connection->isConnected(); }

    QString error = QStringLiteral("no error.");
    Connection* connection = nullptr;
    std::unique_ptr<SerialDevice> ownSerial;
    TrcpHandler handler;
    SensorParameter parameter{QString(), 0, 0, 0, 0, 0, 0, 600};
    VersionInfo versionInfo;
    InternalInfo internalInfo;
    QStringList supportedModes;
    QString modelPrefix;
    int recentTimestamp = 0; // ms
    int timeOffset = 0;      // ms, scanner clock minus host ticks
    int captureMode = 1;
    std::array<std::unique_ptr<Capture>, 8> captures;
    Capture* current = nullptr;
    mutable std::mutex mutex; // held by continuous captures for the whole call
    int captureBegin = 0;
    int captureEnd = 0;
    int grouping = 1;
    int skipCount = 0;
    int scanCount = 0;
    int remainingScans = 0;
};

} // namespace zsd
