#pragma once

#include "zsd/sensor_data_array.h"
#include "zsd/sensor_records.h"
#include "zsd/trcp_codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace zsd {

class Connection;

enum class LaserState : int { Unknown = 0, On = 1, Off = 2 };

// The TRCP exchanges with the scanner over whatever Connection it is given (not owned).
// Every operation blocks on the caller's thread; failures leave a text for what().
class TrcpHandler {
public:
    TrcpHandler();
    ~TrcpHandler();
    TrcpHandler(const TrcpHandler&) = delete;
    TrcpHandler& operator=(const TrcpHandler&) = delete;

    void setConnection(Connection* connection);
    Connection* connection() const;
    QString what() const;

    // baudrate: the bit rate, or the TCP port for a network connection. While the QT echo is
    // scan data of a stream still running, QT is asked again a bounded number of times.
    bool connect(const QString& device, long baudrate);
    bool setLaser(bool on, bool force);
    bool setTimeAdjust(bool on);
    bool readSensorTime(int& time);
    bool loadParameter(SensorParameter& parameter);
    bool loadVersionInfo(VersionInfo& info);
    bool loadInternalInfo(InternalInfo& info);
    // A line feed is appended when missing; status 0 and a TRCP1 reply are accepted.
    bool sendCommand(const QByteArray& command, QStringList* lines = nullptr, bool recordEcho = false);
    QStringList probeCommands();
    QStringList probeModes();
    // Sends a range command without reading. Returns what Connection::send returns (length
    // when every byte went out; less, 0 or negative is a failure), 0 without a connection.
    // The continuous-mode flags follow the command even when sending fails.
    int sendRangeCommand(const char* text, int length);
    bool isContinuous() const;
    // Reads one range reply into the arrays; returns its kind, or NoReply. info.status is the
    // reply's status, or -1 when no reply came (what(): "no response.") or its echo was not
    // a range command's (what(): "Not range command" or "Echo back error."; the reply is
    // skipped). Without a connection info is left as given. A damaged data line ends the
    // reply early with what() "Checksum error" and the arrays emptied; otherwise what()
    // stays "no response.", on success too.
    int receiveRangeData(SensorDataArray& distances, SensorDataArray& intensities, ReplyInfo& info,
                         int& timestamp);

    LaserState laserState() const;
    bool mdContinuous() const;
    bool ndContinuous() const;
    bool stopped() const;

private:
    class Private;
    std::unique_ptr<Private> m_d;
};

} // namespace zsd
