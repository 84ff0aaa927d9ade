#pragma once

#include <mutex>

// Code that must not wait for the operator: under the image lock, inside a playback step, a
// link callback or a paint. A message box or file dialog there runs a nested event loop whose
// next paint locks the image again on the same thread. Zones nest and belong to one thread.
class NoPromptZone {
public:
    NoPromptZone();
    ~NoPromptZone();
    NoPromptZone(const NoPromptZone&) = delete;
    NoPromptZone& operator=(const NoPromptZone&) = delete;

    // True while the calling thread is inside a zone.
    static bool active();
};

// Held while the sonar image is painted, read or cleared; nothing may prompt under it.
class ImageLock {
public:
    explicit ImageLock(std::mutex& mutex) : m_lock(mutex) {}

private:
    std::lock_guard<std::mutex> m_lock;
    NoPromptZone m_zone;
};
