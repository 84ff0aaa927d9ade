#include "console/console_clock.h"
#include "console/diagnostics.h"
#include "console/main_console.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

namespace {

// Set by the signal handler only; lock-free so the handler may touch it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "flags are written from a signal handler");

void onSignal(int)
{
    stopRequested.store(true);
}

void installSignalHandler()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: sleeps and reads end early so the loops see the flags.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
    // A file size limit must end in a reported write error, not in a killed recorder.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char* argv[])
{
    installSignalHandler();
    QCoreApplication app(argc, argv);
    quietDiagnostics();
    QCoreApplication::setOrganizationName(QLatin1String(MainConsole::kOrganizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(MainConsole::kOrganizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(MainConsole::kApplicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(MainConsole::kApplicationVersion));

    MainConsole console(stopRequested);
    stopRequested.store(false);
    console.printBanner();
    if (!console.parseArguments(QCoreApplication::arguments()))
        return static_cast<int>(console.exitStatus());

    return console.run();
}
