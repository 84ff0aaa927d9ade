#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

// The UDP output socket: one text datagram per painted shot to the configured address.
// The head software binds local port 2; ports below 1024 need privileges on Linux, so when
// that bind fails an ephemeral port is used instead. Send failures are ignored.
class UdpOutput : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kLocalPort = 2;

    explicit UdpOutput(QObject* parent = nullptr);
    ~UdpOutput() override;

    // Creates and binds the socket when it does not exist. False when no local port could be
    // bound (errorString() says why); the socket stays, as a send binds it on its own, and the
    // output is silent by design, so callers may ignore the result.
    bool open();
    QString errorString() const { return m_error; }
    // Shuts down and closes the socket.
    void close();
    bool isOpen() const { return m_socket != nullptr; }
    quint16 localPort() const;

    // Sends one datagram as it is. Nothing happens without a socket or with an unusable
    // address; a refused send is only counted as not sent.
    bool send(const QByteArray& datagram, const QString& address, int port);

    qint64 datagramsSent() const { return m_sent; }

private:
    QUdpSocket* m_socket = nullptr;
    qint64 m_sent = 0;
    QString m_error;
};
