#include "head_server.h"

#include "survey_writer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcHeadSim, "sim.sonarhead")

namespace sim {

namespace {

constexpr int kShortReplyBytes = 141;
// A flooding head keeps at most this much waiting in its send buffer; beyond it the client's
// TCP window holds it back, as a real head's would.
constexpr qint64 kFloodBacklogBytes = 1 << 20;
const QByteArray kGarbage =
    QByteArrayLiteral("\x01\x02Y\x00Q\x55\xAA\xFE\x13\x37\x00\x7F\x80\xFF\x10\x20\x30\x40\x50");
// Spells the record marker, but what follows never gives a record's data-byte count: a framer
// that checks a record's own fields skips it and finds the reply behind it.
const QByteArray kFalseMarker = QByteArrayLiteral("\x01\x02YAQ\x00\x11\x2A\x05");

// Per-connection state; deletes itself with its socket.
class Session : public QObject {
public:
    Session(QTcpSocket* socket, HeadServer& server, const FaultConfig& faults)
        : QObject(socket), socket_(socket), server_(server), faults_(faults)
    {
        connect(socket_, &QTcpSocket::readyRead, this, &Session::onReadyRead);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        flood_.setTimerType(Qt::PreciseTimer);
        flood_.setInterval(1);
        connect(&flood_, &QTimer::timeout, this, &Session::floodTick);
    }

private:
    void onReadyRead()
    {
        framer_.append(socket_->readAll());
        for (QByteArray command = framer_.next(); !command.isEmpty(); command = framer_.next()) {
            if (faults_.floodRate > 0) {
                startFlood(command);
                continue;
            }
            answer(command);
        }
    }

    // A head gone wrong: records at a fixed rate whether asked or not, each for the newest command.
    void startFlood(const QByteArray& command)
    {
        floodCommand_ = command;
        if (flood_.isActive())
            return;
        qCInfo(lcHeadSim, "flooding at %d records per second", faults_.floodRate);
        floodClock_.start();
        flood_.start();
    }

    void floodTick()
    {
        const qint64 due = floodClock_.elapsed() * faults_.floodRate / 1000;
        QByteArray batch;
        while (floodSent_ < due && socket_->bytesToWrite() + batch.size() < kFloodBacklogBytes) {
            batch += server_.unaskedReply(floodCommand_);
            ++floodSent_;
        }
        // Records the socket could not take are not owed later: the rate stays the rate.
        floodSent_ = std::max(floodSent_, due);
        if (!batch.isEmpty())
            socket_->write(batch);
    }

    void answer(const QByteArray& command)
    {
        if (closing_)
            return;
        const QByteArray bytes = server_.nextReply(replies_, command);
        if (bytes.isEmpty())
            return;
        ++replies_;
        const bool drop = faults_.dropAfter > 0 && replies_ >= faults_.dropAfter;
        if (drop)
            closing_ = true;
        if (faults_.delayMs > 0) {
            QPointer<QTcpSocket> socket(socket_);
            QTimer::singleShot(faults_.delayMs, this, [this, socket, bytes, drop] {
                if (socket)
                    send(bytes, drop);
            });
        } else {
            send(bytes, drop);
        }
    }

    void send(const QByteArray& bytes, bool drop)
    {
        socket_->write(bytes);
        emit server_.recordAnswered();
        if (drop) {
            qCInfo(lcHeadSim, "dropping the connection after %d replies", replies_);
            socket_->disconnectFromHost();
        }
    }

    QTcpSocket* socket_;
    HeadServer& server_;
    const FaultConfig& faults_;
    CommandFramer framer_;
    int replies_ = 0;
    bool closing_ = false;
    QTimer flood_;
    QElapsedTimer floodClock_;
    QByteArray floodCommand_;
    qint64 floodSent_ = 0;
};

} // namespace

QByteArray faultedReply(HeadModel& model, const FaultConfig& faults, int repliesBefore,
                        const QByteArray& command)
{
    if (faults.neverAnswer || (faults.silenceAfter > 0 && repliesBefore >= faults.silenceAfter))
        return {};
    QByteArray bytes = model.reply(command);
    const int n = repliesBefore + 1;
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
    : QObject(parent), model_(pipe), faults_(faults), distanceStep_(distanceStep)
{
    connect(&server_, &QTcpServer::newConnection, this, &HeadServer::onNewConnection);
}

QByteArray HeadServer::nextReply(int repliesBefore, const QByteArray& command)
{
    model_.setDistance(orientationForRecord(model_.pipe(), distanceStep_, answered_).distance);
    QByteArray bytes = faultedReply(model_, faults_, repliesBefore, command);
    if (!bytes.isEmpty())
        ++answered_;
    return bytes;
}

QByteArray HeadServer::unaskedReply(const QByteArray& command)
{
    return model_.reply(command);
}

bool HeadServer::listen(const QHostAddress& address, quint16 port)
{
    return server_.listen(address, port);
}

quint16 HeadServer::port() const
{
    return server_.serverPort();
}

QString HeadServer::errorString() const
{
    return server_.errorString();
}

void HeadServer::onNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        qCInfo(lcHeadSim, "connection from %s:%u", qPrintable(socket->peerAddress().toString()),
               static_cast<unsigned>(socket->peerPort()));
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new Session(socket, *this, faults_);
    }
}

} // namespace sim
