/*
 * Serves reads from a cached window of up to 1 MiB of the underlying file, refilling it with one
 * seek and read whenever the read position falls outside it.
 */
#include "report/windowed_file.h"

#include <algorithm>
#include <cstring>

bool WindowedFile::open(OpenMode mode)
{
    // Only read modes over an already open file are accepted. The size is taken once here, so
    // later growth is not seen.
    if ((mode & WriteOnly) || !m_file->isOpen())
        return false;
    m_size = m_file->size();
    m_window.clear();
    m_windowStart = 0;
    return QIODevice::open(ReadOnly | Unbuffered);
}

qint64 WindowedFile::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        const qint64 at = pos() + done;
        if (at >= m_size)
            break;
        if (at < m_windowStart || at >= m_windowStart + m_window.size()) {
            if (!m_file->seek(at))
                return done > 0 ? done : -1;
            m_window = m_file->read(std::min(kWindow, m_size - at));
            m_windowStart = at;
            if (m_window.isEmpty())
                return done > 0 ? done : -1;
        }
        // The copy takes what the window covers. A request running past its end refills the window
        // at the next position.
        const qint64 n = std::min(maxSize - done, m_windowStart + m_window.size() - at);
        std::memcpy(data + done, m_window.constData() + (at - m_windowStart), std::size_t(n));
        done += n;
    }
    return done;
}
