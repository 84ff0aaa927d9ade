#pragma once

#include <QByteArray>

#include <mutex>
#include <vector>

namespace zsd {

// Received bytes waiting for a reader, so a reader can take single bytes and push one back.
// The bytes lie in one block, so a line is found and copied without touching each byte.
class RingBuffer {
public:
    void put(const char* data, int count);
    // Removes up to maxCount bytes from the front into out; returns how many.
    int take(char* out, int maxCount);
    QByteArray take(int maxCount);
    // As take, but stops after the first CR or LF, which is copied too; lineEnded tells
    // whether one was.
    int takeLine(char* out, int maxCount, bool& lineEnded);
    void pushFront(char byte);
    void clear();
    int count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<char> m_bytes;
    std::size_t m_front = 0; // bytes before it have been taken
};

// Delivers at most count bytes up to and including the first CR or LF: first what the ring
// holds, then what refill(timeoutMsec) adds. refill reads what the device has, waiting up to
// the time-out when it has nothing, and returns false when no byte came. Returns the number
// of bytes delivered; fewer than count without a line end means the time-out expired.
template <class Refill>
int takeLineRefilling(RingBuffer& ring, char* out, int count, int timeoutMsec, Refill refill)
{
    int delivered = 0;
    bool lineEnded = false;
    for (;;) {
        delivered += ring.takeLine(out + delivered, count - delivered, lineEnded);
        if (lineEnded || delivered >= count || !refill(timeoutMsec))
            return delivered;
    }
}

} // namespace zsd
