#pragma once

#include <QByteArray>
#include <QString>

// Writes a compound document (OLE2) holding one stream. The file appears under its name only
// when complete, so a failed save never leaves half a file behind.
bool writeCompoundFile(const QByteArray& utf8FileName, const char* streamName, const QByteArray& stream,
                       QString* error);
