#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

// Free space of a folder as an unprivileged writer sees it.
struct FreeSpace {
    bool known = false; // false: the folder could not be asked (error says why)
    qint64 bytes = 0;
    QString error;
};
FreeSpace freeSpaceOf(const QString& folder);

// Stops a recording before the disk is full: the output folder must keep a reserve free.
class DiskGuard {
public:
    using Probe = std::function<FreeSpace(const QString& folder)>;
    static constexpr qint64 kCheckIntervalMs = 1000;

    explicit DiskGuard(qint64 reserveBytes, Probe probe = freeSpaceOf);

    void setFolder(const QString& folder);
    // Asks now. false: less than the reserve is free; problem() tells the user what and where.
    // A folder that cannot be asked does not stop a recording.
    bool check();
    // Asks when it is due: a second after the last check, or once a quarter of the reserve
    // has been written since, so a fast writer cannot eat through the reserve in between.
    bool checkWhenDue(qint64 bytesWritten);
    QString problem() const { return m_problem; }
    // Replaces problem() when the caller knows better why the reserve cannot be had.
    void explain(const QString& problem) { m_problem = problem; }
    // Free bytes at the last check that could ask; -1 before.
    qint64 freeBytes() const { return m_free; }
    qint64 reserve() const { return m_reserve; }

private:
    qint64 m_reserve;
    Probe m_probe;
    QString m_folder;
    QString m_problem;
    QElapsedTimer m_lastCheck;
    qint64 m_writtenSinceCheck = 0;
    qint64 m_free = -1;
};
