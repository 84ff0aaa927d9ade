#pragma once

#include <QByteArray>
#include <QString>

// The recorder's status file: always a regular file of its own, replaced as a whole, so a
// reader never sees half a status and a name that is a link is replaced, not written through.

// Why the name cannot be a status file (it is a folder, a device, a FIFO or a socket), or
// empty when it can.
QString statusFileRefusal(const QString& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`. Returns
// empty, or the reason it failed (the old status file then stays as it was).
QString writeStatusFile(const QString& path, const QByteArray& bytes);
