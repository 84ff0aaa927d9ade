/*
 * Implements the RZT scanner device on top of a TrcpHandler that sends commands over a Connection.
 * RztDevicePrivate holds the shared state: the connection (an owned SerialDevice when none was
 * set), the loaded parameter, version and internal info, the capture range, grouping, time offset,
 * and eight capture objects, one per mode, of which current receives capture calls. Changing mode,
 * grouping or capture range first switches the laser off. capture corrects the raw sensor
 * timestamp by the offset setTimestamp measured and stamps both arrays with a Converter built from
 * the current state.
 */
#include "zsd/rzt_device.h"

#include "zsd/clock.h"
#include "zsd/rzt_device_private.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace zsd {

namespace {
constexpr double kTwoPi = 2.0 * M_PI;
// Indexed by mode - 1, in the same order as the capture objects that setCaptureMode picks.
const char* const kModeLetters[] = {"GD", "GE", "HD", "HE", "MD", "ME", "ND", "NE"};

// Cuts the model text at its first '[' or '(', whichever comes first; example: "RZT-K7[X]" gives
// "RZT-K7".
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
    // Without a QCoreApplication, the traffic logs are placed as if the program sat in the current
    // directory under the name program.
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
    // The GD capture serves capture calls until setCaptureMode picks another.
    current = captures[0].get();
}

RztDevicePrivate::~RztDevicePrivate() = default;

void RztDevicePrivate::laserOff()
{
    // Does nothing when not connected, so callers may switch the laser off before any connect.
    if (connected())
        handler.setLaser(false, true);
}

class RztDevice::Private : public RztDevicePrivate {};

RztDevice::RztDevice() : m_d(std::make_unique<Private>())
{
    qRegisterMetaType<SensorDataArray>("SensorDataArray");
    qRegisterMetaType<Converter>("Converter");
}

RztDevice::~RztDevice()
{
    // The laser is switched off while the link can still carry the command, and only then is the
    // link closed.
    if (m_d->connection) {
        m_d->laserOff();
        m_d->connection->disconnect();
    }
}

QString RztDevice::what() const
{
    return m_d->error;
}

bool RztDevice::connect(const QString& device, long baudrate, bool logTraffic)
{
    m_d->error.clear();
    // Without a connection given through setConnection, a SerialDevice owned by this object is
    // created once and reused by later connects.
    if (!m_d->connection) {
        if (!m_d->ownSerial)
            m_d->ownSerial = std::make_unique<SerialDevice>();
        m_d->connection = m_d->ownSerial.get();
    }
    // An open link is closed first, with the laser off, so connect also serves as a reconnect.
    if (m_d->connection->isConnected()) {
        m_d->laserOff();
        m_d->connection->disconnect();
    }
    m_d->handler.setConnection(m_d->connection);
    if (!m_d->handler.connect(device, baudrate)) {
        m_d->error = m_d->handler.what();
        return false;
    }
    // Traffic logging follows each connect: logTraffic false stops a log that an earlier connect
    // started.
    setDebug(logTraffic);
    return true;
}

void RztDevice::setConnection(Connection* connection)
{
    // Ownership stays with the caller; the handler gets the same pointer so both use one link.
    m_d->connection = connection;
    m_d->handler.setConnection(connection);
}

Connection* RztDevice::connection() const
{
    return m_d->connection;
}

void RztDevice::disconnect()
{
    if (m_d->connection) {
        m_d->laserOff();
        m_d->connection->disconnect();
    }
    // setDebug changes nothing and returns false when no connection exists.
    setDebug(false);
}

bool RztDevice::isConnected() const
{
    return m_d->connected();
}

long RztDevice::minDistance() const
{
    return m_d->parameter.minDistance;
}

long RztDevice::maxDistance() const
{
    return m_d->parameter.maxDistance;
}

int RztDevice::firstStep() const
{
    return m_d->parameter.firstStep;
}

int RztDevice::lastStep() const
{
    return m_d->parameter.lastStep;
}

int RztDevice::captureBegin() const
{
    return m_d->captureBegin;
}

int RztDevice::captureEnd() const
{
    return m_d->captureEnd;
}

int RztDevice::maxScanLines() const
{
    // Counts steps 0 through lastStep.
    return m_d->parameter.lastStep + 1;
}

int RztDevice::scanMsec() const
{
    // Example: motorSpeed 600 gives 60000 / 600 = 100 ms per scan; a motorSpeed of 0 or less gives
    // 1.
    return m_d->parameter.motorSpeed > 0 ? 60000 / m_d->parameter.motorSpeed : 1;
}

void RztDevice::setCaptureMode(int mode)
{
    m_d->laserOff();
    // A mode outside the range keeps the previous capture object but is still stored as
    // captureMode.
    if (mode >= GD_Capture_mode && mode <= NE_Capture_mode)
        m_d->current = m_d->captures[static_cast<size_t>(mode - 1)].get();
    m_d->captureMode = mode;
}

int RztDevice::captureMode() const
{
    return m_d->captureMode;
}

void RztDevice::setGrouping(int grouping)
{
    m_d->laserOff();
    // Only 0 becomes 1; negative values are stored as given, and Converter later treats 0 or less
    // as 1.
    m_d->grouping = grouping == 0 ? 1 : grouping;
}

int RztDevice::grouping() const
{
    return m_d->grouping;
}

bool RztDevice::setTimestamp(int ticksArgument, int* responseMsec, const int* forceDelayMsec)
{
    if (!isConnected()) {
        m_d->error = QStringLiteral("Sensor not connected.");
        return false;
    }
    // t0 is taken before time adjust mode starts and t1 after it; the round trip of the sensor
    // time query is measured from t1.
    const int t0 = ticks();
    if (!m_d->handler.setTimeAdjust(true)) {
        m_d->error = m_d->handler.what();
        return false;
    }
    const int t1 = ticks();
    int sensorTime = 0;
    if (m_d->handler.readSensorTime(sensorTime)) {
        int roundTrip = ticks() - t1;
        if (forceDelayMsec)
            roundTrip = *forceDelayMsec;
        if (responseMsec)
            *responseMsec = roundTrip;
        // Example: t0 1000, t1 1010, round trip 20, sensorTime 5000 and ticksArgument 0 give 10 -
        // 1010 - 0 + 5000 + 1000 = 5000. When readSensorTime fails, the old offset and
        // responseMsec stay unchanged.
        m_d->timeOffset = roundTrip / 2 - t1 - ticksArgument + sensorTime + t0;
    }
    // Time adjust mode is left even after a failed sensor time read; that failure alone does not
    // make the result false.
    if (!m_d->handler.setTimeAdjust(false)) {
        m_d->error = m_d->handler.what();
        return false;
    }
    return true;
}

int RztDevice::recentTimestamp() const
{
    return m_d->recentTimestamp;
}

bool RztDevice::setLaserOutput(bool on)
{
    if (!isConnected()) {
        m_d->error = QStringLiteral("Sensor not connected.");
        return false;
    }
    return m_d->handler.setLaser(on, true);
}

double RztDevice::index2rad(int step) const
{
    if (m_d->parameter.totalSteps <= 0)
        return 0.0;
    return (step - m_d->parameter.frontStep) * kTwoPi / m_d->parameter.totalSteps;
}

int RztDevice::rad2index(double radian) const
{
    const SensorParameter& p = m_d->parameter;
    // Rounds half up: totalSteps 1024, frontStep 384 and radian π/2 give floor(256 + 0.5) + 384 =
    // 640.
    const double raw = std::floor(p.totalSteps * radian / kTwoPi + 0.5) + p.frontStep;
    // Clamp as a double first: a huge radian must not overflow the conversion.
    const double clamped = std::max<double>(p.firstStep, std::min<double>(raw, p.lastStep));
    return std::isnan(clamped) ? p.firstStep : static_cast<int>(clamped);
}

void RztDevice::setParameter(const SensorParameter& parameter)
{
    m_d->parameter = parameter;
    // New parameters reset the capture range to the full step range.
    m_d->captureBegin = parameter.firstStep;
    m_d->captureEnd = parameter.lastStep;
}

SensorParameter RztDevice::parameter() const
{
    return m_d->parameter;
}

VersionInfo RztDevice::versionInfo() const
{
    return m_d->versionInfo;
}

InternalInfo RztDevice::internalInfo() const
{
    return m_d->internalInfo;
}

SensorParameter RztDevice::loadParameter()
{
    SensorParameter loaded;
    // On failure, the stored parameter and model prefix stay as they were, and no error text is
    // set.
    if (m_d->handler.loadParameter(loaded)) {
        m_d->parameter = loaded;
        m_d->modelPrefix = modelPrefixOf(loaded.model);
    }
    return m_d->parameter;
}

VersionInfo RztDevice::loadVersionInfo()
{
    VersionInfo loaded;
    // The load's result is not checked: whatever loaded holds afterwards replaces the stored info.
    m_d->handler.loadVersionInfo(loaded);
    m_d->versionInfo = loaded;
    return m_d->versionInfo;
}

InternalInfo RztDevice::loadInternalInfo()
{
    InternalInfo loaded;
    m_d->handler.loadInternalInfo(loaded);
    m_d->internalInfo = loaded;
    return m_d->internalInfo;
}

QStringList RztDevice::probeCommands()
{
    return m_d->handler.probeCommands();
}

QStringList RztDevice::supportedModes() const
{
    return m_d->supportedModes;
}

bool RztDevice::isContinuous() const
{
    return m_d->handler.isContinuous();
}

bool RztDevice::setDebug(bool on)
{
    if (!m_d->connection)
        return false;
    // m_debug is set before the log starts, whatever startTrafficLog returns.
    m_debug = on;
    if (on)
        m_d->connection->startTrafficLog(programPath(), QStringLiteral("SendFile"),
                                         QStringLiteral("ReceiveFile"));
    else
        m_d->connection->stopTrafficLog();
    return true;
}

bool RztDevice::changeBaudrate(long baudrate)
{
    // Example: 115200 gives "SS115200\n" and 9600 gives "SS009600\n". Only the command is sent;
    // the local connection's bit rate is not changed here.
    const QByteArray command =
        "SS" + QByteArray::number(static_cast<qlonglong>(baudrate)).rightJustified(6, '0') + '\n';
    return m_d->handler.sendCommand(command);
}

Converter RztDevice::converter() const
{
    // Built fresh on each call from the current parameters, capture range and grouping.
    return Converter(m_d->parameter.frontStep, m_d->parameter.totalSteps, m_d->captureBegin, m_d->captureEnd,
                     m_d->grouping);
}

int RztDevice::capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp)
{
    int raw = 0;
    const int result = m_d->current->capture(distances, intensities, raw);
    // A negative result is passed on; recentTimestamp and the timestamp argument then keep their
    // old values.
    if (result < 0)
        return result;
    m_d->recentTimestamp = raw - m_d->timeOffset;
    timestamp = m_d->recentTimestamp;
    const Converter conv = converter();
    for (SensorDataArray* array : {&distances, &intensities}) {
        array->converter = conv;
        array->timestamp = static_cast<std::int64_t>(m_d->recentTimestamp);
    }
    // Returns the number of distance steps rather than the capture object's own non-negative
    // result.
    return static_cast<int>(distances.steps.size());
}

bool RztDevice::loadSensorInfo()
{
    // Each of the three loads runs even after an earlier one fails; error keeps the text of the
    // last failure.
    bool ok = true;
    SensorParameter parameter;
    if (m_d->handler.loadParameter(parameter)) {
        m_d->parameter = parameter;
        m_d->modelPrefix = modelPrefixOf(parameter.model);
        m_d->captureBegin = parameter.firstStep;
        m_d->captureEnd = parameter.lastStep;
    } else {
        m_d->error = QStringLiteral("Error loading parameters.");
        ok = false;
    }
    VersionInfo version;
    if (!m_d->handler.loadVersionInfo(version)) {
        m_d->error = QStringLiteral("Error loading information.");
        ok = false;
    }
    // Version and internal info are stored even when their load failed.
    m_d->versionInfo = version;
    InternalInfo internal;
    if (!m_d->handler.loadInternalInfo(internal)) {
        m_d->error = QStringLiteral("Error loading internal information.");
        ok = false;
    }
    m_d->internalInfo = internal;
    m_d->supportedModes = m_d->handler.probeModes();
    // The prefix compared here is the model text up to its first '[' or '('.
    if (m_d->modelPrefix == "RZT-K7" || m_d->modelPrefix == "RZT-K7-F" || m_d->modelPrefix == "RZT-K7-U") {
        // These scanners offer no multi-echo modes.
        for (const char* mode : {"HD", "HE", "ND", "NE"})
            m_d->supportedModes.removeAll(QString::fromLatin1(mode));
    }
    return ok;
}

void RztDevice::setCaptureRange(int begin, int end)
{
    m_d->laserOff();
    m_d->captureBegin = begin;
    m_d->captureEnd = end;
}

bool RztDevice::isModeSupported(int mode) const
{
    if (mode < GD_Capture_mode || mode > NE_Capture_mode)
        return false;
    // The match is case-sensitive against the mode names probeModes reported, less those removed
    // for the K7 models.
    return m_d->supportedModes.contains(QString::fromLatin1(kModeLetters[mode - 1]), Qt::CaseSensitive);
}

void RztDevice::stop()
{
    // Only switches the laser off; the link stays open.
    m_d->laserOff();
}

QString RztDevice::serialNumber() const
{
    return m_d->versionInfo.serialNumber;
}

int RztDevice::remainingTimes() const
{
    return m_d->current->remainingTimes();
}

TrcpHandler& RztDevice::handler()
{
    // Callers using the handler directly get its own what(), not the error this object keeps.
    return m_d->handler;
}

} // namespace zsd
