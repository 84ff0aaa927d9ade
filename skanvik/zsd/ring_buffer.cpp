#include "zsd/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace zsd {

void RingBuffer::put(const char* data, int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving the unread rest to the start now and then keeps the block from growing with
    // everything ever received; at most as much is moved as was taken before.
    if (front_ > 0 && front_ >= bytes_.size() - front_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + count);
}

int RingBuffer::take(char* out, int maxCount)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t held = bytes_.size() - front_;
    const std::size_t n = maxCount > 0 ? std::min(held, static_cast<std::size_t>(maxCount)) : 0;
    if (n > 0)
        std::memcpy(out, bytes_.data() + front_, n);
    front_ += n;
    if (front_ == bytes_.size()) {
        bytes_.clear();
        front_ = 0;
    }
    return static_cast<int>(n);
}

QByteArray RingBuffer::take(int maxCount)
{
    QByteArray out(std::max(0, std::min(maxCount, count())), '\0');
    out.resize(take(out.data(), out.size()));
    return out;
}

int RingBuffer::takeLine(char* out, int maxCount, bool& lineEnded)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lineEnded = false;
    const std::size_t held = bytes_.size() - front_;
    std::size_t n = maxCount > 0 ? std::min(held, static_cast<std::size_t>(maxCount)) : 0;
    if (n == 0)
        return 0;
    const char* begin = bytes_.data() + front_;
    // Replies end their lines with LF; CR is looked for only before the first LF.
    const void* lf = std::memchr(begin, '\n', n);
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : n;
    const void* cr = std::memchr(begin, '\r', beforeLf);
    const char* end = static_cast<const char*>(cr ? cr : lf);
    if (end) {
        lineEnded = true;
        n = static_cast<std::size_t>(end - begin) + 1;
    }
    std::memcpy(out, begin, n);
    front_ += n;
    if (front_ == bytes_.size()) {
        bytes_.clear();
        front_ = 0;
    }
    return static_cast<int>(n);
}

void RingBuffer::pushFront(char byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (front_ > 0)
        bytes_[--front_] = byte;
    else
        bytes_.insert(bytes_.begin(), byte);
}

void RingBuffer::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.clear();
    front_ = 0;
}

int RingBuffer::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(bytes_.size() - front_);
}

} // namespace zsd
