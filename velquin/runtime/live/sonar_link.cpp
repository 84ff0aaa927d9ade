#include "runtime/live/sonar_link.h"

#include "display/guarded_sonar_image.h"
#include "document/sonar_settings.h"
#include "document/udp_datagrams.h"
#include "link/record_building.h"
#include "link/return_record.h"
#include "link/shot_decoder.h"
#include "link/sonar_hold.h"
#include "link/switch_command.h"
#include "runtime/live/log_category.h"
#include "runtime/live/socket_backlog.h"
#include "runtime/live/tcp_keep_alive.h"
#include "runtime/ports/serial_ports.h"
#include "runtime/ports/survey_outputs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

SonarLink::SonarLink(SonarSettings& settings, SwitchCommand& command, GuardedSonarImage& image,
                     const CSonarBitmap& colours, SurveyOutputs& outputs, SonarHold& hold, QObject* parent)
    : QObject(parent), m_settings(settings), m_command(command), m_image(image), m_outputs(outputs),
      m_hold(hold), m_data(std::make_unique<RealTimeSonarData>(image, colours)),
      m_socket(new QTcpSocket(this)), m_orientation(new OrientationInput(this))
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kWatchdogMs);
    m_partialTimer.setSingleShot(true);
    m_partialTimer.setInterval(kPartialRecordGraceMs);
    m_receiveTurn.setSingleShot(true);
    m_receiveTurn.setInterval(0);
    m_delayedSend.setSingleShot(true);
    m_delayedSend.setTimerType(Qt::PreciseTimer);
    m_socket->setReadBufferSize(kReadBufferBytes);
    // The head is on the survey network, never behind a proxy; Qt 6 would otherwise ask the
    // system's proxy settings (on a thread of its own) before every connect.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(&m_watchdog, &QTimer::timeout, this, &SonarLink::onWatchdog);
    connect(&m_partialTimer, &QTimer::timeout, this, &SonarLink::onPartialRecordTimeout);
    connect(&m_receiveTurn, &QTimer::timeout, this, &SonarLink::onReadyRead);
    connect(&m_delayedSend, &QTimer::timeout, this, &SonarLink::sendAfterDelay);
    m_sinceRecord.start();
    connect(m_socket, &QTcpSocket::connected, this, &SonarLink::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &SonarLink::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SonarLink::onSocketClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        qCInfo(lcLinkIo) << "link error" << error << m_socket->errorString();
        // A refused or failed connect, or a reset: the watchdog retries.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onSocketClosed();
    });
    // The data thread's repaint requests arrive queued; painted shots are already delivered on this thread.
    connect(m_data.get(), &RealTimeSonarData::repaintRequested, this, &SonarLink::repaintRequested,
            Qt::QueuedConnection);
    connect(m_data.get(), &RealTimeSonarData::shotPainted, this, &SonarLink::onShotPainted);
    refreshTimeStamp();
}

SonarLink::~SonarLink()
{
    // The owner is being torn down: nobody may be told about the shutdown any more. The
    // recording is the outputs' owner's to close: its receivers may be going too.
    blockSignals(true);
    stopLinkAndPorts();
}

quint16 SonarLink::headPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELQUIN_HEAD_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : kHeadPort;
}

// --- connect and disconnect

bool SonarLink::fullConnect(const std::function<void()>& reloadSettings)
{
    m_playback = false;
    m_watchdog.stop();
    m_outputs.stopRecording();
    disconnectLink();
    closeSerialPorts();
    emit controlsRefreshRequested();

    if (reloadSettings)
        reloadSettings();
    m_hold.set(false);
    emit holdChanged(false);
    setLinkState(LinkState::Closed);

    // These follow the load on purpose: a connect always starts without offsets.
    m_settings.ppMinRange = 0.0;
    m_settings.pitchOffset = 0.0;
    m_settings.rollOffset = 0.0;
    m_orientation->resetValues();
    m_data->setDepth(0.0f);
    m_data->resetTiltForConnect();

    m_outputs.openUdp();
    m_sinceRecord.start();
    linkConnect();
    const bool orientationOpen = !m_settings.enablePrdInput || reopenOrientationPort();
    m_fullRedraw = true;
    return orientationOpen;
}

void SonarLink::linkConnect()
{
    if (m_linkState == LinkState::Connecting)
        return;
    setLinkState(LinkState::Connecting);
    emit controlsRefreshRequested();
    m_fullRedraw = true;
    emit repaintRequested();

    resetSocket();
    m_silentTicks = 0;
    refreshTimeStamp();
    qCInfo(lcLinkIo) << "connecting to" << m_settings.ipAddress << headPort();
    m_socket->connectToHost(m_settings.ipAddress, headPort());
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        setLinkState(LinkState::Closed);

    m_playback = false;
    setNoData(false);
    m_watchdog.start(kWatchdogMs);
}

void SonarLink::disconnectLink()
{
    resetSocket();
    setLinkState(LinkState::Closed);
    m_outputs.closeUdp();
}

void SonarLink::onConnected()
{
    if (m_playback) {
        onSocketClosed();
        return;
    }
    qCInfo(lcLinkIo) << "connected";
    if (!enableKeepAlive(m_socket->socketDescriptor()))
        qCInfo(lcLinkIo) << "keep-alive not available on the head link";
    m_silentTicks = 0;
    setLinkState(LinkState::Connected);
    if (!m_hold.held())
        sendCommand();
}

void SonarLink::resetSocket()
{
    m_partialTimer.stop();
    m_receiveTurn.stop();
    m_delayedSend.stop();
    m_resettingSocket = true; // the close of the old connection is not a link failure
    m_socket->abort();
    m_resettingSocket = false;
    // A record start from the old connection can never be completed by the new one.
    m_framer.discardPending();
}

void SonarLink::onSocketClosed()
{
    if (m_resettingSocket)
        return;
    m_partialTimer.stop();
    m_receiveTurn.stop();
    setLinkState(LinkState::Closed);
    if (!m_playback)
        m_watchdog.start(kWatchdogMs);
}

// --- receive path

void SonarLink::onReadyRead()
{
    if (m_playback) {
        m_socket->readAll();
        return;
    }
    m_partialTimer.stop();
    m_receiveTurn.stop();
    bool more = false;
    const int records = takeArrivedRecords(&more);
    if (m_playback || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (more) {
        m_receiveTurn.start();
        return;
    }
    // A record start may be split across segments: give its tail a moment. Bytes that brought
    // no record at all are a short read.
    if (m_framer.pendingBytes() > 0) {
        m_graceExtended = false;
        m_partialTimer.start();
    } else if (records == 0) {
        noteShortRead();
        // The head answered with bytes that hold no record; it waits for the next command.
        m_graceExtended = true;
        m_partialTimer.start();
    }
}

int SonarLink::takeArrivedRecords(bool* more)
{
    *more = false;
    QElapsedTimer turn;
    turn.start();
    int records = 0;
    // Records framed in an earlier turn go first; more bytes are read only when they are done,
    // so the framer never holds more than one read.
    while (!m_playback) {
        if (turn.elapsed() >= kReceiveTurnMs) {
            // Only bytes already here are owed another turn: a turn that finds none would be
            // taken for a short read.
            *more = m_framer.pendingBytes() > 0 || m_socket->bytesAvailable() > 0;
            break;
        }
        const std::optional<std::vector<std::uint8_t>> record = m_framer.next();
        if (record) {
            ++records;
            // Only whole records with an accepted marker are recorded, painted and answered.
            handleRecord(*record);
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        const QByteArray arrived = m_socket->read(kReadBufferBytes);
        if (arrived.isEmpty())
            break;
        m_bytesReceived = arrived.size();
        m_sinceBytes.start();
        m_framer.append(reinterpret_cast<const std::uint8_t*>(arrived.constData()),
                        std::size_t(arrived.size()));
    }
    return records;
}

void SonarLink::onPartialRecordTimeout()
{
    if (m_playback)
        return;
    bool more = false;
    const int records = takeArrivedRecords(&more);
    if (more) {
        m_receiveTurn.start();
        return;
    }
    if (records > 0)
        return; // each was answered
    if (m_framer.pendingBytes() == 0) {
        answerCutReply();
        return;
    }
    // A busy event loop can run this timer before the notification of a tail that is already
    // here: wait for that notification once more rather than drop a whole record.
    if (!m_graceExtended && unreadSocketBytes(m_socket->socketDescriptor()) > 0) {
        m_graceExtended = true;
        m_partialTimer.start();
        return;
    }
    // The tail is not coming; were it kept, the next reply would complete it into junk.
    m_framer.discardPending();
    noteShortRead();
    answerCutReply();
}

void SonarLink::answerCutReply()
{
    // The head is done with its reply, cut or not: the next command costs one ping, not a
    // watchdog second.
    if (m_hold.held() || m_playback || m_linkState != LinkState::Connected)
        return;
    sendCommand();
    m_command.clearReverseBits();
}

void SonarLink::noteShortRead()
{
    setNoData(true);
    m_watchdog.start(kWatchdogMs);
    // Bytes that keep coming hold the watchdog off: the status must still say what happens.
    emit statusRefreshRequested();
}

void SonarLink::handleRecord(const std::vector<std::uint8_t>& record)
{
    const NoPromptZone receiving;
    m_watchdog.stop();
    setNoData(false);
    m_silentTicks = 0;
    m_bytesReceived = qint64(record.size());
    ++m_recordsReceived;
    m_sinceRecord.start();
    followSentRange(m_settings, m_command);

    // Every record kind is at least 283 bytes long; the longer ones carry the same layout in
    // front of what this program does not use.
    const std::uint8_t* bytes = record.data();
    std::copy(bytes, bytes + return_record::kHeaderSize, m_lastHeader.begin());
    std::copy(bytes + return_record::kHeaderSize,
              bytes + return_record::kHeaderSize + return_record::kEchoCount, m_lastEchoes.begin());
    // The record carries the time it arrived.
    refreshTimeStamp();
    const ShotState shot = m_data->lastShot();
    if (m_outputs.recording()) {
        RecordSource source;
        source.header = m_lastHeader;
        source.echoes = m_lastEchoes;
        source.timeStamp = m_timeStamp;
        source.shotPeriodMs = shot.shotPeriodMs;
        source.stepDirection = shot.stepDirection;
        const ExternalOrientationValues& ext = m_orientation->values();
        source.orientation.pitchValid = ext.pitchValid;
        source.orientation.rollValid = ext.rollValid;
        source.orientation.depthValid = ext.depthValid;
        source.orientation.pitch = float(ext.pitch);
        source.orientation.roll = float(ext.roll);
        source.orientation.depth = float(ext.depth);
        if (m_shownTrainAngle)
            source.trainAngleShown = m_shownTrainAngle();
        m_outputs.writeRecord(makeSonarDataRecord(m_settings, m_command, source));
    }

    ShotContext context;
    context.settings = m_settings;
    context.command = m_command;
    context.externalRollValid = m_orientation->values().rollValid;
    context.externalRoll = m_orientation->values().roll;
    context.reseedEchoHistory = std::exchange(m_reseedPending, false);
    m_data->handOver(bytes, std::min(record.size(), return_record::kYaqLength), std::move(context),
                     m_timeStamp);

    if (++m_recordCounter >= kOrientationPollEvery) {
        m_recordCounter = 0;
        if (!m_orientation->suspended())
            pollOrientation();
    }

    bool sendLater = false;
    if (!m_hold.held() && !m_playback) {
        m_watchdog.start(kWatchdogMs);
        const int delayUs = std::clamp(m_settings.sendDelay, 0, kMaxSendDelayUs);
        m_sendDue = std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs);
        if (delayUs > kBusyWaitLimitUs) {
            sendLater = true;
            m_delayedSend.start(delayUs / 1000);
        } else {
            waitUntil(m_sendDue);
            sendCommand();
        }
    }
    if (!sendLater)
        m_command.setControlFlags(0);

    if (m_data->processedShotCounter() == 0)
        emit diagnosticsRefreshRequested();
    emit statusRefreshRequested();
}

void SonarLink::waitUntil(std::chrono::steady_clock::time_point due)
{
    // The head needs this pause to the microsecond; a sleep would be far coarser.
    while (std::chrono::steady_clock::now() <= due) {
    }
}

void SonarLink::sendAfterDelay()
{
    if (!m_hold.held() && !m_playback) {
        waitUntil(m_sendDue); // the timer's millisecond may end before the microseconds do
        sendCommand();
    }
    m_command.setControlFlags(0);
}

void SonarLink::sendCommand()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray bytes = m_command.toByteArray();
    m_socket->write(bytes);
    m_socket->flush();
    ++m_commandsSent;
    emit commandSent(bytes);
}

// --- watchdog

void SonarLink::onWatchdog()
{
    const NoPromptZone ticking;
    m_watchdog.stop();
    if (!m_playback && !m_hold.held()) {
        m_command.setStepSize(3);
        setNoData(m_linkState == LinkState::Connected);
        m_blink = !m_blink;
        refreshTimeStamp();
        if (!m_orientation->suspended())
            pollOrientation();
        emit repaintRequested();
        emit statusRefreshRequested();
        if (m_linkState == LinkState::Connected && ++m_silentTicks >= kSilentTicksBeforeReconnect) {
            qCInfo(lcLinkIo) << "head silent for" << m_silentTicks << "watchdog ticks: connecting afresh";
            linkConnect();
        } else if (m_linkState == LinkState::Connected) {
            sendCommand();
            m_command.clearReverseBits();
        } else {
            linkConnect();
        }
    }
    m_watchdog.start(kWatchdogMs);
}

// --- operator actions

bool SonarLink::held() const
{
    return m_hold.held();
}

void SonarLink::toggleHold()
{
    m_hold.set(!m_hold.held());
    emit holdChanged(m_hold.held());
    if (!m_hold.held() && !m_playback)
        linkConnect();
    emit repaintRequested();
}

void SonarLink::setIpAddress(const QString& address)
{
    m_settings.ipAddress = address;
    if (m_playback)
        return;
    setLinkState(LinkState::Closed);
    linkConnect();
}

void SonarLink::requestReverse()
{
    if (m_playback)
        return;
    m_command.requestReverse();
    m_data->invertStepDirection();
}

void SonarLink::clearImageAndHistory()
{
    m_image.with([this](SonarImage& image) { image.clear(std::uint32_t(m_settings.bkColor)); });
    m_reseedPending = true;
}

void SonarLink::setPlayback(bool playback)
{
    m_playback = playback;
    if (playback) {
        m_watchdog.stop();
        m_partialTimer.stop();
        m_receiveTurn.stop();
    }
}

void SonarLink::shutdown()
{
    m_outputs.stopRecording();
    stopLinkAndPorts();
}

void SonarLink::stopLinkAndPorts()
{
    m_orientation->setSuspended(true);
    m_watchdog.stop();
    resetSocket();
    m_outputs.closeUdp();
    closeSerialPorts();
    m_data->waitIdle(std::chrono::milliseconds(500));
}

// --- serial ports

bool SonarLink::changeSonarComPort(int comNumber, int rts)
{
    m_settings.sonarComPort = comNumber;
    m_settings.rts = rts;
    m_orientation->setSuspended(true);
    setNoData(false);
    m_sonarSerial.reset();
    CommPortResult opened = m_openCommPort(comNumber, kSonarSerialSpeed);
    if (opened.port) {
        m_sonarSerial = std::move(opened.port);
        m_sonarPortFailure = CommPortFailure::None;
        m_sonarPortError.clear();
        setLinkState(LinkState::Connected);
        m_orientation->setSuspended(false);
        return true;
    }
    // A stand-in opener may give neither a port nor a reason: that is a port that would not open.
    m_sonarPortFailure =
        opened.failure == CommPortFailure::None ? CommPortFailure::OpenFailed : opened.failure;
    m_sonarPortError = opened.reason;
    qCInfo(lcLinkIo) << "sonar serial port COM" << comNumber << "not available" << m_sonarPortError;
    setLinkState(LinkState::Closed);
    return false;
}

bool SonarLink::reopenOrientationPort()
{
    m_orientation->close();
    if (!m_settings.enablePrdInput)
        return true;
    return m_orientation->open(m_settings.prdComPort, m_settings.prdComPortBaud);
}

void SonarLink::setCommPortOpener(CommPortOpener opener)
{
    m_openCommPort = opener;
    m_orientation->setOpener(std::move(opener));
}

void SonarLink::closeSerialPorts()
{
    m_sonarSerial.reset();
    m_orientation->close();
}

void SonarLink::pollOrientation()
{
    if (!m_orientation->poll(m_settings.pitchOffset, m_settings.rollOffset))
        return;
    m_data->setDepth(float(m_orientation->values().depth));
    emit statusRefreshRequested();
}

// --- state

bool SonarLink::takeFullRedrawRequest()
{
    return std::exchange(m_fullRedraw, false);
}

void SonarLink::setLinkState(LinkState state)
{
    if (m_linkState == state)
        return;
    m_linkState = state;
    emit linkStateChanged(state);
}

void SonarLink::setNoData(bool noData)
{
    if (m_noData == noData)
        return;
    m_noData = noData;
    emit noDataChanged(noData);
}

void SonarLink::refreshTimeStamp()
{
    m_timeStamp = makeTimeStamp(QDateTime::currentDateTime());
}

void SonarLink::onShotPainted(const PaintedShot& shot)
{
    // The data thread paints; the datagrams leave from this thread.
    if (!m_outputs.udpOpen())
        return;
    m_outputs.sendShot(datagramLabel(shot.timeStamp.date, shot.timeStamp.time, shot.timeStamp.milliseconds),
                       shot.xyz, shot.pitchAverage, shot.rollAverage);
}
