#pragma once

#include "zsd/connection.h"

#include <memory>

namespace zsd {

// A serial port (the scanner's USB virtual serial port). A port name with a slash is a device
// path; a bare name such as ttyACM0 is looked up under /dev. There are no COMn names here.
//
// Results, beyond Connection's:
// - Never negative. A closed port returns 0 from send, receive and receiveLine, drops
//   flush and ungetc, and each of these keeps "no connection." for what().
// - send waits up to a second each time the output queue is full; a short count means it
//   stayed full, the write failed or a stop ended the wait (what() is not set then).
// - receive waits up to timeoutMsec in all for count bytes and delivers what came, so a
//   short count means the time-out expired (or the other side hung up, or a stop came).
// - connect keeps "open failed: NAME" when the port cannot be opened (it retries for about
//   two seconds) and "fail SerialDevice::setBaudrate()" when the line settings are refused;
//   then the port stays open with its queues emptied, so another rate may be set on it.
// - connect on an open port closes it first. setBaudrate keeps the same text when the
//   settings are refused; on a closed port, whatever the port last said ("no error." at first).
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
    std::unique_ptr<Private> m_d;
};

} // namespace zsd
