#pragma once

#include <QtGlobal>

// Bytes the system has received on a socket that nobody has read yet (0 when unknown). Lets a
// time-out tell "nothing came" from "it came, but its notification has not run yet".
qint64 unreadSocketBytes(qintptr descriptor);
