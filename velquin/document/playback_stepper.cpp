/*
 * Reads one record per step and passes it through the sink's checks, then paints it. Any outcome
 * that leaves the reader at the end rewinds the reader, clears the line and signals endOfFile.
 */
#include "playback_stepper.h"

#include <algorithm>
#include <cstring>

PlaybackStepper::Step PlaybackStepper::step(PlaybackSink& sink)
{
    Step result;
    const VqkReader::Result read = m_reader.next();
    result.offset = read.offset;
    switch (read.status) {
    case VqkReader::Status::Record: {
        const SonarDataRecord& record = read.record;
        // The header is checked before restoreRecord, so a rejected record changes no setting.
        if (!sink.acceptsHeader(record)) {
            // Perhaps a marker in stray bytes whose size swallowed the record behind it.
            m_reader.resyncAfter(read.offset);
            result.outcome = Outcome::Rejected;
            break;
        }
        sink.restoreRecord(record);
        if (sink.decodeHeader(record)) {
            // At most the line's size is copied, and bytes past the tail keep their old values.
            const int n = std::min<int>(record.echoTail.size(), static_cast<int>(m_echoLine.size()));
            std::memcpy(m_echoLine.data(), record.echoTail.constData(), static_cast<std::size_t>(n));
            sink.paintShot(record, m_echoLine);
            result.outcome = Outcome::Painted;
        } else {
            result.outcome = Outcome::Rejected;
        }
        break;
    }
    case VqkReader::Status::Damaged: result.outcome = Outcome::Damaged; break;
    case VqkReader::Status::End: result.outcome = Outcome::Empty; break;
    }
    if (m_reader.atEnd()) {
        m_reader.rewind();
        m_echoLine.fill(0);
        sink.endOfFile();
        result.wrapped = true;
    }
    return result;
}

int PlaybackStepper::percent() const
{
    // An empty or unknown length reads as 0 %, and clamping keeps the result within 0..100.
    if (m_reader.length() <= 0)
        return 0;
    return static_cast<int>(std::clamp<qint64>(m_reader.position() * 100 / m_reader.length(), 0, 100));
}
