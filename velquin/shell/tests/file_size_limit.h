#pragma once

// Lowers this process's file size limit (RLIMIT_FSIZE) for its lifetime, so writes past
// `bytes` fail the way a full disk does; SIGXFSZ must be ignored (the program does that).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    long long m_previous = -1;
    bool m_set = false;
};
