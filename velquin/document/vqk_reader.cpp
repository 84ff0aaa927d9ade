#include "vqk_reader.h"

#include "document/log_category.h"

#include <QIODevice>

#include <array>
#include <cstring>

namespace {
constexpr char kMarker[] = "VQK";
constexpr int kSearchChunk = 4096;
} // namespace

VqkReader::VqkReader(QIODevice* device) : device_(device)
{
    if (device_ != nullptr && device_->isReadable() && !device_->isSequential())
        length_ = device_->size();
}

bool VqkReader::readAt(qint64 offset, char* target, qint64 size)
{
    if (offset < 0 || size < 0 || offset + size > length_)
        return false;
    if (!device_->seek(offset))
        return false;
    return device_->read(target, size) == size;
}

qint64 VqkReader::findMarker(qint64 from)
{
    QByteArray chunk;
    chunk.resize(kSearchChunk);
    for (qint64 at = from; at + 3 <= length_; at += kSearchChunk - 2) {
        const qint64 n = qMin<qint64>(kSearchChunk, length_ - at);
        if (!readAt(at, chunk.data(), n))
            return length_;
        const int hit = QByteArray::fromRawData(chunk.constData(), static_cast<int>(n)).indexOf(kMarker);
        if (hit >= 0)
            return at + hit;
    }
    return length_;
}

VqkReader::Result VqkReader::next()
{
    Result result;
    result.offset = position_;
    if (position_ < 0 || position_ + 3 >= length_) {
        result.status = Status::End;
        return result;
    }

    const auto damaged = [this, &result](const char* why) {
        qCDebug(lcVqkReader, "damaged record at %lld: %s", static_cast<long long>(result.offset), why);
        position_ = findMarker(result.offset + 1);
        result.status = Status::Damaged;
        return result;
    };

    std::array<std::uint8_t, SonarDataRecord::kFirstPartSize> first{};
    if (!readAt(position_, reinterpret_cast<char*>(first.data()), first.size()))
        return damaged("truncated before the settings end");
    if (std::memcmp(first.data(), kMarker, 3) != 0)
        return damaged("no marker");

    SonarDataRecord& r = result.record;
    decodeFirstPart(first.data(), r);
    if (r.recordSize < kMinRecordSize || r.recordSize > kMaxRecordSize)
        return damaged("record size out of bounds");
    if (position_ + r.recordSize > length_)
        return damaged("record runs past the file end");

    std::array<std::uint8_t, SonarDataRecord::kSecondPartSize + SonarDataRecord::kHeaderSize> rest{};
    if (!readAt(position_ + SonarDataRecord::kFirstPartSize, reinterpret_cast<char*>(rest.data()),
                rest.size()))
        return damaged("read failed");
    decodeSecondPart(rest.data(), r);
    std::memcpy(r.header.data(), rest.data() + SonarDataRecord::kSecondPartSize, r.header.size());

    const int tail = r.recordSize - SonarDataRecord::kEchoOffset; // 0..379, fits the 640-byte line
    r.echoTail.resize(tail);
    if (tail > 0 && !readAt(position_ + SonarDataRecord::kEchoOffset, r.echoTail.data(), tail))
        return damaged("read failed");

    position_ += r.recordSize;
    result.status = Status::Record;
    return result;
}

qint64 VqkReader::seek(qint64 offset)
{
    qint64 at = qMax<qint64>(0, offset);
    char c = 0;
    while (at < length_) {
        if (!readAt(at, &c, 1))
            break;
        if (c != 'V') {
            ++at;
            continue;
        }
        char qk[2] = {};
        if (readAt(at + 1, qk, 2) && qk[0] == 'Q' && qk[1] == 'K') {
            position_ = at;
            return at;
        }
        at += 3;
    }
    position_ = length_;
    return length_;
}
