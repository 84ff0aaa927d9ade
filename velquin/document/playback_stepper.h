#pragma once

// One playback step over a sonar data file: read the next record, let the caller restore its
// settings and decode its header, and on acceptance hand over the echo line for painting.
// At the end of the file the position wraps to the start, so playback repeats endlessly.
// Timers, painting and the document live with the caller behind PlaybackSink.

#include "sonar_data_record.h"
#include "vqk_reader.h"

#include <array>
#include <cstdint>

class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    // Whether the record's return header is one header decoding accepts. Asked before anything
    // of the record is restored: a false "VQK" inside stray bytes must not change a setting.
    virtual bool acceptsHeader(const SonarDataRecord& record) const = 0;
    // Settings, time stamp texts, orientation and the last-record header of a record just read.
    virtual void restoreRecord(const SonarDataRecord& record) = 0;
    // Header decoding; false rejects the record (it is then skipped without painting).
    virtual bool decodeHeader(const SonarDataRecord& record) = 0;
    // An accepted record: shift the history with echoLine, paint, count, copy when recording.
    virtual void paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine) = 0;
    // The end of the file was reached: clear image and history, reset the shot counter,
    // finish a running conversion.
    virtual void endOfFile() = 0;
};

class PlaybackStepper {
public:
    enum class Outcome { Painted, Rejected, Damaged, Empty };

    struct Step {
        Outcome outcome = Outcome::Empty;
        bool wrapped = false; // the end of the file was met after this step
        qint64 offset = 0;    // where the record read in this step began
    };

    explicit PlaybackStepper(QIODevice* device) : m_reader(device) {}

    Step step(PlaybackSink& sink);

    // The position-slider seek: lands on the next marker at or after offset.
    qint64 seek(qint64 offset) { return m_reader.seek(offset); }
    qint64 position() const { return m_reader.position(); }
    qint64 length() const { return m_reader.length(); }
    // Position bar value, 0..100.
    int percent() const;

    const std::array<std::uint8_t, SonarDataRecord::kEchoLineSize>& echoLine() const { return m_echoLine; }
    void clearEchoLine() { m_echoLine.fill(0); }

private:
    VqkReader m_reader;
    // Only the first record-size - 260 bytes are replaced each step; the rest keep what the
    // line held before, as the shot painter expects.
    std::array<std::uint8_t, SonarDataRecord::kEchoLineSize> m_echoLine{};
};
