/*
 * Gives connections a line reader built on single-byte receive calls and an optional traffic log.
 * Logged bytes are appended to a send or receive buffer under its own mutex, and a background
 * thread moves them into two files, writing once a buffer reaches 1024 bytes and, after a stop
 * request, whatever remains. The logging flag gates appends, so it is set only after the files are
 * open and the thread runs, and it is cleared before the thread is stopped.
 */
#include "zsd/connection.h"

#include "zsd/log_category.h"
#include "zsd/thread.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zsd {

namespace {
constexpr int kWriteThreshold = 1024; // bytes gathered before a write while logging runs
constexpr int kIdleSleepMsec = 5;

} // namespace

// Uses the first free name among prefix_stamp.log, prefix_0.log, prefix_1.log and so on; the
// counted names drop the time stamp.
QString trafficLogFileName(const QString& directory, const QString& prefix, const QDateTime& when)
{
    const QString stamp = when.toString("yyyy_MM_dd_HH_mm_ss_zzz");
    QString name = directory + "/" + prefix + "_" + stamp + ".log";
    for (int i = 0; QFileInfo::exists(name); ++i)
        name = directory + "/" + prefix + "_" + QString::number(i) + ".log";
    return name;
}

class Connection::TrafficLog {
public:
    TrafficLog() : thread(&TrafficLog::writer, this) {}

    static int writer(void* self)
    {
        static_cast<TrafficLog*>(self)->writeLoop();
        return 0;
    }

    void writeLoop()
    {
        while (sendFile.isOpen() && receiveFile.isOpen()) {
            const bool stopping = thread.stopRequested();
            const int sendSize = sizeOf(sendBuffer, sendMutex);
            const int receiveSize = sizeOf(receiveBuffer, receiveMutex);
            // On stop the loop keeps going until both buffers are empty, and the threshold of 1
            // writes any remainder.
            if (stopping && sendSize == 0 && receiveSize == 0)
                break;
            const int threshold = stopping ? 1 : kWriteThreshold;
            bool wrote = false;
            if (sendSize >= threshold)
                wrote |= drain(sendBuffer, sendMutex, sendFile);
            if (receiveSize >= threshold)
                wrote |= drain(receiveBuffer, receiveMutex, receiveFile);
            if (!wrote)
                std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMsec));
        }
    }

    static int sizeOf(const QByteArray& buffer, std::mutex& mutex)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buffer.size();
    }

    // Swaps the buffer out under the lock so the file write runs without it and appenders are not
    // held up; it always reports a write so the loop skips its sleep.
    static bool drain(QByteArray& buffer, std::mutex& mutex, QFile& file)
    {
        QByteArray copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy.swap(buffer);
        }
        if (file.write(copy) != copy.size())
            qCWarning(zsdLog, "traffic log write failed: %s", qPrintable(file.fileName()));
        file.flush();
        return true;
    }

    void append(QByteArray& buffer, std::mutex& mutex, const char* data, int count)
    {
        if (!logging.load() || count <= 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        buffer.append(data, count);
    }

    void emptyBuffers()
    {
        {
            std::lock_guard<std::mutex> lock(sendMutex);
            sendBuffer.clear();
        }
        std::lock_guard<std::mutex> lock(receiveMutex);
        receiveBuffer.clear();
    }

    QFile sendFile;
    QFile receiveFile;
    QByteArray sendBuffer;
    QByteArray receiveBuffer;
    std::mutex sendMutex;
    std::mutex receiveMutex;
    // Read by append before it locks; while false, logged bytes are dropped.
    std::atomic<bool> logging{false};
    Thread thread; // last: stops (and drains) before the files and buffers go
};

Connection::Connection() : m_log(std::make_unique<TrafficLog>()) {}

Connection::~Connection()
{
    stopTrafficLog();
}

void Connection::disconnect() {}

bool Connection::isConnected() const
{
    return false;
}

// Reads one byte per receive call and stops after a carriage return or line feed, which stays in
// the buffer; no terminator is added. With "AB" and a line feed arriving and count 10 it returns
// 3. A timeout or error after some bytes returns those bytes, otherwise receive's own 0 or
// negative result.
int Connection::receiveLine(char* buffer, int count, int timeoutMsec)
{
    int delivered = 0;
    while (delivered < count) {
        const int n = receive(buffer + delivered, 1, timeoutMsec);
        if (n <= 0)
            return delivered > 0 ? delivered : n;
        const char ch = buffer[delivered++];
        if (ch == '\r' || ch == '\n')
            break;
    }
    return delivered;
}

bool Connection::startTrafficLog(const QString& programPath, const QString& sendPrefix,
                                 const QString& receivePrefix)
{
    // Any running log is closed first; both files go in the program's own directory.
    stopTrafficLog();
    const QString directory = QFileInfo(programPath).absolutePath();
    m_log->sendFile.setFileName(trafficLogFileName(directory, sendPrefix, QDateTime::currentDateTime()));
    const bool sendOpen = m_log->sendFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_log->receiveFile.setFileName(
        trafficLogFileName(directory, receivePrefix, QDateTime::currentDateTime()));
    const bool receiveOpen = m_log->receiveFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!sendOpen || !receiveOpen) {
        qCWarning(zsdLog, "traffic log files could not be opened in %s", qPrintable(directory));
        return false;
    }
    m_log->emptyBuffers();
    if (!m_log->thread.isRunning())
        m_log->thread.start();
    m_log->logging.store(true);
    return true;
}

void Connection::stopTrafficLog()
{
    if (m_log->thread.isRunning()) {
        // Cleared before the stop so no new bytes arrive while the writer empties the buffers.
        m_log->logging.store(false);
        m_log->thread.stop();
    }
    m_log->logging.store(false);
    if (m_log->sendFile.isOpen())
        m_log->sendFile.close();
    if (m_log->receiveFile.isOpen())
        m_log->receiveFile.close();
    m_log->emptyBuffers();
}

bool Connection::isTrafficLogging() const
{
    return m_log->logging.load();
}

void Connection::logSent(const char* data, int count)
{
    m_log->append(m_log->sendBuffer, m_log->sendMutex, data, count);
}

void Connection::logReceived(const char* data, int count)
{
    m_log->append(m_log->receiveBuffer, m_log->receiveMutex, data, count);
}

} // namespace zsd
