#pragma once

#include "zsd/connection.h"

#include <memory>

namespace zsd {

// A TCP link to the scanner's Ethernet port. Hosts are dotted IPv4 addresses ("localhost"
// stands for 127.0.0.1); no name resolution.
class TcpDevice : public Connection {
public:
    static constexpr int DefaultPort = 10940;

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
    std::unique_ptr<Private> d;
};

} // namespace zsd
