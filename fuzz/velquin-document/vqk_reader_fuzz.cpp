// Any bytes as a sonar data file: reading, seeking and stepping never crash or overrun, and
// every step makes progress or ends the file.

#include "document/playback_stepper.h"
#include "document/vqk_reader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts when a restored record's size lies outside the reader's bounds, or when its echo tail
// length differs from recordSize minus the echo offset. A header is accepted only when its first
// byte is 'Y', and paintShot reads the line's last element.
class CheckingSink : public PlaybackSink {
public:
    void restoreRecord(const SonarDataRecord& record) override
    {
        if (record.recordSize < VqkReader::kMinRecordSize || record.recordSize > VqkReader::kMaxRecordSize)
            std::abort();
        if (record.echoTail.size() != record.recordSize - SonarDataRecord::kEchoOffset)
            std::abort();
    }
    bool acceptsHeader(const SonarDataRecord& record) const override { return record.header[0] == 'Y'; }
    bool decodeHeader(const SonarDataRecord& record) override { return record.header[0] == 'Y'; }
    void paintShot(const SonarDataRecord&, const std::array<std::uint8_t, 640>& line) override
    {
        m_sum += line[639];
    }
    void endOfFile() override {}

private:
    unsigned m_sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;

    VqkReader reader(&buffer);
    qint64 last = -1;
    // Up to 64 records are read. Each must leave the position past its own offset and within the
    // length, and offsets must strictly increase, so a step that does not advance aborts.
    for (int i = 0; i < 64; ++i) {
        const VqkReader::Result r = reader.next();
        if (r.status == VqkReader::Status::End)
            break;
        if (reader.position() <= r.offset || reader.position() > reader.length() || r.offset <= last)
            std::abort();
        last = r.offset;
    }

    // The target is scaled from the first byte: 1000 bytes with data[0] = 128 give 128 * 1000 /
    // 256 = 500. The seek must land at or after the target and no further than the end.
    const qint64 seekTo = size > 0 ? data[0] * static_cast<qint64>(size) / 256 : 0;
    const qint64 found = reader.seek(seekTo);
    if (found < seekTo || found > reader.length())
        std::abort();

    // A separate stepper reads from the same buffer for 16 steps and passes each record to the
    // checking sink.
    PlaybackStepper stepper(&buffer);
    CheckingSink sink;
    for (int i = 0; i < 16; ++i)
        stepper.step(sink);
    return 0;
}
