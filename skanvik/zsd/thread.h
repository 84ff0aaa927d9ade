#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace zsd {

using WorkerFunction = int (*)(void* userData);

// Runs a worker function once and keeps its result.
class ThreadWrapper : public QThread {
    Q_OBJECT
public:
    ThreadWrapper(WorkerFunction function, void* userData, QObject* parent = nullptr);
    int result() const { return m_result.load(); }

protected:
    void run() override;

private:
    WorkerFunction m_function;
    void* m_userData;
    std::atomic<int> m_result{-1};
};

// A worker thread with a stop flag the worker polls.
class Thread : public QObject {
    Q_OBJECT
public:
    Thread(WorkerFunction function, void* userData, QObject* parent = nullptr);
    ~Thread() override;

    void start();
    // Sets the stop flag and waits for the worker to end.
    void stop();
    bool isRunning() const;
    bool stopRequested() const { return m_stopFlag.load(); }
    int result() const;

signals:
    void finished();

private:
    std::atomic<bool> m_stopFlag{false};
    std::unique_ptr<ThreadWrapper> m_wrapper;
};

} // namespace zsd
