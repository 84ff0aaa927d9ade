#pragma once

#include "zsd/stop_request.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

namespace zsd {

// directory/prefix_yyyy_MM_dd_HH_mm_ss_zzz.log, or prefix_0.log, prefix_1.log, ... when taken.
QString trafficLogFileName(const QString& directory, const QString& prefix, const QDateTime& when);

// A byte stream to the scanner; the protocol layers never know which kind they hold.
// Every connection can record the bytes sent and received into two traffic log files.
class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual QString what() const = 0;
    // device: port name or host; baudrate: bit rate, or the TCP port
    virtual bool connect(const QString& device, long baudrate) = 0;
    virtual void disconnect();
    virtual bool setBaudrate(long baudrate) = 0;
    virtual long baudrate() const = 0;
    virtual bool isConnected() const;
    // Returns the number of bytes written, or a negative code.
    virtual int send(const char* data, int count) = 0;
    // Returns the number of bytes delivered (fewer than count when the time-out expired),
    // 0 or a negative code when nothing could be read.
    virtual int receive(char* buffer, int count, int timeoutMsec) = 0;
    // Delivers at most count bytes up to and including the first CR or LF, waiting up to
    // timeoutMsec for each further byte. Returns the number delivered: fewer than count
    // without a line end means the time-out expired; 0 or a negative code, nothing arrived.
    // The base calls receive once per byte; a connection with a buffer scans the buffer.
    virtual int receiveLine(char* buffer, int count, int timeoutMsec);
    virtual int size() = 0;
    virtual void flush() = 0;
    virtual void clear() = 0;
    virtual void ungetc(char ch) = 0;
    virtual bool isNetworkDevice() const = 0;
    virtual QString name() const = 0;

    // Log files go beside programPath, named prefix + "_" + local time + ".log".
    bool startTrafficLog(const QString& programPath, const QString& sendPrefix,
                         const QString& receivePrefix);
    void stopTrafficLog();
    bool isTrafficLogging() const;

    // Once *flag is set, waits (opening, connecting, reading, writing) leave the scanner
    // graceMsec more in all and then end at once, as if they had timed out.
    void setStopRequest(const std::atomic<bool>* flag, int graceMsec) { stop_.watch(flag, graceMsec); }

protected:
    StopRequest& stopRequest() { return stop_; }

    // Concrete classes report the bytes they actually sent and delivered.
    void logSent(const char* data, int count);
    void logReceived(const char* data, int count);

private:
    class TrafficLog;
    std::unique_ptr<TrafficLog> log_;
    StopRequest stop_;
};

} // namespace zsd
