/*
 * Declares the abstract interface of a two-dimensional range sensor: connecting over a Connection,
 * reading its parameters, version and internal information, choosing capture mode, range grouping
 * and laser state, synchronising its time base, and converting between steps and angles. Every
 * member is pure virtual except the destructor and recentTimestamp, so an implementation must
 * supply all the rest.
 */
#pragma once

#include "zsd/converter.h"
#include "zsd/sensor_records.h"

#include <QString>
#include <QStringList>

namespace zsd {

// Only pointers to a Connection pass through this interface, so a forward declaration suffices.
class Connection;

// A two-dimensional range sensor.
class RangeSensor {
public:
    // Virtual, so deleting a concrete sensor through a RangeSensor pointer runs its own
    // destructor.
    virtual ~RangeSensor() = default;

    virtual QString what() const = 0;
    virtual bool connect(const QString& device, long baudrate, bool logTraffic) = 0;
    virtual void setConnection(Connection* connection) = 0;
    virtual Connection* connection() const = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual long minDistance() const = 0;
    virtual long maxDistance() const = 0;
    virtual int firstStep() const = 0;
    virtual int lastStep() const = 0;
    virtual int captureBegin() const = 0;
    virtual int captureEnd() const = 0;
    virtual int maxScanLines() const = 0;
    virtual int scanMsec() const = 0;
    virtual void setCaptureMode(int mode) = 0;
    virtual int captureMode() const = 0;
    virtual void setGrouping(int grouping) = 0;
    virtual int grouping() const = 0;
    // Synchronises the time base; responseMsec receives the measured round trip,
    // forceDelayMsec replaces it when given.
    virtual bool setTimestamp(int ticks = 0, int* responseMsec = nullptr,
                              const int* forceDelayMsec = nullptr) = 0;
    // The default reports 0; only an override returns a real capture timestamp.
    virtual int recentTimestamp() const { return 0; }
    virtual bool setLaserOutput(bool on) = 0;
    virtual double index2rad(int step) const = 0;
    virtual int rad2index(double radian) const = 0;
    virtual void setParameter(const SensorParameter& parameter) = 0;
    virtual SensorParameter parameter() const = 0;
    virtual VersionInfo versionInfo() const = 0;
    virtual InternalInfo internalInfo() const = 0;
    virtual SensorParameter loadParameter() = 0;
    virtual VersionInfo loadVersionInfo() = 0;
    virtual InternalInfo loadInternalInfo() = 0;
    virtual QStringList probeCommands() = 0;
    virtual QStringList supportedModes() const = 0;
    virtual bool isContinuous() const = 0;
    virtual bool setDebug(bool on) = 0;
    virtual bool changeBaudrate(long baudrate) = 0;
    // Returned by value: the caller gets a copy that later changes to the sensor leave untouched.
    virtual Converter converter() const = 0;
};

} // namespace zsd
