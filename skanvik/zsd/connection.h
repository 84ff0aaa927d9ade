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
//
// Results, for every connection (SerialDevice and TcpDevice say where they differ):
// - A byte count is never above the count asked for. Received bytes are delivered oldest
//   first, and a byte is never lost: what a call does not deliver stays for the next
//   receive or receiveLine, whatever the call returned.
// - 0 or a negative number means nothing was delivered or sent. Which of the two comes, and
//   which negative number, differs by kind of connection: callers test <= 0, never == 0 or -1.
// - A failure keeps its reason for what() only where the concrete class's header says so;
//   what() is not reset by a later success.
// - Once the stop request (setStopRequest) has run out of grace, every wait ends at once,
//   with the result a time-out gives (TCP's send excepted).
class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The reason of the last failure that kept one, as a fixed text of the concrete class.
    virtual QString what() const = 0;
    // device: port name or host; baudrate: bit rate, or the TCP port.
    // true: connected. false: what() says why.
    virtual bool connect(const QString& device, long baudrate) = 0;
    // Closes the link and drops every received byte not yet delivered. Safe when closed.
    virtual void disconnect();
    // true: the line runs at baudrate now. A network connection has no bit rate: true, and
    // nothing changes. false: what() says why.
    virtual bool setBaudrate(long baudrate) = 0;
    // The bit rate set last (0 when none took), or the TCP port.
    virtual long baudrate() const = 0;
    virtual bool isConnected() const;
    // Hands count bytes to the link. Returns count when every byte went out; anything less
    // (a smaller count, 0 or a negative number) is a failure, and how many bytes of the
    // command reached the scanner is then unknown: the caller treats the exchange as lost.
    virtual int send(const char* data, int count) = 0;
    // Delivers up to count bytes into buffer, first those already received, waiting up to
    // timeoutMsec (0 or less: not at all) for more. Returns the number delivered, 1..count;
    // 0 or a negative number when nothing was delivered (nothing came in time, the link is
    // closed or failed, or count <= 0).
    // A short count does not by itself mean that the time-out expired: the serial port
    // waits out the time-out for the rest and delivers what came; TCP adds what one further
    // read brings and, when that read finds nothing within the time-out, delivers nothing at
    // all (the bytes it had stay queued). Callers wanting count bytes call again for the rest.
    virtual int receive(char* buffer, int count, int timeoutMsec) = 0;
    // Delivers at most count bytes up to and including the first CR or LF, waiting up to
    // timeoutMsec whenever no further byte is waiting. Returns the number n delivered:
    // - the last byte is CR or LF: one whole line (or its rest) was delivered;
    // - n == count without a line end: the buffer was full; the line goes on;
    // - 0 < n < count without a line end: no further byte came within the time-out (or the
    //   link closed or failed); the line may go on later;
    // - 0 or a negative number: nothing was delivered.
    // The base calls receive once per byte; a connection with a buffer scans the buffer.
    virtual int receiveLine(char* buffer, int count, int timeoutMsec);
    // The bytes a receive would deliver without waiting, as far as this connection knows
    // (TCP counts only what it has already read from the socket).
    virtual int size() = 0;
    // Serial: drops what the port's queues hold, both ways. TCP: nothing to do.
    virtual void flush() = 0;
    // Drops the received bytes not yet delivered (serial: and what the port's queues hold,
    // both ways). Bytes still on their way may arrive afterwards (TCP drops nothing the
    // socket holds): a caller resynchronising the stream reads on until it is quiet.
    virtual void clear() = 0;
    // Puts ch in front of the received bytes: the next receive or receiveLine delivers it
    // first. A closed serial port drops it.
    virtual void ungetc(char ch) = 0;
    virtual bool isNetworkDevice() const = 0;
    // The port name or host of the last successful connect.
    virtual QString name() const = 0;

    // Log files go beside programPath, named prefix + "_" + local time + ".log".
    bool startTrafficLog(const QString& programPath, const QString& sendPrefix, const QString& receivePrefix);
    void stopTrafficLog();
    bool isTrafficLogging() const;

    // Once *flag is set, waits (opening, connecting, reading, writing) leave the scanner
    // graceMsec more in all and then end at once, as if they had timed out.
    void setStopRequest(const std::atomic<bool>* flag, int graceMsec) { m_stop.watch(flag, graceMsec); }

protected:
    StopRequest& stopRequest() { return m_stop; }

    // Concrete classes report the bytes they actually sent and delivered.
    void logSent(const char* data, int count);
    void logReceived(const char* data, int count);

private:
    class TrafficLog;
    std::unique_ptr<TrafficLog> m_log;
    StopRequest m_stop;
};

} // namespace zsd
