#include "report/windowed_file.h"

#include <algorithm>
#include <cstring>

bool WindowedFile::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !file_->isOpen())
        return false;
    size_ = file_->size();
    window_.clear();
    windowStart_ = 0;
    return QIODevice::open(ReadOnly | Unbuffered);
}

qint64 WindowedFile::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        const qint64 at = pos() + done;
        if (at >= size_)
            break;
        if (at < windowStart_ || at >= windowStart_ + window_.size()) {
            if (!file_->seek(at))
                return done > 0 ? done : -1;
            window_ = file_->read(std::min(kWindow, size_ - at));
            windowStart_ = at;
            if (window_.isEmpty())
                return done > 0 ? done : -1;
        }
        const qint64 n = std::min(maxSize - done, windowStart_ + window_.size() - at);
        std::memcpy(data + done, window_.constData() + (at - windowStart_), std::size_t(n));
        done += n;
    }
    return done;
}
