#include "console/console_clock.h"
#include "console/diagnostics.h"
#include "console/main_console.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>

namespace {

// Set by the signal handler only; lock-free so the handler may touch them.
std::atomic<bool> exitRequested{false};
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "flags are written from a signal handler");

constexpr qint64 kRetryPauseMs = 60 * 1000;
constexpr qint64 kWindowPollMs = 1000;

void onSignal(int)
{
    exitRequested.store(true);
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
    QCoreApplication::setOrganizationName(QLatin1String(MainConsole::organizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(MainConsole::organizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(MainConsole::applicationName));
    QCoreApplication::setApplicationVersion(QLatin1String(MainConsole::applicationVersion));

    MainConsole console(stopRequested);
    stopRequested.store(false);
    console.printBanner();
    if (!console.parseArguments(QCoreApplication::arguments()))
        return static_cast<int>(console.exitStatus());

    QTextStream& out = console.out();
    ExitStatus status = ExitStatus::Normal;
    while (!exitRequested.load()) {
        if (!console.isInTimeWindow()) {
            console.health().waiting();
            out << "\n"
                << QCoreApplication::translate("MainConsole", "Waiting for starting time [")
                << console.startTime().toString(QStringLiteral("HH:mm")) << "]..." << Qt::endl;
            while (!console.isInTimeWindow() && !exitRequested.load())
                sleepMs(kWindowPollMs);
            if (exitRequested.load())
                break;
        }
        out << "\n" << QCoreApplication::translate("MainConsole", "Connecting...") << Qt::endl;
        if (console.connectSensor()) {
            if (console.record()) {
                console.disconnectSensor();
                status = console.exitStatus();
                break;
            }
            // Empty: the time window closed, which is no error.
            status = console.lastError().isEmpty() ? ExitStatus::Normal : ExitStatus::FailedRun;
            if (console.lastError().isEmpty())
                console.health().waiting();
            else
                console.health().retrying();
            if (!console.lastError().isEmpty())
                out << "\n"
                    << QCoreApplication::translate("MainConsole", "Recording Error: ") << console.lastError()
                    << Qt::endl;
        } else {
            // A stop cuts the attempts short; what they report then is no fault of the link.
            if (exitRequested.load())
                break;
            status = ExitStatus::FailedRun;
            console.health().retrying();
            out << "\n"
                << QCoreApplication::translate("MainConsole", "Connection Error: ") << console.lastError()
                << Qt::endl;
        }
        out << QCoreApplication::translate("MainConsole", "Trying in 1m") << Qt::endl;
        console.clock().pause(kRetryPauseMs, exitRequested);
    }
    console.health().stopped();
    return static_cast<int>(status);
}
