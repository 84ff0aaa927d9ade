#pragma once

#include "display/image_lock.h"
#include "display/sonar_image.h"

#include <mutex>
#include <type_traits>
#include <utility>

// The sonar image and the one lock that guards its pixels.
//
// Two threads use it: the data thread paints one live shot at a time; the user-interface
// thread paints playback shots, clears the image and copies it into each view frame. with()
// is the only way in: it holds the lock, and a no-prompt zone (see ImageLock), for exactly the
// call of f and returns f's result by value. Keep f short (a shot, a clear, one frame's copy):
// the live hand-over waits at most 20 ms for a shot that waits here. Keep no reference to the
// image past the call.
class GuardedSonarImage {
public:
    GuardedSonarImage() = default;
    GuardedSonarImage(const GuardedSonarImage&) = delete;
    GuardedSonarImage& operator=(const GuardedSonarImage&) = delete;

    template <typename F> std::decay_t<std::invoke_result_t<F&, SonarImage&>> with(F&& f)
    {
        const ImageLock lock(m_mutex);
        return f(m_image);
    }

    template <typename F> std::decay_t<std::invoke_result_t<F&, const SonarImage&>> with(F&& f) const
    {
        const ImageLock lock(m_mutex);
        return f(static_cast<const SonarImage&>(m_image));
    }

private:
    mutable std::mutex m_mutex;
    SonarImage m_image;
};
