#include "zsd/thread.h"

namespace zsd {

ThreadWrapper::ThreadWrapper(WorkerFunction function, void* userData, QObject* parent)
    : QThread(parent), function_(function), userData_(userData)
{
}

void ThreadWrapper::run()
{
    result_.store(function_ ? function_(userData_) : -1);
}

Thread::Thread(WorkerFunction function, void* userData, QObject* parent)
    : QObject(parent), wrapper_(std::make_unique<ThreadWrapper>(function, userData))
{
    QObject::connect(wrapper_.get(), &QThread::finished, this, &Thread::finished, Qt::DirectConnection);
}

Thread::~Thread()
{
    stopFlag_.store(true);
    wrapper_->wait();
}

void Thread::start()
{
    stopFlag_.store(false);
    wrapper_->start(QThread::InheritPriority);
}

void Thread::stop()
{
    stopFlag_.store(true);
    if (wrapper_->isRunning())
        wrapper_->wait();
}

bool Thread::isRunning() const
{
    return wrapper_->isRunning();
}

int Thread::result() const
{
    return wrapper_->result();
}

} // namespace zsd
