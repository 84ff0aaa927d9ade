/*
 * Declares the capture strategies a device switches between: each builds its own command text and
 * turns one reply into a step count. Single-shot and continuous bases carry the shared logic; the
 * eight leaf classes only bind their command letters and, for continuous modes, the reply kinds
 * they accept.
 */
#pragma once

#include "zsd/sensor_data_array.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace zsd {

class RztDevicePrivate;

// One capture mode of the device: its range command and how a scan is fetched.
class Capture {
public:
    // The device is borrowed: the default destructor does not delete it, so it must outlive the
    // capture.
    explicit Capture(RztDevicePrivate* device) : m_device(device) {}
    virtual ~Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    virtual QByteArray command() = 0;
    // The number of distance steps, or -1 / -2 (see RztDevice::capture).
    virtual int capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp) = 0;
    // Defaults for modes without a mode value or scan counter: the value is ignored, reads as 1,
    // and no scans remain.
    virtual void setModeValue(int) {}
    virtual int modeValue() const { return 1; }
    virtual int remainingTimes() const { return 0; }

protected:
    RztDevicePrivate* m_device;
};

// GD, GE, HD, HE: one command per scan.
class SingleShotCapture : public Capture {
public:
    SingleShotCapture(RztDevicePrivate* device, const char* letters);
    QByteArray command() override;
    int capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp) override;

private:
    // Points at the letters given by the subclass; they are not copied, so the text must outlive
    // the capture.
    const char* m_letters;
};

// MD, ME, ND, NE: one command, then the scanner streams scans.
class ContinuousCapture : public Capture {
public:
    ContinuousCapture(RztDevicePrivate* device, const char* letters, std::initializer_list<int> ownKinds);
    QByteArray command() override;
    int capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp) override;
    void setModeValue(int value) override { m_value = value; }
    int modeValue() const override { return m_value; }
    int remainingTimes() const override;

private:
    const char* m_letters;
    // Reply kinds from the handler's receive that count as this mode's data; MD accepts two, the
    // others one each.
    std::vector<int> m_ownKinds;
    // Stored and returned by the mode-value accessors; nothing else in these captures reads it.
    int m_value = 1;
};

class GD_Capture : public SingleShotCapture {
public:
    explicit GD_Capture(RztDevicePrivate* device) : SingleShotCapture(device, "GD") {}
};
class GE_Capture : public SingleShotCapture {
public:
    explicit GE_Capture(RztDevicePrivate* device) : SingleShotCapture(device, "GE") {}
};
class HD_Capture : public SingleShotCapture {
public:
    explicit HD_Capture(RztDevicePrivate* device) : SingleShotCapture(device, "HD") {}
};
class HE_Capture : public SingleShotCapture {
public:
    explicit HE_Capture(RztDevicePrivate* device) : SingleShotCapture(device, "HE") {}
};
class MD_Capture : public ContinuousCapture {
public:
    explicit MD_Capture(RztDevicePrivate* device) : ContinuousCapture(device, "MD", {10, 11}) {}
};
class ME_Capture : public ContinuousCapture {
public:
    explicit ME_Capture(RztDevicePrivate* device) : ContinuousCapture(device, "ME", {12}) {}
};
class ND_Capture : public ContinuousCapture {
public:
    explicit ND_Capture(RztDevicePrivate* device) : ContinuousCapture(device, "ND", {14}) {}
};
class NE_Capture : public ContinuousCapture {
public:
    explicit NE_Capture(RztDevicePrivate* device) : ContinuousCapture(device, "NE", {16}) {}
};

} // namespace zsd
