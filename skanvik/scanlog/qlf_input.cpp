/*
 * Opens a scan log and, when its first bytes match kZstdMagic, wraps the file in a ZstdInputDevice
 * so device() yields the decompressed text.
 */
#include "scanlog/qlf_input.h"

namespace {
const char kZstdMagic[] = "\x28\xB5\x2F\xFD";
} // namespace

bool QlfInput::open(const QString& fileName)
{
    m_zstd.reset();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    // A compressed log cut within its first bytes still counts as compressed (and cut).
    const QByteArray start = m_file.peek(4);
    // peek leaves the bytes unread, and an empty file falls back to the .zst suffix.
    const bool compressed = start.isEmpty() ? fileName.endsWith(QLatin1String(".zst"), Qt::CaseInsensitive)
                                            : QByteArray(kZstdMagic, 4).startsWith(start);
    if (compressed) {
        m_zstd = std::make_unique<ZstdInputDevice>(&m_file);
        m_zstd->open(QIODevice::ReadOnly);
    }
    return true;
}

QIODevice* QlfInput::device()
{
    return m_zstd ? static_cast<QIODevice*>(m_zstd.get()) : &m_file;
}
