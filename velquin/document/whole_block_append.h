#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Appends block at the end of file, which must be open Unbuffered so the system's answer comes
// per block. True when every byte was written. On a failed or short write (full disk, file size
// limit) the file is cut back to wholeSize bytes, so it still ends at a whole record or line,
// and *reason gets the system's text ("No space left on device", "File too large").
bool appendWholeBlock(QFileDevice& file, const QByteArray& block, qint64 wholeSize, QString* reason);
