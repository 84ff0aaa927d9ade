#pragma once

#include "document/time_stamp.h"
#include "link/record_framer.h"
#include "runtime/live/real_time_sonar_data.h"
#include "runtime/ports/orientation_input.h"
#include "runtime/ports/serial_ports.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CSonarBitmap;
class QSerialPort;
class QTcpSocket;
class GuardedSonarImage;
struct SonarSettings;
class SonarHold;
class SurveyOutputs;
class SwitchCommand;

enum class LinkState { Closed = 0, Connected = 1, Connecting = 2 };

// The real-time command/response loop with the head, headless: the TCP link, the 1020
// watchdog, the hand-over to the data thread and the serial ports. Live records and painted
// shots go to the survey's outputs. Lives on the user-interface thread; the sonar document owns
// it and the settings, the switch command, the image, the outputs and the hold it works on.
// Everything the window shows is announced by signals.
class SonarLink : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kHeadPort = 4040;
    static constexpr int kWatchdogMs = 1000;
    static constexpr int kOrientationPollEvery = 100; // records
    static constexpr int kSonarSerialSpeed = 115200;
    // SendDelay is held to this (µs), so the head answers well inside a watchdog second.
    static constexpr int kMaxSendDelayUs = 500000;
    // Up to this (µs) the delay is waited out at once, for its precision; a longer one is a
    // timer, so the window's thread never stalls behind it.
    static constexpr int kBusyWaitLimitUs = 2000;
    static constexpr int kPartialRecordGraceMs = 50; // a record start may wait this long for its tail
    // A head that stays silent this many watchdog ticks on an open connection is hung, or the
    // connection is half-open: the link is closed and connected afresh.
    static constexpr int kSilentTicksBeforeReconnect = 5;
    // A head that sends faster than records are handled is held back by TCP, not buffered:
    // the socket keeps at most this much, and one event-loop turn handles records for at most
    // kReceiveTurnMs (plus one hand-over) before the rest waits for the next turn, so a
    // termination signal, a timer or a message box is never stuck behind a backlog.
    static constexpr qint64 kReadBufferBytes = 32 * 1024;
    static constexpr int kReceiveTurnMs = 10;

    SonarLink(SonarSettings& settings, SwitchCommand& command, GuardedSonarImage& image,
              const CSonarBitmap& colours, SurveyOutputs& outputs, SonarHold& hold,
              QObject* parent = nullptr);
    ~SonarLink() override;

    // 4040, or VELQUIN_HEAD_PORT when set (tests point the link at a simulator).
    static quint16 headPort();

    // --- actions
    // Full connect: stops the link and the recording, calls reloadSettings (the INI load), releases
    // the hold, resets the orientation values and offsets, opens UDP, connects and reopens the
    // orientation port.
    // False only when the orientation port is enabled and did not open (orientation().failure()
    // says why); the connect itself goes on regardless.
    bool fullConnect(const std::function<void()>& reloadSettings = {});
    void linkConnect();
    void disconnectLink();
    // Flips the shared hold; a release (outside playback) connects afresh.
    void toggleHold();
    void setIpAddress(const QString& address);
    // Sets the reverse bit (it travels in exactly one command) and flips the program's copy of
    // the step direction at once.
    void requestReverse();
    // An operator range change: fill the image with the background colour and let the next shot
    // seed the echo history.
    void clearImageAndHistory();
    // Stops everything at document close, the recording too.
    void shutdown();

    // Sonar serial port change. False when the port did not open: the link state is then
    // Closed and sonarPortFailure() / sonarPortError() say why until the next change.
    bool changeSonarComPort(int comNumber, int rts);
    CommPortFailure sonarPortFailure() const { return m_sonarPortFailure; }
    QString sonarPortError() const { return m_sonarPortError; }
    // Orientation port: close, then open with PRDComPort / PRDComPortBaud when EnablePRDInput is
    // set. False only when it is enabled and did not open; orientation().failure() says why.
    bool reopenOrientationPort();
    // Tests replace the serial-port open routine to reach failures no device gives on demand.
    void setCommPortOpener(CommPortOpener opener);
    void closeSerialPorts();

    // Playback owns the document while set: records from the link are ignored.
    void setPlayback(bool playback);
    bool playback() const { return m_playback; }

    // The train angle the operator sees (degrees), written into every recorded record.
    void setShownTrainAngle(std::function<int()> shownTrainAngle)
    {
        m_shownTrainAngle = std::move(shownTrainAngle);
    }

    // --- state
    LinkState linkState() const { return m_linkState; }
    bool held() const; // the shared hold this link obeys
    bool noData() const { return m_noData; }
    // Playback accepted a record: whatever the head did before, there is data now.
    void clearNoData() { setNoData(false); }
    bool blink() const { return m_blink; }
    bool takeFullRedrawRequest();
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Bytes from the head that were not part of a whole record (stray bytes, cut records).
    std::uint64_t droppedBytes() const { return m_framer.droppedBytes(); }
    long long recordsReceived() const { return m_recordsReceived; }
    // Milliseconds since the last whole record (or since the full connect when none came since),
    // and since bytes last arrived (-1 when none have).
    qint64 msSinceRecord() const { return m_sinceRecord.elapsed(); }
    qint64 msSinceBytes() const { return m_sinceBytes.isValid() ? m_sinceBytes.elapsed() : -1; }
    long long commandsSent() const { return m_commandsSent; }
    const TimeStamp& timeStamp() const { return m_timeStamp; }
    const std::array<std::uint8_t, 32>& lastHeader() const { return m_lastHeader; }
    const std::array<std::uint8_t, 250>& lastEchoes() const { return m_lastEchoes; }
    bool sonarSerialOpen() const { return m_sonarSerial != nullptr; }

    RealTimeSonarData& dataThread() { return *m_data; }
    OrientationInput& orientation() { return *m_orientation; }

signals:
    // Connecting is announced once per connect attempt: the full connect, the watchdog's
    // reconnect, a released hold and an address change.
    void linkStateChanged(LinkState state);
    void noDataChanged(bool noData);
    void holdChanged(bool held);
    void repaintRequested();
    void statusRefreshRequested();
    void diagnosticsRefreshRequested();
    // Link connect refreshes the settings bar and panel (and applies a pending range change).
    void controlsRefreshRequested();
    void commandSent(const QByteArray& bytes);

private:
    void setLinkState(LinkState state);
    void setNoData(bool noData);
    void stopLinkAndPorts();
    void refreshTimeStamp();
    void sendCommand();
    void onConnected();
    void onSocketClosed();
    void onReadyRead();
    // Frames what has arrived and handles its whole records, for one turn at most; returns how
    // many there were. *more: records or bytes are left for the next turn.
    int takeArrivedRecords(bool* more);
    void onPartialRecordTimeout();
    void noteShortRead();
    void answerCutReply();
    void resetSocket();
    void handleRecord(const std::vector<std::uint8_t>& bytes);
    void sendAfterDelay(); // the delayed command of the receive path
    void waitUntil(std::chrono::steady_clock::time_point due);
    void onWatchdog();
    void pollOrientation();
    void onShotPainted(const PaintedShot& shot);

    SonarSettings& m_settings;
    SwitchCommand& m_command;
    GuardedSonarImage& m_image;
    SurveyOutputs& m_outputs;
    SonarHold& m_hold;

    std::unique_ptr<RealTimeSonarData> m_data;
    QTcpSocket* m_socket;
    QTimer m_watchdog;
    QTimer m_partialTimer;
    QTimer m_receiveTurn; // zero-interval: the next turn of a backlog
    QTimer m_delayedSend;
    QElapsedTimer m_sinceRecord;
    QElapsedTimer m_sinceBytes;
    std::chrono::steady_clock::time_point m_sendDue;
    OrientationInput* m_orientation;
    std::unique_ptr<QSerialPort> m_sonarSerial;
    RecordFramer m_framer;
    CommPortOpener m_openCommPort = openCommPort;
    CommPortFailure m_sonarPortFailure = CommPortFailure::None; // of the last sonar port change
    QString m_sonarPortError;
    std::function<int()> m_shownTrainAngle;

    LinkState m_linkState = LinkState::Closed;
    bool m_playback = false;
    bool m_noData = false;
    bool m_blink = false;
    bool m_fullRedraw = false;
    bool m_reseedPending = false;
    bool m_resettingSocket = false;
    bool m_graceExtended = false; // the tail of the held record start got its second wait
    int m_recordCounter = 0;      // 0..99, for the orientation poll
    int m_silentTicks = 0;        // watchdog ticks since the last whole record while connected
    qint64 m_bytesReceived = 0;
    long long m_recordsReceived = 0;
    long long m_commandsSent = 0;
    TimeStamp m_timeStamp;
    std::array<std::uint8_t, 32> m_lastHeader{};
    std::array<std::uint8_t, 250> m_lastEchoes{};
};
