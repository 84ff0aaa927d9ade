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
constexpr int WriteThreshold = 1024; // bytes gathered before a write while logging runs
constexpr int IdleSleepMsec = 5;

} // namespace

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
            if (stopping && sendSize == 0 && receiveSize == 0)
                break;
            const int threshold = stopping ? 1 : WriteThreshold;
            bool wrote = false;
            if (sendSize >= threshold)
                wrote |= drain(sendBuffer, sendMutex, sendFile);
            if (receiveSize >= threshold)
                wrote |= drain(receiveBuffer, receiveMutex, receiveFile);
            if (!wrote)
                std::this_thread::sleep_for(std::chrono::milliseconds(IdleSleepMsec));
        }
    }

    static int sizeOf(const QByteArray& buffer, std::mutex& mutex)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buffer.size();
    }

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
    std::atomic<bool> logging{false};
    Thread thread; // last: stops (and drains) before the files and buffers go
};

Connection::Connection() : log_(std::make_unique<TrafficLog>()) {}

Connection::~Connection()
{
    stopTrafficLog();
}

void Connection::disconnect() {}

bool Connection::isConnected() const
{
    return false;
}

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
    stopTrafficLog();
    const QString directory = QFileInfo(programPath).absolutePath();
    log_->sendFile.setFileName(trafficLogFileName(directory, sendPrefix, QDateTime::currentDateTime()));
    const bool sendOpen = log_->sendFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    log_->receiveFile.setFileName(trafficLogFileName(directory, receivePrefix, QDateTime::currentDateTime()));
    const bool receiveOpen = log_->receiveFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!sendOpen || !receiveOpen) {
        qCWarning(zsdLog, "traffic log files could not be opened in %s", qPrintable(directory));
        return false;
    }
    log_->emptyBuffers();
    if (!log_->thread.isRunning())
        log_->thread.start();
    log_->logging.store(true);
    return true;
}

void Connection::stopTrafficLog()
{
    if (log_->thread.isRunning()) {
        log_->logging.store(false);
        log_->thread.stop();
    }
    log_->logging.store(false);
    if (log_->sendFile.isOpen())
        log_->sendFile.close();
    if (log_->receiveFile.isOpen())
        log_->receiveFile.close();
    log_->emptyBuffers();
}

bool Connection::isTrafficLogging() const
{
    return log_->logging.load();
}

void Connection::logSent(const char* data, int count)
{
    log_->append(log_->sendBuffer, log_->sendMutex, data, count);
}

void Connection::logReceived(const char* data, int count)
{
    log_->append(log_->receiveBuffer, log_->receiveMutex, data, count);
}

} // namespace zsd
