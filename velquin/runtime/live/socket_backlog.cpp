/*
 * Asks the system with FIONREAD for unread bytes, giving 0 on failure or a negative descriptor.
 */
#include "runtime/live/socket_backlog.h"

#include <sys/ioctl.h>

qint64 unreadSocketBytes(qintptr descriptor)
{
    int count = 0;
    if (descriptor < 0 || ::ioctl(int(descriptor), FIONREAD, &count) != 0)
        return 0;
    return count;
}
