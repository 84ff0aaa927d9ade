#pragma once

#include "scanlog/zstd_input_device.h"

#include <QFile>
#include <QString>

#include <memory>

// A scan log opened for reading: plain, or compressed with zstd (told by its first bytes, so a
// renamed file still reads).
class QlfInput {
public:
    bool open(const QString& fileName); // false: errorString
    QIODevice* device();
    bool isCompressed() const { return m_zstd != nullptr; }
    // The compressed data ended inside its frame: the recording was cut off (power loss, kill,
    // full disk). Meaningful once the device is at its end.
    bool wasCut() const { return m_zstd && m_zstd->wasCut(); }
    // Read up to that cut: what the reader then misses is the cut, not damage.
    bool endedAtCut() const { return wasCut() && m_zstd->atEnd(); }
    QString errorString() const { return m_error; }

private:
    QFile m_file;
    std::unique_ptr<ZstdInputDevice> m_zstd;
    QString m_error;
};
