#pragma once

#include "zsd/connection.h"

#include <memory>

namespace zsd {

// A TCP link to the scanner's Ethernet port. Hosts are dotted IPv4 addresses ("localhost"
// stands for 127.0.0.1); no name resolution.
//
// Results, beyond Connection's:
// - send, receive and receiveLine return -1 while not connected; what() is not set then.
// - send is one blocking send: count unless a signal cut it short, -1 when the socket
//   failed (the peer reset it). A stop request does not end it early.
// - receive is all or nothing when it has to wait: if the read for the rest finds nothing
//   within timeoutMsec (or fails), it returns -1 and every byte stays queued; otherwise it
//   delivers what it had plus what that one read brought, which may still be short of count
//   with no time-out involved. 0 when the peer closed the connection and nothing was queued.
// - connect keeps "Socket creation failed.", "No correct host address." or "Connection to
//   socket failed." for what(). connect while connected returns true at once and stays on the
//   present host: disconnect first to go elsewhere.
class TcpDevice : public Connection {
public:
    static constexpr int kDefaultPort = 10940;

    TcpDevice();
    ~TcpDevice() override;

    QString what() const override;
    bool connect(const QString& host, long port) override;
    void disconnect() override;
    bool setBaudrate(long) override { return true; }
    long baudrate() const override;
    bool isConnected() const override;
    int send(const char* data, int count) override;
    int receive(char* buffer, int count, int timeoutMsec) override;
    int receiveLine(char* buffer, int count, int timeoutMsec) override;
    int size() override;
    void flush() override {}
    void clear() override;
    void ungetc(char ch) override;
    bool isNetworkDevice() const override { return true; }
    QString name() const override;

private:
    class Private;
    std::unique_ptr<Private> m_d;
};

} // namespace zsd
