/*
 * Forwards SIGTERM, SIGINT and SIGHUP to the event loop through a socket pair. onSignal writes the
 * signal number as one byte to the write end, and a QSocketNotifier on the read end calls
 * readSignal, which emits terminationRequested. The pipe is a file-scope global, so only one
 * bridge installs at a time; a later one finds the pipe open and keeps a null notifier.
 */
#include "shell/signal_bridge.h"

#include "shell/log_category.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The write end is the only state a signal handler may touch.
int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // errno is saved and restored because write may change it underneath the code the signal
    // interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The write end is non-blocking, so a full buffer drops the byte instead of stalling inside
    // the handler.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qCWarning(lcShell) << "signal pipe not available";
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that these signals interrupt resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

SignalBridge::~SignalBridge()
{
    // A bridge that never installed leaves alone the handlers and pipe that belong to another
    // bridge.
    if (!m_notifier)
        return;
    struct sigaction action {};
    // Handlers go back to their defaults before the descriptors close, so a late signal never
    // writes to a closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalBridge::readSignal()
{
    unsigned char byte = 0;
    // Each read takes one byte, which is one delivered signal.
    if (::read(g_pipe[0], &byte, 1) == 1) {
        qCInfo(lcShell) << "signal" << byte << "- closing";
        emit terminationRequested(byte);
    }
}
