#include "capture_failures.h"

CaptureFailures::CaptureFailures(int limit, Rule rule) : limit_(limit), rule_(rule) {}

bool CaptureFailures::add(bool failed)
{
    if (rule_ == Rule::PerFile) {
        count_ += failed ? 1 : 0;
        return count_ >= limit_;
    }
    count_ += (failed ? 1 : 0) - (recent_[next_] ? 1 : 0);
    recent_[next_] = failed;
    next_ = (next_ + 1) % window;
    return count_ >= limit_;
}

void CaptureFailures::newPart()
{
    if (rule_ == Rule::PerFile)
        count_ = 0;
}

void CaptureFailures::reset()
{
    recent_.reset();
    next_ = 0;
    count_ = 0;
}
