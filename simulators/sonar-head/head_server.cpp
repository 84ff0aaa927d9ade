/*
 * Serves the simulated head over TCP. Each accepted socket gets a Session that frames its
 * commands, asks the shared HeadServer for each reply and writes it, either at once or after a
 * delay. HeadServer::nextReply places the model at the distance of the next record counted over
 * all connections, then faultedReply applies silence, truncation and stray-byte prefixes by the
 * session's own reply count. Once flooding starts, a session no longer answers commands one by
 * one: a 1 ms timer writes unasked replies at the set rate instead. recordAnswered is emitted only
 * for answered replies, never for flood records.
 */
#include "head_server.h"

#include "survey_writer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcHeadSim, "sim.sonarhead")

namespace sim {

namespace {

// Length a reply is cut to by shortRecordEvery, well short of the 283 bytes of a full reply.
constexpr int kShortReplyBytes = 141;
// A flooding head keeps at most this much waiting in its send buffer; beyond it the client's
// TCP window holds it back, as a real head's would.
constexpr qint64 kFloodBacklogBytes = 1 << 20;
// Stray bytes put ahead of every garbageEvery-th reply. QByteArrayLiteral keeps the embedded zero
// bytes, which a plain C string literal would end at.
const QByteArray kGarbage =
    QByteArrayLiteral("\x01\x02Y\x00Q\x55\xAA\xFE\x13\x37\x00\x7F\x80\xFF\x10\x20\x30\x40\x50");
// Spells the record marker, but the reply behind it does not end where the false one would: a
// framer that checks where a record ends skips it and finds the reply behind it.
const QByteArray kFalseMarker = QByteArrayLiteral("\x01\x02YAQ\x00\x11\x2A\x05");

// Per-connection state; deletes itself with its socket.
class Session : public QObject {
public:
    // Parented to the socket, so the session dies with it. m_faults refers to the HeadServer's
    // copy, which outlives every session.
    Session(QTcpSocket* socket, HeadServer& server, const FaultConfig& faults)
        : QObject(socket), m_socket(socket), m_server(server), m_faults(faults)
    {
        connect(m_socket, &QTcpSocket::readyRead, this, &Session::onReadyRead);
        // Deleting the socket also deletes this session, its child, and with it the flood timer
        // and any pending delayed send.
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        m_flood.setTimerType(Qt::PreciseTimer);
        // The interval only sets how finely the work is spread out: floodTick works out from the
        // clock how many records are owed, so a late tick sends more.
        m_flood.setInterval(1);
        connect(&m_flood, &QTimer::timeout, this, &Session::floodTick);
    }

private:
    void onReadyRead()
    {
        m_framer.append(m_socket->readAll());
        // One read may hold several commands or only part of one; every complete command is taken,
        // and the rest stays buffered for the next read.
        for (QByteArray command = m_framer.next(); !command.isEmpty(); command = m_framer.next()) {
            // While flooding, a command is never answered on its own; it only becomes the command
            // the flood repeats.
            if (m_faults.floodRate > 0) {
                startFlood(command);
                continue;
            }
            answer(command);
        }
    }

    // A head gone wrong: records at a fixed rate whether asked or not, each for the newest command.
    void startFlood(const QByteArray& command)
    {
        m_floodCommand = command;
        // Later commands just replace the repeated command; the clock and the sent count keep
        // running from the first command.
        if (m_flood.isActive())
            return;
        qCInfo(lcHeadSim, "flooding at %d records per second", m_faults.floodRate);
        m_floodClock.start();
        m_flood.start();
    }

    void floodTick()
    {
        // Records owed since the flood started, e.g. 500 per second after 30 ms gives 15.
        const qint64 due = m_floodClock.elapsed() * m_faults.floodRate / 1000;
        QByteArray batch;
        // Stops filling the batch once the socket's unsent bytes plus the batch reach 1 MiB, so a
        // slow client is never buried.
        while (m_floodSent < due && m_socket->bytesToWrite() + batch.size() < kFloodBacklogBytes) {
            batch += m_server.unaskedReply(m_floodCommand);
            ++m_floodSent;
        }
        // Records the socket could not take are not owed later: the rate stays the rate.
        m_floodSent = std::max(m_floodSent, due);
        if (!batch.isEmpty())
            m_socket->write(batch);
    }

    void answer(const QByteArray& command)
    {
        // Once the dropping reply has been queued, later commands are ignored, even ones framed in
        // the same read.
        if (m_closing)
            return;
        // The count before this reply goes in, so the first reply is number 0 to faultedReply's
        // rules.
        const QByteArray bytes = m_server.nextReply(m_replies, command);
        if (bytes.isEmpty())
            return;
        ++m_replies;
        // With dropAfter 3, the third reply is still sent, and the connection closes behind it.
        const bool drop = m_faults.dropAfter > 0 && m_replies >= m_faults.dropAfter;
        if (drop)
            m_closing = true;
        // -1 means no fixed delay was asked for, so the reply is paced like a real ping at the
        // command's range; 0 sends at once.
        const int delayMs = m_faults.delayMs >= 0 ? m_faults.delayMs : headPaceMs(command);
        if (delayMs > 0) {
            // The timer is tied to this session, and the guard also checks that the socket still
            // exists before the delayed bytes are written to it.
            QPointer<QTcpSocket> socket(m_socket);
            QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, socket, bytes, drop] {
                if (socket)
                    send(bytes, drop);
            });
        } else {
            send(bytes, drop);
        }
    }

    void send(const QByteArray& bytes, bool drop)
    {
        m_socket->write(bytes);
        // Emitted after the write, so anything tied to it, such as an orientation sentence,
        // follows the record it belongs to.
        emit m_server.recordAnswered();
        if (drop) {
            qCInfo(lcHeadSim, "dropping the connection after %d replies", m_replies);
            // disconnectFromHost closes only after the queued bytes have been written, so the last
            // reply still reaches the client.
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket* m_socket;
    HeadServer& m_server;
    const FaultConfig& m_faults;
    CommandFramer m_framer;
    int m_replies = 0;
    bool m_closing = false;
    QTimer m_flood;
    QElapsedTimer m_floodClock;
    QByteArray m_floodCommand;
    qint64 m_floodSent = 0;
};

} // namespace

int headPaceMs(const QByteArray& command)
{
    constexpr double kStepMs = 20.0;          // stepping the transducer and turning round
    constexpr double kListenMsPerMetre = 5.0; // sampling the echo out to the range
    // Byte 3 of the command is the range code; a command too short to have one is paced as code
    // 10.
    const int code = command.size() > 3 ? static_cast<std::uint8_t>(command[3]) : 10;
    // Code 10 is 1 m: 20 + 5 × 1 = 25 ms.
    return static_cast<int>(std::lround(kStepMs + kListenMsPerMetre * rangeMetresOfCode(code)));
}

QByteArray faultedReply(HeadModel& model, const FaultConfig& faults, int repliesBefore,
                        const QByteArray& command)
{
    // With silenceAfter 5, the replies numbered 0 to 4 go out and then nothing does. An empty
    // reply does not raise the session's count, so the silence lasts.
    if (faults.neverAnswer || (faults.silenceAfter > 0 && repliesBefore >= faults.silenceAfter))
        return {};
    QByteArray bytes = model.reply(command);
    // Faults count replies from 1: with garbageEvery 3, replies 3, 6, 9 and so on get the stray
    // bytes.
    const int n = repliesBefore + 1;
    // Cutting comes before the prefixes, so the stray bytes are never cut away. When both prefixes
    // fall on the same reply, the false marker ends up in front of the garbage.
    if (faults.shortRecordEvery > 0 && n % faults.shortRecordEvery == 0)
        bytes.truncate(kShortReplyBytes);
    if (faults.garbageEvery > 0 && n % faults.garbageEvery == 0)
        bytes.prepend(kGarbage);
    if (faults.falseMarkerEvery > 0 && n % faults.falseMarkerEvery == 0)
        bytes.prepend(kFalseMarker);
    return bytes;
}

HeadServer::HeadServer(const PipeConfig& pipe, const FaultConfig& faults, double distanceStep,
                       QObject* parent)
    : QObject(parent), m_model(pipe), m_faults(faults), m_distanceStep(distanceStep)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HeadServer::onNewConnection);
}

QByteArray HeadServer::nextReply(int repliesBefore, const QByteArray& command)
{
    // The distance comes from the records answered so far on all connections. Since only a
    // non-empty reply is counted, a silent session does not move the head along the run.
    m_model.setDistance(orientationForRecord(m_model.pipe(), m_distanceStep, m_answered).distance);
    QByteArray bytes = faultedReply(m_model, m_faults, repliesBefore, command);
    if (!bytes.isEmpty())
        ++m_answered;
    return bytes;
}

QByteArray HeadServer::unaskedReply(const QByteArray& command)
{
    // No distance is set here, so a flood record is pinged wherever the last answered record left
    // the head.
    return m_model.reply(command);
}

bool HeadServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

quint16 HeadServer::port() const
{
    return m_server.serverPort();
}

QString HeadServer::errorString() const
{
    return m_server.errorString();
}

void HeadServer::onNewConnection()
{
    // Every pending connection is taken, since several may arrive before one signal is handled.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        qCInfo(lcHeadSim, "connection from %s:%u", qPrintable(socket->peerAddress().toString()),
               static_cast<unsigned>(socket->peerPort()));
        // Turns off Nagle's algorithm so each small reply leaves at once rather than waiting to be
        // joined with the next.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Not leaked: the session is a child of the socket and is deleted with it.
        new Session(socket, *this, m_faults);
    }
}

} // namespace sim
