/*
 * Builds the range commands of both capture families and fetches one scan through the device's
 * handler, leaving any failure text in the device's error field. A single-shot capture sends its
 * command before every scan; a continuous one sends it only while the handler is not already
 * streaming, then keeps receiving.
 */
#include "zsd/capture.h"

#include "zsd/rzt_device_private.h"

#include <algorithm>
#include <cstdio>

namespace zsd {

namespace {
constexpr int kSingleShotLength = 12; // without the line feed
constexpr int kContinuousLength = 15;
constexpr int kStatusStreaming = 99;

// Values wider than their fields would lengthen the command; it keeps its layout length.
QByteArray fixedLength(const char* text, int length)
{
    // For example a begin of 12345 prints five digits and makes a single-shot text 13 characters
    // long; left(12) drops the last one before the line feed is added.
    return QByteArray(text).left(length) + '\n';
}

// Returns -1 with the command text in the error when the handler sends fewer bytes than the
// command holds, 0 otherwise.
int sendCommand(RztDevicePrivate& device, const QByteArray& command)
{
    const int sent = device.handler.sendRangeCommand(command.constData(), command.size());
    if (sent < command.size()) {
        device.error =
            QStringLiteral("Send command:") + QString::fromLatin1(command) + QStringLiteral(" fail.");
        return -1;
    }
    return 0;
}

// Zero steps still returns 0, not a negative code; only the handler's explanation is stored.
int stepsOrExplain(RztDevicePrivate& device, const SensorDataArray& distances)
{
    const int steps = static_cast<int>(distances.steps.size());
    if (steps == 0)
        device.error = QStringLiteral("Device capture: ") + device.handler.what();
    return steps;
}
} // namespace

SingleShotCapture::SingleShotCapture(RztDevicePrivate* device, const char* letters)
    : Capture(device), m_letters(letters)
{
}

QByteArray SingleShotCapture::command()
{
    // Letters, then begin and end as four digits and grouping as two: GD with 44, 725 and 1 gives
    // "GD0044072501" plus a line feed.
    char text[64];
    std::snprintf(text, sizeof text, "%s%04d%04d%02u", m_letters, m_device->captureBegin,
                  m_device->captureEnd, static_cast<unsigned>(m_device->grouping));
    return fixedLength(text, kSingleShotLength);
}

int SingleShotCapture::capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp)
{
    RztDevicePrivate& device = *m_device;
    device.handler.setLaser(true, false);
    if (sendCommand(device, command()) < 0)
        return -1;
    ReplyInfo info;
    device.handler.receiveRangeData(distances, intensities, info, timestamp);
    if (info.status < 0) {
        device.error = QStringLiteral("Connection Timeout reached");
        return -2;
    }
    if (info.status == 0)
        return stepsOrExplain(device, distances);
    device.error = QStringLiteral("Non valid status received");
    return -1;
}

ContinuousCapture::ContinuousCapture(RztDevicePrivate* device, const char* letters,
                                     std::initializer_list<int> ownKinds)
    : Capture(device), m_letters(letters), m_ownKinds(ownKinds)
{
}

QByteArray ContinuousCapture::command()
{
    // The scan count field has two digits, so counts of 100 or more are sent as 0; remainingScans
    // restarts at the full count each time the command is built.
    const int scans = m_device->scanCount >= 100 ? 0 : m_device->scanCount;
    m_device->remainingScans = m_device->scanCount;
    char text[64];
    std::snprintf(text, sizeof text, "%s%04d%04d%02u%01u%02u", m_letters, m_device->captureBegin,
                  m_device->captureEnd, static_cast<unsigned>(m_device->grouping),
                  static_cast<unsigned>(m_device->skipCount), static_cast<unsigned>(scans));
    return fixedLength(text, kContinuousLength);
}

int ContinuousCapture::capture(SensorDataArray& distances, SensorDataArray& intensities, int& timestamp)
{
    RztDevicePrivate& device = *m_device;
    // Held through the send and the receive; remainingTimes takes the same mutex.
    std::lock_guard<std::mutex> lock(device.mutex);
    if (!device.handler.isContinuous() && sendCommand(device, command()) < 0)
        return -1;
    ReplyInfo info;
    const int kind = device.handler.receiveRangeData(distances, intensities, info, timestamp);
    if (info.status < 0) {
        device.error = QStringLiteral("Connection Timeout reached");
        return -2;
    }
    // Status 0 and 99 both deliver a scan, but only when the reply kind is one listed for this
    // mode; any other kind gives -1.
    if (info.status == 0 || info.status == kStatusStreaming) {
        if (std::find(m_ownKinds.begin(), m_ownKinds.end(), kind) == m_ownKinds.end()) {
            device.error = QStringLiteral("Received data is not of a continious type");
            return -1;
        }
        return stepsOrExplain(device, distances);
    }
    device.error = QStringLiteral("Non valid status received");
    return -1;
}

int ContinuousCapture::remainingTimes() const
{
    std::lock_guard<std::mutex> lock(m_device->mutex);
    // A scan count of 0 reports -1 instead of the stored remaining count.
    return m_device->scanCount == 0 ? -1 : m_device->remainingScans;
}

} // namespace zsd
