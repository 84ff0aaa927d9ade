#pragma once

#include <QByteArray>

// The service manager's notify protocol (sd_notify): on only when the manager named a socket
// in NOTIFY_SOCKET, silent otherwise.
class ServiceNotifier {
public:
    ServiceNotifier();

    bool enabled() const { return m_enabled; }
    // The manager's watchdog period for this process; 0 when it keeps no watchdog.
    qint64 watchdogMs() const { return m_watchdogMs; }
    // Sends newline-separated assignments ("READY=1\nSTATUS=..."). false: not sent; the
    // manager simply does not hear it, which is no reason to stop recording.
    bool send(const QByteArray& assignments) const;

private:
    bool m_enabled = false;
    qint64 m_watchdogMs = 0;
};
