#pragma once

// Reads sonar data file records one at a time from a seekable device. The record size field
// drives the read, but only within bounds: a record must start with "VQK", have a size of
// 260..639 bytes and end inside the file. Anything else is a damaged record, and reading
// goes on at the next "VQK" marker. Nothing read from the file ever sizes a copy unchecked.

#include "sonar_data_record.h"

#include <QtGlobal>

class QIODevice;

// The program's words for a file that holds no readable record at all (not a sonar data file,
// whatever its name), and for one too short or without a record to paint.
namespace vqk_texts {
constexpr const char* kWrongFileType = "ERROR: Application can not recognize this file type!";
constexpr const char* kNoData = "File has no data!!!";
} // namespace vqk_texts

class VqkReader {
public:
    enum class Status {
        Record,  // a complete record; position() is now at its end
        Damaged, // not a usable record; position() is at the next marker or the file end
        End,     // fewer than 3 bytes left, nothing read
    };

    struct Result {
        Status status = Status::End;
        qint64 offset = 0; // where the record (or the damaged bytes) began
        SonarDataRecord record;
    };

    static constexpr int kMinRecordSize = SonarDataRecord::kEchoOffset; // header ends here
    static constexpr int kMaxRecordSize = SonarDataRecord::kEchoLineSize - 1;

    // The device must be open for reading and seekable; its length is taken now.
    explicit VqkReader(QIODevice* device);

    Result next();

    qint64 position() const { return m_position; }
    qint64 length() const { return m_length; }
    // The playback end test: fewer than 3 bytes left after the position.
    bool atEnd() const { return m_position + 3 >= m_length; }
    void rewind() { m_position = 0; }
    // A record read at offset proved false: the next one is searched from the byte after its marker.
    void resyncAfter(qint64 offset) { m_position = findMarker(offset + 1); }

    // Marker search from a byte offset: reads a byte; a "V" followed by "QK" is the marker;
    // a "V" followed by anything else skips those three bytes, any other byte skips one.
    // Returns the marker's offset, or the file length when none is found.
    qint64 seek(qint64 offset);

private:
    bool readAt(qint64 offset, char* target, qint64 size);
    // Offset of the first "VQK" at or after from, or the file length.
    qint64 findMarker(qint64 from);

    QIODevice* m_device;
    qint64 m_length = 0;
    qint64 m_position = 0;
};
