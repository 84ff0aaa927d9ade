#pragma once

#include "document/sonar_data_record.h"
#include "runtime/ports/record_file.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <mutex>

class UdpOutput;
struct SonarSettings;
struct XyzPoint;

// Where the survey's records and shots go: the recording (or Copy to File) and the UDP output,
// each owned here once. The live link writes the head's records and painted shots; the survey
// controller writes played ones and starts and stops the recording for the operator.
//
// Threads: the recording may be written, started, stopped and asked about from any thread;
// its file and figures sit under m_recordMutex, which is taken inside the image lock by a
// playback step and takes no other lock. The signals are emitted on the calling thread, after
// the lock is let go. The UDP output is a socket of the thread that made this object and is
// used only there.
class SurveyOutputs : public QObject {
    Q_OBJECT
public:
    // settings: the UDP destination and which datagrams are enabled, read per shot.
    explicit SurveyOutputs(const SonarSettings& settings, QObject* parent = nullptr);
    ~SurveyOutputs() override;

    // --- recording
    // A new file under path (see RecordFile::open). False when it cannot be created;
    // recordError() says why. An open recording is closed first, without recordingStopped.
    bool startRecording(const QString& path);
    void stopRecording();
    bool recording() const;
    // Absolute path of the last recording started, and the reason of its last failure.
    QString recordPath() const;
    QString recordError() const;
    // Whole records on disk in the open recording; 0 when none is open.
    qint64 recordsWritten() const;
    std::uint64_t recordedBytes() const;
    // Appends a record when a recording is open. A record the system refuses stops the
    // recording, the file ending at its last whole record, and emits recordingStopped, then
    // recordingFailed. False when nothing was written.
    bool writeRecord(const SonarDataRecord& record);

    // --- UDP output
    // Opens the socket when it is not open; false when no local port could be bound (the
    // output is silent by design: callers may ignore that).
    bool openUdp();
    void closeUdp();
    bool udpOpen() const;
    quint16 udpLocalPort() const;
    // The enabled datagrams of one painted shot (XYZ, range and bearing) to the configured
    // destination; nothing without a socket. label: datagramLabel() of the shot's time.
    void sendShot(const QString& label, const XyzPoint& xyz, double pitchAverage, double rollAverage);

signals:
    // A recording file was created (not emitted when it could not be).
    void recordingStarted();
    // An open recording was closed: by the operator, a connect, playback, shutdown or a refused record.
    void recordingStopped();
    // The recording stopped because the system refused a record; emitted from inside the
    // receive path or a playback step, so receivers must not prompt there.
    void recordingFailed(const QString& path, const QString& reason);

private:
    const SonarSettings& m_settings;
    UdpOutput* m_udp;

    mutable std::mutex m_recordMutex; // guards m_record
    RecordFile m_record;
};
