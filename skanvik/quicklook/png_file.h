#pragma once

#include <QString>

class QImage;

// Writes picture as a PNG file at path (an existing, empty file is fine). The picture is encoded
// in memory first, so a full disk or a file size limit fails our own write, with the system's
// reason, and never inside the PNG encoder. false: *reason says why.
bool writePngFile(const QImage& picture, const QString& path, QString* reason);
