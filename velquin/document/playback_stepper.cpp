#include "playback_stepper.h"

#include <algorithm>
#include <cstring>

PlaybackStepper::Step PlaybackStepper::step(PlaybackSink& sink)
{
    Step result;
    const VqkReader::Result read = reader_.next();
    result.offset = read.offset;
    switch (read.status) {
    case VqkReader::Status::Record: {
        const SonarDataRecord& record = read.record;
        sink.restoreRecord(record);
        if (sink.decodeHeader(record)) {
            const int n = std::min<int>(record.echoTail.size(), static_cast<int>(echoLine_.size()));
            std::memcpy(echoLine_.data(), record.echoTail.constData(), static_cast<std::size_t>(n));
            sink.paintShot(record, echoLine_);
            result.outcome = Outcome::Painted;
        } else {
            result.outcome = Outcome::Rejected;
        }
        break;
    }
    case VqkReader::Status::Damaged: result.outcome = Outcome::Damaged; break;
    case VqkReader::Status::End: result.outcome = Outcome::Empty; break;
    }
    if (reader_.atEnd()) {
        reader_.rewind();
        echoLine_.fill(0);
        sink.endOfFile();
        result.wrapped = true;
    }
    return result;
}

int PlaybackStepper::percent() const
{
    if (reader_.length() <= 0)
        return 0;
    return static_cast<int>(std::clamp<qint64>(reader_.position() * 100 / reader_.length(), 0, 100));
}
