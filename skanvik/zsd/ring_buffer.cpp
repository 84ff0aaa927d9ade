/*
 * Keeps received bytes in one vector with a read index, m_front. put appends at the back, take and
 * takeLine copy from m_front and advance it, and pushFront steps it back or inserts at the start.
 * Each member locks m_mutex for its whole work. Whenever a reader takes the last byte, the vector
 * is emptied and the index reset to 0.
 */
#include "zsd/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace zsd {

void RingBuffer::put(const char* data, int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Moving the unread rest to the start now and then keeps the block from growing with
    // everything ever received; at most as much is moved as was taken before.
    if (m_front > 0 && m_front >= m_bytes.size() - m_front) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_front));
        m_front = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + count);
}

int RingBuffer::take(char* out, int maxCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t held = m_bytes.size() - m_front;
    // A maxCount of 0 or less takes nothing and returns 0.
    const std::size_t n = maxCount > 0 ? std::min(held, static_cast<std::size_t>(maxCount)) : 0;
    if (n > 0)
        std::memcpy(out, m_bytes.data() + m_front, n);
    m_front += n;
    if (m_front == m_bytes.size()) {
        m_bytes.clear();
        m_front = 0;
    }
    return static_cast<int>(n);
}

QByteArray RingBuffer::take(int maxCount)
{
    // count() and the take below lock separately; the resize trims the array to what take actually
    // copied.
    QByteArray out(std::max(0, std::min(maxCount, count())), '\0');
    out.resize(take(out.data(), out.size()));
    return out;
}

int RingBuffer::takeLine(char* out, int maxCount, bool& lineEnded)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    lineEnded = false;
    const std::size_t held = m_bytes.size() - m_front;
    std::size_t n = maxCount > 0 ? std::min(held, static_cast<std::size_t>(maxCount)) : 0;
    if (n == 0)
        return 0;
    const char* begin = m_bytes.data() + m_front;
    // Replies end their lines with LF; CR is looked for only before the first LF.
    const void* lf = std::memchr(begin, '\n', n);
    // Example: held bytes "ab\rc\n" with n 5 put LF at 4 and find CR at 2 before it, so the 3
    // bytes "ab\r" are taken and lineEnded is set. A CR after the first LF is left for a later
    // call.
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : n;
    const void* cr = std::memchr(begin, '\r', beforeLf);
    const char* end = static_cast<const char*>(cr ? cr : lf);
    if (end) {
        lineEnded = true;
        n = static_cast<std::size_t>(end - begin) + 1;
    }
    std::memcpy(out, begin, n);
    m_front += n;
    if (m_front == m_bytes.size()) {
        m_bytes.clear();
        m_front = 0;
    }
    return static_cast<int>(n);
}

void RingBuffer::pushFront(char byte)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reusing the slot just before m_front avoids moving the whole block; only when nothing has
    // been taken is the byte inserted at the start.
    if (m_front > 0)
        m_bytes[--m_front] = byte;
    else
        m_bytes.insert(m_bytes.begin(), byte);
}

void RingBuffer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.clear();
    m_front = 0;
}

int RingBuffer::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_bytes.size() - m_front);
}

} // namespace zsd
