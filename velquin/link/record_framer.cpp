#include "link/record_framer.h"

#include "link/return_record.h"

#include <cstring>

namespace {

bool isMarkerMiddle(std::uint8_t byte)
{
    return byte == 'A' || byte == 'B' || byte == 'C' || byte == 'D';
}

// True when the bytes are an accepted marker, or the beginning of one cut off by the end.
bool mayStartRecord(const std::uint8_t* data, std::size_t size)
{
    if (size >= 3)
        return return_record::isAcceptedMarker(data, size);
    return data[0] == 'Y' && (size < 2 || isMarkerMiddle(data[1]));
}

} // namespace

void RecordFramer::append(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0)
        return;
    compact();
    m_buffer.insert(m_buffer.end(), data, data + size);
}

std::optional<std::vector<std::uint8_t>> RecordFramer::next()
{
    for (;;) {
        skipToRecordStart();
        const std::size_t left = pendingBytes();
        if (left < 3)
            return std::nullopt;
        const std::uint8_t* start = m_buffer.data() + m_start;
        const std::size_t length = return_record::lengthForMarker(start, left);
        if (left < length) {
            // A false marker in stray bytes must not hold back a whole record behind it until
            // a whole false length has arrived (the head sends nothing more until answered).
            if (!wholeRecordBehindStart())
                return std::nullopt;
            ++m_start;
            ++m_dropped;
            continue;
        }
        if (start[length - 1] != m_endByte && endsAReply(length))
            noteOtherEndByte(start[length - 1]);
        if (start[length - 1] != m_endByte) {
            ++m_start;
            ++m_dropped;
            continue;
        }
        m_otherEndRun = 0;
        std::vector<std::uint8_t> record(start, start + length);
        m_start += length;
        return record;
    }
}

bool RecordFramer::wholeRecordBehindStart() const
{
    const std::uint8_t* data = m_buffer.data();
    const std::size_t end = m_buffer.size();
    const bool startCountFits = countFitsLength(data + m_start, end - m_start);
    for (std::size_t at = m_start + 1; at + 3 <= end; ++at) {
        const std::uint8_t* y = static_cast<const std::uint8_t*>(std::memchr(data + at, 'Y', end - at));
        if (!y)
            return false;
        at = std::size_t(y - data);
        if (!return_record::isAcceptedMarker(y, end - at))
            continue;
        const std::size_t length = return_record::lengthForMarker(y, end - at);
        if (end - at < length || y[length - 1] != m_endByte)
            continue;
        // The data-byte count only breaks a tie: a start whose count fits its length is kept
        // against a record behind it whose count does not.
        if (startCountFits && !countFitsLength(y, end - at))
            continue;
        return true;
    }
    return false;
}

bool RecordFramer::countFitsLength(const std::uint8_t* start, std::size_t size)
{
    return size >= return_record::kDataByteCountEnd &&
           return_record::dataByteCount(start) ==
               return_record::dataByteCountForLength(return_record::lengthForMarker(start, size));
}

bool RecordFramer::endsAReply(std::size_t length) const
{
    // A tear followed by the next reply runs on into that reply's bytes; a whole reply ends where
    // the head stopped sending, or where the next marker begins.
    const std::size_t end = m_start + length;
    return end == m_buffer.size() || mayStartRecord(m_buffer.data() + end, m_buffer.size() - end);
}

void RecordFramer::noteOtherEndByte(std::uint8_t byte)
{
    if (m_otherEndRun == 0 || byte != m_otherEndByte) {
        m_otherEndByte = byte;
        m_otherEndRun = 0;
    }
    if (++m_otherEndRun >= kAdoptAfter) {
        m_endByte = byte;
        m_otherEndRun = 0;
    }
}

void RecordFramer::discardPending()
{
    m_dropped += pendingBytes();
    m_buffer.clear();
    m_start = 0;
}

void RecordFramer::skipToRecordStart()
{
    const std::uint8_t* data = m_buffer.data();
    const std::size_t end = m_buffer.size();
    std::size_t at = m_start;
    while (at < end) {
        const std::uint8_t* y = static_cast<const std::uint8_t*>(std::memchr(data + at, 'Y', end - at));
        if (!y) {
            at = end;
            break;
        }
        at = std::size_t(y - data);
        if (mayStartRecord(y, end - at))
            break;
        ++at;
    }
    m_dropped += at - m_start;
    m_start = at;
}

void RecordFramer::compact()
{
    if (m_start == 0)
        return;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
    m_start = 0;
}
