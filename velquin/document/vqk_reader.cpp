/*
 * Reads records from a seekable device by position. next() checks the "VQK" marker and the size
 * field in the first part, reads the second part, header and echo tail, then moves the position to
 * the record's end. Any failed check marks the bytes as damaged and moves the position to the next
 * marker. readAt confines every read to the length taken at construction, and findMarker scans in
 * overlapping chunks. seek uses its own byte-by-byte skip rule, so it can land on a different
 * marker than findMarker.
 */
#include "vqk_reader.h"

#include "document/log_category.h"

#include <QIODevice>

#include <array>
#include <cstring>

namespace {
constexpr char kMarker[] = "VQK";
constexpr int kSearchChunk = 4096;
} // namespace

VqkReader::VqkReader(QIODevice* device) : m_device(device)
{
    // For a sequential or unreadable device the length stays 0, so every read fails and next()
    // returns End.
    if (m_device != nullptr && m_device->isReadable() && !m_device->isSequential())
        m_length = m_device->size();
}

bool VqkReader::readAt(qint64 offset, char* target, qint64 size)
{
    if (offset < 0 || size < 0 || offset + size > m_length)
        return false;
    if (!m_device->seek(offset))
        return false;
    return m_device->read(target, size) == size;
}

qint64 VqkReader::findMarker(qint64 from)
{
    QByteArray chunk;
    chunk.resize(kSearchChunk);
    // Each step is 2 bytes shorter than the chunk, so a marker that straddles a chunk boundary is
    // still found. For example, a marker at 4094..4096 lies inside the chunk that starts at 4094.
    for (qint64 at = from; at + 3 <= m_length; at += kSearchChunk - 2) {
        const qint64 n = qMin<qint64>(kSearchChunk, m_length - at);
        if (!readAt(at, chunk.data(), n))
            return m_length;
        const int hit = QByteArray::fromRawData(chunk.constData(), static_cast<int>(n)).indexOf(kMarker);
        if (hit >= 0)
            return at + hit;
    }
    return m_length;
}

VqkReader::Result VqkReader::next()
{
    Result result;
    result.offset = m_position;
    // The check is position + 3 at or past the length, so a file of 2 bytes gives End without
    // reading anything.
    if (m_position < 0 || m_position + 3 >= m_length) {
        result.status = Status::End;
        return result;
    }

    const auto damaged = [this, &result](const char* why) {
        qCDebug(lcVqkReader, "damaged record at %lld: %s", static_cast<long long>(result.offset), why);
        // The search starts one byte past the damaged offset, so the marker just rejected is not
        // found again and the reader always moves forward.
        m_position = findMarker(result.offset + 1);
        result.status = Status::Damaged;
        return result;
    };

    std::array<std::uint8_t, SonarDataRecord::kFirstPartSize> first{};
    if (!readAt(m_position, reinterpret_cast<char*>(first.data()), first.size()))
        return damaged("truncated before the settings end");
    if (std::memcmp(first.data(), kMarker, 3) != 0)
        return damaged("no marker");

    SonarDataRecord& r = result.record;
    decodeFirstPart(first.data(), r);
    // The bounds 260..639 keep the tail between 0 and 379 bytes, so it always fits the 640-byte
    // echo line.
    if (r.recordSize < kMinRecordSize || r.recordSize > kMaxRecordSize)
        return damaged("record size out of bounds");
    if (m_position + r.recordSize > m_length)
        return damaged("record runs past the file end");

    std::array<std::uint8_t, SonarDataRecord::kSecondPartSize + SonarDataRecord::kHeaderSize> rest{};
    if (!readAt(m_position + SonarDataRecord::kFirstPartSize, reinterpret_cast<char*>(rest.data()),
                rest.size()))
        return damaged("read failed");
    decodeSecondPart(rest.data(), r);
    std::memcpy(r.header.data(), rest.data() + SonarDataRecord::kSecondPartSize, r.header.size());

    // A record of size 512 gives a tail of 252 bytes.
    const int tail = r.recordSize - SonarDataRecord::kEchoOffset; // 0..379, fits the 640-byte line
    r.echoTail.resize(tail);
    if (tail > 0 && !readAt(m_position + SonarDataRecord::kEchoOffset, r.echoTail.data(), tail))
        return damaged("read failed");

    m_position += r.recordSize;
    result.status = Status::Record;
    return result;
}

qint64 VqkReader::seek(qint64 offset)
{
    qint64 at = qMax<qint64>(0, offset);
    char c = 0;
    while (at < m_length) {
        if (!readAt(at, &c, 1))
            break;
        // Any byte other than 'V' advances the search by one.
        if (c != 'V') {
            ++at;
            continue;
        }
        char qk[2] = {};
        if (readAt(at + 1, qk, 2) && qk[0] == 'Q' && qk[1] == 'K') {
            m_position = at;
            return at;
        }
        // A "V" that is not followed by "QK" skips all three bytes, so a marker that starts inside
        // them is passed over.
        at += 3;
    }
    m_position = m_length;
    return m_length;
}
