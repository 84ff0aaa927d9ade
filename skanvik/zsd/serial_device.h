#pragma once

#include "zsd/connection.h"

#include <memory>

namespace zsd {

// A serial port (the scanner's USB virtual serial port). A port name with a slash is a device
// path; a bare name such as ttyACM0 is looked up under /dev. There are no COMn names here.
class SerialDevice : public Connection {
public:
    SerialDevice();
    ~SerialDevice() override;

    QString what() const override;
    bool connect(const QString& device, long baudrate) override;
    void disconnect() override;
    bool setBaudrate(long baudrate) override;
    long baudrate() const override;
    bool isConnected() const override;
    int send(const char* data, int count) override;
    int receive(char* buffer, int count, int timeoutMsec) override;
    int receiveLine(char* buffer, int count, int timeoutMsec) override;
    int size() override;
    void flush() override;
    void clear() override;
    void ungetc(char ch) override;
    bool isNetworkDevice() const override { return false; }
    QString name() const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace zsd
