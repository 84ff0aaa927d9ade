#pragma once

#include <QString>

// A file for data too large to keep in memory, beside a given name. Its name is removed as soon
// as it is open, so nothing else sees it and it is gone on every way out, a crash included.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool open(const QString& besideName, QString* error);
    bool isOpen() const { return m_fd >= 0; }
    void close();
    // Appends the bytes; *offset tells where they start.
    bool append(const char* data, qint64 size, qint64* offset, QString* error);
    bool readAt(qint64 offset, char* data, qint64 size, QString* error) const;

private:
    int m_fd = -1;
    qint64 m_size = 0;
};
