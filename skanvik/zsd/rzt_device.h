#pragma once

// The scanner library is one layer read in three groups, lowest first, so a fault can be
// placed before any socket is opened:
// - codec, bytes in and values out, no I/O (tests feed it byte arrays): trcp_codec,
//   sensor_records, sensor_data_array, capture_mode, converter;
// - transports, one Connection whatever the link: connection, tcp_device, serial_device,
//   serial_line_rate, stop_request, line_io, ring_buffer, find_com_ports, sysfs_serial, usb_com;
// - device, what to ask and when: trcp_handler, rzt_device, capture, range_sensor.

#include "zsd/capture_mode.h"
#include "zsd/range_sensor.h"
#include "zsd/sensor_data_array.h"

#include <memory>

namespace zsd {

class TrcpHandler;

// An RZT scanner: connection, identity, parameters and the eight capture modes.
class RztDevice : public RangeSensor {
public:
    RztDevice();
    ~RztDevice() override;
    RztDevice(const RztDevice&) = delete;
    RztDevice& operator=(const RztDevice&) = delete;

    QString what() const override;
    // Uses the connection set with setConnection, or an own SerialDevice. true: connected,
    // the scanner quiet with its laser off. false: what() holds the connection's or the
    // protocol's reason.
    bool connect(const QString& device, long baudrate, bool logTraffic = false) override;
    void setConnection(Connection* connection) override;
    Connection* connection() const override;
    void disconnect() override;
    bool isConnected() const override;
    long minDistance() const override;
    long maxDistance() const override;
    int firstStep() const override;
    int lastStep() const override;
    int captureBegin() const override;
    int captureEnd() const override;
    int maxScanLines() const override;
    int scanMsec() const override;
    void setCaptureMode(int mode) override;
    int captureMode() const override;
    void setGrouping(int grouping) override;
    int grouping() const override;
    bool setTimestamp(int ticks = 0, int* responseMsec = nullptr,
                      const int* forceDelayMsec = nullptr) override;
    int recentTimestamp() const override;
    bool setLaserOutput(bool on) override;
    double index2rad(int step) const override;
    int rad2index(double radian) const override;
    void setParameter(const SensorParameter& parameter) override;
    SensorParameter parameter() const override;
    VersionInfo versionInfo() const override;
    InternalInfo internalInfo() const override;
    SensorParameter loadParameter() override;
    VersionInfo loadVersionInfo() override;
    InternalInfo loadInternalInfo() override;
    QStringList probeCommands() override;
    QStringList supportedModes() const override;
    bool isContinuous() const override;
    bool setDebug(bool on) override;
    bool changeBaudrate(long baudrate) override;
    Converter converter() const override;
    virtual void reserved() {}

    // One scan in the current mode: the number of distance steps, -1 for a command or reply
    // error, -2 when no valid reply came.
    int capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp);
    // Loads parameters, version, internal information and the supported modes. false when
    // any of the first three failed (what() names the last that did); the rest is still
    // loaded, and the modes are probed either way.
    bool loadSensorInfo();
    void setCaptureRange(int begin, int end);
    bool isModeSupported(int mode) const;
    void stop();
    QString serialNumber() const;
    // The remaining scans of the current mode's capture: -1 unbounded, 0 single-shot.
    int remainingTimes() const;

    TrcpHandler& handler();

private:
    class Private;
    std::unique_ptr<Private> m_d;
    bool m_debug = false;
};

} // namespace zsd
