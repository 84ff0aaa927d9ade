/*
 * Entry point of the scanner simulator. It parses the command line and prints an error with the
 * usage text, or the help, version or scan-dump text, then exits. Otherwise it installs signal
 * handlers and hands control to the pty or TCP server. SIGINT and SIGTERM only set the shared stop
 * flag, which the chosen server is given by reference.
 */
#include "sim_options.h"
#include "sim_server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::atomic<bool> stopRequested{false};
// A signal handler may only touch lock-free atomics with defined behaviour, so the build fails if
// this platform's atomic bool would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

void onSignal(int)
{
    stopRequested.store(true);
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::SimOptions options;
    std::string error;
    if (!sim::parseOptions(args, options, error)) {
        std::fprintf(stderr, "skanvik-sim: %s\n%s", error.c_str(), sim::usageText().c_str());
        // Option errors exit with status 2 and print the reason followed by the full usage text on
        // stderr; help, version and dump exit with 0 on stdout.
        return 2;
    }
    if (options.help) {
        std::fputs(sim::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(sim::versionText().c_str(), stdout);
        return 0;
    }
    if (options.dump) {
        std::fputs(sim::dumpScanText(options.config.model, options.dumpScan).c_str(), stdout);
        return 0;
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Ignoring SIGPIPE means a write to a peer that has already closed returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Both servers receive the same stop flag, so either kind of transport stops on SIGINT or
    // SIGTERM.
    return options.transport == sim::SimOptions::Transport::Pty ? sim::servePty(options, stopRequested)
                                                                : sim::serveTcp(options, stopRequested);
}
