#pragma once

#include <QProcess>
#include <QStringList>

// The sonar-head-sim program on 127.0.0.1 with an ephemeral port, stopped by process id.
class HeadSimulator {
public:
    ~HeadSimulator();
    // False when the program cannot be started or does not report its port in time.
    bool start(const QStringList& extraArguments = {});
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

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
