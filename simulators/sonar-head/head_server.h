#pragma once

// TCP front of the simulated head: one HeadModel shared by all connections (the head keeps
// its position across reconnects), with fault injection counted per connection.

#include "head_model.h"

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace sim {

struct FaultConfig {
    int silenceAfter = 0;     // stop answering after this many replies (0 = never)
    int dropAfter = 0;        // close the connection after this many replies
    int shortRecordEvery = 0; // every Nth reply is cut short
    int garbageEvery = 0;     // every Nth reply is preceded by stray bytes
    int falseMarkerEvery = 0; // every Nth reply is preceded by stray bytes spelling a record marker
    int delayMs = -1;         // each reply leaves this late; -1: as late as a real head's ping takes
    bool neverAnswer = false; // accept connections and read commands, but never reply
    int floodRate = 0;        // after the first command, records per second unasked (0 = off)
};

class HeadServer : public QObject {
    Q_OBJECT
public:
    // Each record is pinged at an external distance of 1 m plus distanceStep (m) per record
    // answered before it, the distance the orientation sentences carry.
    HeadServer(const PipeConfig& pipe, const FaultConfig& faults, double distanceStep = 0.01,
               QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    void setReplyFormat(const ReplyFormat& format) { m_model.setReplyFormat(format); }
    QString errorString() const;

    // Pings the model at the next record's distance; counts the record when it is answered.
    QByteArray nextReply(int repliesBefore, const QByteArray& command);
    // A record sent unasked by a flooding head: at the head's current distance, not counted,
    // and free of the reply faults.
    QByteArray unaskedReply(const QByteArray& command);

signals:
    // A record left for a client (also a cut or garbled one), in the order they leave.
    void recordAnswered();

private:
    void onNewConnection();

    QTcpServer m_server;
    HeadModel m_model;
    FaultConfig m_faults;
    double m_distanceStep; // metres per answered record
    int m_answered = 0;    // records answered on all connections
};

// Milliseconds a real head takes to step, ping and listen out to the command's range: about
// 25 ms at 1 m, 50 ms at 6 m.
int headPaceMs(const QByteArray& command);

// Bytes a session sends for one command, given how many replies it has answered before.
// Empty when the session is silent.
QByteArray faultedReply(HeadModel& model, const FaultConfig& faults, int repliesBefore,
                        const QByteArray& command);

} // namespace sim
