#pragma once

#include "zsd/connection.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <ostream>
#include <utility>
#include <vector>

namespace zsd::test {

// An in-memory connection: bytes the test queues are what the scanner "sends"; a scripted
// reply is queued when its command is sent. Receiving never waits: silence is a time-out.
class ScriptedConnection : public Connection {
public:
    // Queues reply when command is next sent (an empty command matches any send).
    void expect(const QByteArray& command, const QByteArray& reply);
    void feed(const QByteArray& bytes) { m_input += bytes; }
    // Bytes still on their way when the connection is next cleared.
    void feedAfterClear(const QByteArray& bytes) { m_late += bytes; }

    QList<QByteArray> sentCommands() const; // what was sent, split at line feeds
    int countSent(const QByteArray& command) const;
    int pendingInput() const { return m_input.size() - m_readPos; }

    bool connectResult = true;
    bool network = false;
    bool baudrateResult = true;
    int sendLimit = -1; // bytes accepted per send, -1: all
    QString error = QStringLiteral("scripted error");

    QString what() const override { return error; }
    bool connect(const QString& device, long baudrate) override;
    void disconnect() override;
    bool setBaudrate(long baudrate) override;
    long baudrate() const override { return m_baudrate; }
    bool isConnected() const override { return m_connected; }
    int send(const char* data, int count) override;
    int receive(char* buffer, int count, int timeoutMsec) override;
    int receiveLine(char* buffer, int count, int timeoutMsec) override;
    int size() override { return pendingInput(); }
    void flush() override {}
    void clear() override;
    void ungetc(char ch) override;
    bool isNetworkDevice() const override { return network; }
    QString name() const override { return m_name; }

    void setConnected(bool connected) { m_connected = connected; }
    int disconnects = 0;
    int clears = 0;

private:
    std::deque<std::pair<QByteArray, QByteArray>> m_script;
    QByteArray m_sent;
    QByteArray m_input;
    QByteArray m_late;
    int m_readPos = 0;
    bool m_connected = false;
    long m_baudrate = 0;
    QString m_name;
};

// TRCP text helpers.
char checkChar(const QByteArray& payload);
QByteArray withCheck(const QByteArray& payload);
QByteArray encode(int value, int chars);
// A command reply: echo, status line with check character, data lines, empty line.
QByteArray commandReply(const QByteArray& command, const QByteArray& status,
                        const QList<QByteArray>& lines = {});
// A range reply: echo, status, time stamp, the data split into lines of at most 64
// characters (each with its check character), empty line.
QByteArray rangeReply(const QByteArray& echo, const QByteArray& status, int timestamp, const QByteArray& data,
                      int lineLength = 64);
// Encodes per-step echo values (distances, optionally intensities) the way the scanner does.
QByteArray encodeSteps(const std::vector<std::vector<int>>& distances,
                       const std::vector<std::vector<int>>* intensities, int chars);

} // namespace zsd::test

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
