#include "zsd/rzt_device.h"

#include "zsd/clock.h"
#include "zsd/rzt_device_private.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace zsd {

namespace {
constexpr double TwoPi = 2.0 * M_PI;
const char* const ModeLetters[] = {"GD", "GE", "HD", "HE", "MD", "ME", "ND", "NE"};

QString modelPrefixOf(const QString& model)
{
    int cut = model.size();
    for (QChar mark : {QChar('['), QChar('(')}) {
        const int at = model.indexOf(mark);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    return model.left(cut);
}

QString programPath()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                        : QDir::current().filePath(QStringLiteral("program"));
}
} // namespace

RztDevicePrivate::RztDevicePrivate()
{
    captures[0] = std::make_unique<GD_Capture>(this);
    captures[1] = std::make_unique<GE_Capture>(this);
    captures[2] = std::make_unique<HD_Capture>(this);
    captures[3] = std::make_unique<HE_Capture>(this);
    captures[4] = std::make_unique<MD_Capture>(this);
    captures[5] = std::make_unique<ME_Capture>(this);
    captures[6] = std::make_unique<ND_Capture>(this);
    captures[7] = std::make_unique<NE_Capture>(this);
    current = captures[0].get();
}

RztDevicePrivate::~RztDevicePrivate() = default;

void RztDevicePrivate::laserOff()
{
    if (connected())
        handler.setLaser(false, true);
}

class RztDevice::Private : public RztDevicePrivate {};

RztDevice::RztDevice() : d(std::make_unique<Private>())
{
    qRegisterMetaType<SensorDataArray>("SensorDataArray");
    qRegisterMetaType<Converter>("Converter");
}

RztDevice::~RztDevice()
{
    if (d->connection) {
        d->laserOff();
        d->connection->disconnect();
    }
}

QString RztDevice::what() const
{
    return d->error;
}

bool RztDevice::connect(const QString& device, long baudrate, bool logTraffic)
{
    d->error.clear();
    if (!d->connection) {
        if (!d->ownSerial)
            d->ownSerial = std::make_unique<SerialDevice>();
        d->connection = d->ownSerial.get();
    }
    if (d->connection->isConnected()) {
        d->laserOff();
        d->connection->disconnect();
    }
    d->handler.setConnection(d->connection);
    if (!d->handler.connect(device, baudrate)) {
        d->error = d->handler.what();
        return false;
    }
    setDebug(logTraffic);
    return true;
}

void RztDevice::setConnection(Connection* connection)
{
    d->connection = connection;
    d->handler.setConnection(connection);
}

Connection* RztDevice::connection() const
{
    return d->connection;
}

void RztDevice::disconnect()
{
    if (d->connection) {
        d->laserOff();
        d->connection->disconnect();
    }
    setDebug(false);
}

bool RztDevice::isConnected() const
{
    return d->connected();
}

long RztDevice::minDistance() const
{
    return d->parameter.minDistance;
}

long RztDevice::maxDistance() const
{
    return d->parameter.maxDistance;
}

int RztDevice::firstStep() const
{
    return d->parameter.firstStep;
}

int RztDevice::lastStep() const
{
    return d->parameter.lastStep;
}

int RztDevice::captureBegin() const
{
    return d->captureBegin;
}

int RztDevice::captureEnd() const
{
    return d->captureEnd;
}

int RztDevice::maxScanLines() const
{
    return d->parameter.lastStep + 1;
}

int RztDevice::scanMsec() const
{
    return d->parameter.motorSpeed > 0 ? 60000 / d->parameter.motorSpeed : 1;
}

void RztDevice::setCaptureMode(int mode)
{
    d->laserOff();
    if (mode >= GD_Capture_mode && mode <= NE_Capture_mode)
        d->current = d->captures[static_cast<size_t>(mode - 1)].get();
    d->captureMode = mode;
}

int RztDevice::captureMode() const
{
    return d->captureMode;
}

void RztDevice::setGrouping(int grouping)
{
    d->laserOff();
    d->grouping = grouping == 0 ? 1 : grouping;
}

int RztDevice::grouping() const
{
    return d->grouping;
}

bool RztDevice::setTimestamp(int ticksArgument, int* responseMsec, const int* forceDelayMsec)
{
    if (!isConnected()) {
        d->error = QStringLiteral("Sensor not connected.");
        return false;
    }
    const int t0 = ticks();
    if (!d->handler.setTimeAdjust(true)) {
        d->error = d->handler.what();
        return false;
    }
    const int t1 = ticks();
    int sensorTime = 0;
    if (d->handler.readSensorTime(sensorTime)) {
        int roundTrip = ticks() - t1;
        if (forceDelayMsec)
            roundTrip = *forceDelayMsec;
        if (responseMsec)
            *responseMsec = roundTrip;
        d->timeOffset = roundTrip / 2 - t1 - ticksArgument + sensorTime + t0;
    }
    if (!d->handler.setTimeAdjust(false)) {
        d->error = d->handler.what();
        return false;
    }
    return true;
}

int RztDevice::recentTimestamp() const
{
    return d->recentTimestamp;
}

bool RztDevice::setLaserOutput(bool on)
{
    if (!isConnected()) {
        d->error = QStringLiteral("Sensor not connected.");
        return false;
    }
    return d->handler.setLaser(on, true);
}

double RztDevice::index2rad(int step) const
{
    if (d->parameter.totalSteps <= 0)
        return 0.0;
    return (step - d->parameter.frontStep) * TwoPi / d->parameter.totalSteps;
}

int RztDevice::rad2index(double radian) const
{
    const SensorParameter& p = d->parameter;
    const double raw = std::floor(p.totalSteps * radian / TwoPi + 0.5) + p.frontStep;
    // Clamp as a double first: a huge radian must not overflow the conversion.
    const double clamped = std::max<double>(p.firstStep, std::min<double>(raw, p.lastStep));
    return std::isnan(clamped) ? p.firstStep : static_cast<int>(clamped);
}

void RztDevice::setParameter(const SensorParameter& parameter)
{
    d->parameter = parameter;
    d->captureBegin = parameter.firstStep;
    d->captureEnd = parameter.lastStep;
}

SensorParameter RztDevice::parameter() const
{
    return d->parameter;
}

VersionInfo RztDevice::versionInfo() const
{
    return d->versionInfo;
}

InternalInfo RztDevice::internalInfo() const
{
    return d->internalInfo;
}

SensorParameter RztDevice::loadParameter()
{
    SensorParameter loaded;
    if (d->handler.loadParameter(loaded)) {
        d->parameter = loaded;
        d->modelPrefix = modelPrefixOf(loaded.model);
    }
    return d->parameter;
}

VersionInfo RztDevice::loadVersionInfo()
{
    VersionInfo loaded;
    d->handler.loadVersionInfo(loaded);
    d->versionInfo = loaded;
    return d->versionInfo;
}

InternalInfo RztDevice::loadInternalInfo()
{
    InternalInfo loaded;
    d->handler.loadInternalInfo(loaded);
    d->internalInfo = loaded;
    return d->internalInfo;
}

QStringList RztDevice::probeCommands()
{
    return d->handler.probeCommands();
}

QStringList RztDevice::supportedModes() const
{
    return d->supportedModes;
}

bool RztDevice::isContinuous() const
{
    return d->handler.isContinuous();
}

bool RztDevice::setDebug(bool on)
{
    if (!d->connection)
        return false;
    debug_ = on;
    if (on)
        d->connection->startTrafficLog(programPath(), QStringLiteral("SendFile"),
                                       QStringLiteral("ReceiveFile"));
    else
        d->connection->stopTrafficLog();
    return true;
}

bool RztDevice::changeBaudrate(long baudrate)
{
    const QByteArray command =
        "SS" + QByteArray::number(static_cast<qlonglong>(baudrate)).rightJustified(6, '0') + '\n';
    return d->handler.sendCommand(command);
}

Converter RztDevice::converter() const
{
    return Converter(d->parameter.frontStep, d->parameter.totalSteps, d->captureBegin, d->captureEnd,
                     d->grouping);
}

int RztDevice::capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp)
{
    int raw = 0;
    const int result = d->current->capture(distances, intensities, raw);
    if (result < 0)
        return result;
    d->recentTimestamp = raw - d->timeOffset;
    timestamp = d->recentTimestamp;
    const Converter conv = converter();
    for (SensorDataArray* array : {&distances, &intensities}) {
        array->converter = conv;
        array->timestamp = static_cast<std::int64_t>(d->recentTimestamp);
    }
    return static_cast<int>(distances.steps.size());
}

bool RztDevice::loadSensorInfo()
{
    bool ok = true;
    SensorParameter parameter;
    if (d->handler.loadParameter(parameter)) {
        d->parameter = parameter;
        d->modelPrefix = modelPrefixOf(parameter.model);
        d->captureBegin = parameter.firstStep;
        d->captureEnd = parameter.lastStep;
    } else {
        d->error = QStringLiteral("Error loading parameters.");
        ok = false;
    }
    VersionInfo version;
    if (!d->handler.loadVersionInfo(version)) {
        d->error = QStringLiteral("Error loading information.");
        ok = false;
    }
    d->versionInfo = version;
    InternalInfo internal;
    if (!d->handler.loadInternalInfo(internal)) {
        d->error = QStringLiteral("Error loading internal information.");
        ok = false;
    }
    d->internalInfo = internal;
    d->supportedModes = d->handler.probeModes();
    if (d->modelPrefix == "RZT-K7" || d->modelPrefix == "RZT-K7-F" || d->modelPrefix == "RZT-K7-U") {
        // These scanners offer no multi-echo modes.
        for (const char* mode : {"HD", "HE", "ND", "NE"})
            d->supportedModes.removeAll(QString::fromLatin1(mode));
    }
    return ok;
}

void RztDevice::setCaptureRange(int begin, int end)
{
    d->laserOff();
    d->captureBegin = begin;
    d->captureEnd = end;
}

bool RztDevice::isModeSupported(int mode) const
{
    if (mode < GD_Capture_mode || mode > NE_Capture_mode)
        return false;
    return d->supportedModes.contains(QString::fromLatin1(ModeLetters[mode - 1]), Qt::CaseSensitive);
}

void RztDevice::stop()
{
    d->laserOff();
}

QString RztDevice::serialNumber() const
{
    return d->versionInfo.serialNumber;
}

int RztDevice::remainingTimes() const
{
    return d->current->remainingTimes();
}

TrcpHandler& RztDevice::handler()
{
    return d->handler;
}

} // namespace zsd
