#include "zsd/ring_buffer.h"

#include <algorithm>

namespace zsd {

void RingBuffer::put(const char* data, int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + count);
}

int RingBuffer::take(char* out, int maxCount)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int n = std::max(0, std::min<int>(maxCount, static_cast<int>(bytes_.size())));
    std::copy_n(bytes_.begin(), n, out);
    bytes_.erase(bytes_.begin(), bytes_.begin() + n);
    return n;
}

QByteArray RingBuffer::take(int maxCount)
{
    QByteArray out(std::max(0, std::min(maxCount, count())), '\0');
    out.resize(take(out.data(), out.size()));
    return out;
}

void RingBuffer::pushFront(char byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.push_front(byte);
}

void RingBuffer::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.clear();
}

int RingBuffer::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(bytes_.size());
}

} // namespace zsd
