#pragma once

#include <QByteArray>

#include <deque>
#include <mutex>

namespace zsd {

// Received bytes waiting for a reader, so a reader can take single bytes and push one back.
class RingBuffer {
public:
    void put(const char* data, int count);
    // Removes up to maxCount bytes from the front into out; returns how many.
    int take(char* out, int maxCount);
    QByteArray take(int maxCount);
    void pushFront(char byte);
    void clear();
    int count() const;

private:
    mutable std::mutex mutex_;
    std::deque<char> bytes_;
};

} // namespace zsd
