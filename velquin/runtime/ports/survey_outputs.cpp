/*
 * Owns the survey's recording file and UDP output. Every RecordFile access happens under
 * m_recordMutex, and the signals are emitted only after the lock is released. A refused record
 * closes the file under the lock, then emits recordingStopped and recordingFailed. The UDP calls
 * forward to UdpOutput, and sendShot reads the enabled datagrams and destination from the settings
 * on every shot.
 */
#include "runtime/ports/survey_outputs.h"

#include "document/sonar_settings.h"
#include "document/udp_datagrams.h"
#include "document/xyz_conversion.h"
#include "runtime/ports/udp_output.h"

SurveyOutputs::SurveyOutputs(const SonarSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_udp(new UdpOutput(this))
{
}

SurveyOutputs::~SurveyOutputs()
{
    // The owner is being torn down: nobody may be told about the close any more.
    blockSignals(true);
    stopRecording();
    closeUdp();
}

// --- recording

bool SurveyOutputs::startRecording(const QString& path)
{
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        if (!m_record.open(path))
            return false;
    }
    // This is emitted outside the lock because m_recordMutex is not recursive: a directly
    // connected receiver calling recording() would otherwise deadlock.
    emit recordingStarted();
    return true;
}

void SurveyOutputs::stopRecording()
{
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        // With nothing open there is nothing to announce, so repeated stops emit only once.
        if (!m_record.isOpen())
            return;
        m_record.close();
    }
    emit recordingStopped();
}

bool SurveyOutputs::recording() const
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_record.isOpen();
}

QString SurveyOutputs::recordPath() const
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_record.path();
}

QString SurveyOutputs::recordError() const
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_record.errorString();
}

qint64 SurveyOutputs::recordsWritten() const
{
    const std::lock_guard<std::mutex> lock(m_recordMutex);
    // RecordFile keeps its count after a close, so 0 is returned explicitly when nothing is open.
    return m_record.isOpen() ? m_record.recordsWritten() : 0;
}

std::uint64_t SurveyOutputs::recordedBytes() const
{
    // For example, 3 whole records of 512 bytes give 1536 bytes.
    return static_cast<std::uint64_t>(recordsWritten()) * std::uint64_t(SonarDataRecord::kSize);
}

bool SurveyOutputs::writeRecord(const SonarDataRecord& record)
{
    QString path;
    QString reason;
    {
        const std::lock_guard<std::mutex> lock(m_recordMutex);
        if (!m_record.isOpen())
            return false;
        if (m_record.write(record))
            return true;
        // Closed under the same lock: no other writer can append after the cut.
        path = m_record.path();
        reason = m_record.errorString();
        m_record.close();
    }
    // The signals go out only after unlocking, so receivers may query the recording.
    emit recordingStopped();
    emit recordingFailed(path, reason);
    return false;
}

// --- UDP output

bool SurveyOutputs::openUdp()
{
    return m_udp->open();
}

void SurveyOutputs::closeUdp()
{
    m_udp->close();
}

bool SurveyOutputs::udpOpen() const
{
    return m_udp->isOpen();
}

quint16 SurveyOutputs::udpLocalPort() const
{
    return m_udp->localPort();
}

void SurveyOutputs::sendShot(const QString& label, const XyzPoint& xyz, double pitchAverage,
                             double rollAverage)
{
    // Without a socket, neither datagram is built.
    if (!m_udp->isOpen())
        return;
    // The settings are read on each call, so a change applies from the next shot. Both datagrams
    // carry the same label.
    if (m_settings.enableUdpOutputXyz)
        m_udp->send(xyzDatagram(label, xyz.x, xyz.y, xyz.z), m_settings.outputUdpAddress,
                    m_settings.outputUdpPort);
    if (m_settings.enableUdpOutputPrd)
        m_udp->send(
            rangeBearingDatagram(label, pitchAverage, rollAverage, xyz.z, xyz.correctedRange, xyz.angle),
            m_settings.outputUdpAddress, m_settings.outputUdpPort);
}
