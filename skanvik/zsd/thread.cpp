/*
 * Runs a plain worker function on a QThread and keeps its integer result. Thread owns the wrapper
 * and forwards its finished signal. Its stop flag only asks the worker to end: stop() and the
 * destructor set it, then wait for the run to return.
 */
#include "zsd/thread.h"

namespace zsd {

ThreadWrapper::ThreadWrapper(WorkerFunction function, void* userData, QObject* parent)
    : QThread(parent), m_function(function), m_userData(userData)
{
}

void ThreadWrapper::run()
{
    // With no function the run stores -1, the same value a wrapper that never ran reports.
    m_result.store(m_function ? m_function(m_userData) : -1);
}

Thread::Thread(WorkerFunction function, void* userData, QObject* parent)
    : QObject(parent), m_wrapper(std::make_unique<ThreadWrapper>(function, userData))
{
    QObject::connect(m_wrapper.get(), &QThread::finished, this, &Thread::finished, Qt::DirectConnection);
}

Thread::~Thread()
{
    m_stopFlag.store(true);
    m_wrapper->wait();
}

void Thread::start()
{
    m_stopFlag.store(false);
    m_wrapper->start(QThread::InheritPriority);
}

void Thread::stop()
{
    m_stopFlag.store(true);
    if (m_wrapper->isRunning())
        m_wrapper->wait();
}

bool Thread::isRunning() const
{
    return m_wrapper->isRunning();
}

int Thread::result() const
{
    return m_wrapper->result();
}

} // namespace zsd
