/*
 * Speaks the service manager's sd_notify protocol only when NOTIFY_SOCKET is set, and reads the
 * watchdog period once, at construction.
 */
#include "service_notifier.h"

#include "log_category.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

ServiceNotifier::ServiceNotifier()
{
    m_enabled = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    uint64_t usec = 0;
    if (m_enabled && sd_watchdog_enabled(0, &usec) > 0)
        m_watchdogMs = static_cast<qint64>(usec / 1000);
}

bool ServiceNotifier::send(const QByteArray& assignments) const
{
    if (!m_enabled)
        return false;
    const int result = sd_notify(0, assignments.constData());
    if (result <= 0)
        qCDebug(consoleLog) << "notify failed:" << result << assignments;
    return result > 0;
}
