/*
 * Turns the simulator's command-line words into a SimOptions and produces its help, version and
 * scan-dump texts. parseOptions walks the arguments once, left to right. Integer options are
 * matched against a table of name, target field and inclusive range, and their values are checked
 * by toInt; flags and text options are handled branch by branch. A later repeat of an option
 * overwrites the earlier value. Parsing stops at the first unusable argument with `error` set.
 * Only after every argument is read does it check that the first step is not above the last.
 * dumpScanText asks roomEchoes for each step of one scan and prints the values as text.
 */
#include "sim_options.h"

#include "sim_room.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// Parses the whole of `text` as a base-10 integer and accepts it only inside [low, high]. errno is
// cleared first because strtoll reports overflow only by setting it to ERANGE. `*end == '\0'`
// rejects trailing characters, so "12x" fails, while "12" with low 0 and high 100 gives 12.
// `value` is written even when false is returned.
bool toInt(const std::string& text, long long low, long long high, long long& value)
{
    // Without this check an empty string would pass: strtoll reads nothing, returns 0, and leaves
    // end at the terminating zero.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

} // namespace

std::string versionText()
{
    return "skanvik-sim 1.0.0\n";
}

// The defaults in this text are written out by hand and are not read from SimModel or SimOptions,
// so changing a default means changing it in both places.
std::string usageText()
{
    return "Usage: skanvik-sim [--tcp 127.0.0.1:PORT | --pty PATH] [options]\n"
           "A stand-in for an RZT laser range scanner speaking TRCP.\n"
           "\n"
           "Link:\n"
           "  --tcp 127.0.0.1:PORT     listen on the loopback address (default port 10940; 0 picks a\n"
           "                           free port); prints \"listening on 127.0.0.1:PORT\"\n"
           "  --pty PATH               create a pseudo-terminal and a symlink PATH to its serial side;\n"
           "                           prints \"listening on PATH\"; the symlink is removed on exit\n"
           "Model:\n"
           "  --model TEXT             model text of PP (default \"RZT-K7(Skanvik simulator)\")\n"
           "  --serial-number TEXT     serial number of VV (default H0000001)\n"
           "  --min-distance MM        default 23\n"
           "  --max-distance MM        default 30000\n"
           "  --total-steps N          steps per revolution, default 1440\n"
           "  --first-step N           default 0\n"
           "  --last-step N            default 1080\n"
           "  --front-step N           default 540\n"
           "  --rpm N                  motor speed; a scan lasts 60000/N ms (default 2400: 25 ms)\n"
           "  --no-pace                answer as fast as possible instead of once per scan period\n"
           "  --clock-start MS         the scanner's 24-bit millisecond clock at start-up (default 0),\n"
           "                           e.g. 16776000 to wrap the time stamps after 1.2 s\n"
           "Protocol:\n"
           "  --trcp1                  start in the older protocol generation (one-character status)\n"
           "  --trcp1-only             stay in the older generation (TRCP2.0 is refused)\n"
           "  --refuse LIST            two-letter commands answered \"not supported\", e.g. HD,HE,ND,NE\n"
           "Faults (scan counts are per connection):\n"
           "  --bad-checksum-every N   every Nth data line carries a wrong check character\n"
           "  --silence-after N        stop answering after N scans\n"
           "  --disconnect-after N     drop the link after N scans\n"
           "  --wrong-echo-every N     every Nth scan reply carries a damaged echo\n"
           "  --status10-every N       every Nth scan is answered with status 10 (laser off)\n"
           "  --skip-every N           scans whose number is a multiple of N are never sent (their\n"
           "                           time stamps are missing from the stream)\n"
           "  --no-answer              accept the link but never answer anything\n"
           "  --clock-step-after N     after N scans the clock steps by --clock-step MS (negative:\n"
           "                           set back), e.g. --clock-step -5000\n"
           "  --pause-after N          after N scans answer nothing for --pause-for MS, then go on\n"
           "                           with the current scan (the scans in between are never sent)\n"
           "Other:\n"
           "  --dump-scan N            print the values of scan N (one line per step:\n"
           "                           step, distances, intensities) and exit\n"
           "  --trace                  print every command line the host sends as \"< LINE\",\n"
           "                           and \"+ connected\", \"- disconnected\" for each TCP link\n"
           "  --trace-scans            print every scan reply with data as it leaves:\n"
           "                           \"> SCAN STAMP\", with \" damaged\" for a wrong check character\n"
           "  --help                   show this text\n"
           "  --version                show the simulator's version\n"
           "\n"
           "Scan N carries the time stamp clock start + N * scan period (mod 2^24 ms).\n";
}

// Fills `options` in place, so fields not named on the command line keep the values they had on
// entry. At the first unusable argument it returns false with `error` set. Later arguments are not
// looked at, and fields set before that point stay set.
bool parseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error)
{
    // References into options.config, so the table and the branches below write straight into the
    // model and fault settings.
    SimModel& model = options.config.model;
    SimFaults& faults = options.config.faults;
    // One integer option: its exact name, the int field it sets, and the inclusive range toInt
    // checks before the value is narrowed to int.
    struct IntOption {
        const char* name;
        int* target;
        long long low;
        long long high;
    };
    // Every bound fits in an int, so the narrowing cast cannot change an accepted value. A fault
    // setting of 0 leaves that fault off, because the session only acts on values above 0.
    // --clock-step alone may be negative, down to -(2^24 - 1).
    const IntOption intOptions[] = {
        {"--min-distance", &model.minDistance, 0, 262143},
        {"--max-distance", &model.maxDistance, 0, 262143},
        {"--total-steps", &model.totalSteps, 1, 9999},
        {"--first-step", &model.firstStep, 0, 9999},
        {"--last-step", &model.lastStep, 0, 9999},
        {"--front-step", &model.frontStep, 0, 9999},
        {"--rpm", &model.motorSpeed, 1, 60000},
        {"--bad-checksum-every", &faults.badChecksumEvery, 0, 1000000000},
        {"--silence-after", &faults.silenceAfter, 0, 1000000000},
        {"--disconnect-after", &faults.disconnectAfter, 0, 1000000000},
        {"--wrong-echo-every", &faults.wrongEchoEvery, 0, 1000000000},
        {"--status10-every", &faults.status10Every, 0, 1000000000},
        {"--skip-every", &faults.skipEvery, 0, 1000000000},
        {"--clock-step-after", &faults.clockStepAfter, 0, 1000000000},
        {"--clock-step", &faults.clockStepMs, -((1LL << 24) - 1), (1LL << 24) - 1},
        {"--pause-after", &faults.pauseAfter, 0, 1000000000},
        {"--pause-for", &faults.pauseMs, 0, 3600000},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and moves i past it, so the outer loop
        // never reads the value as an option. For a final "--rpm" with nothing after it, this sets
        // error to "--rpm needs a value" and returns false. A value that itself starts with "--"
        // is accepted as is.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        long long number = 0;
        bool matched = false;
        // The names in the table are distinct, so at most one entry matches. A bad value returns
        // at once instead of trying the branches below.
        for (const IntOption& option : intOptions) {
            if (arg != option.name)
                continue;
            matched = true;
            if (!value(text))
                return false;
            if (!toInt(text, option.low, option.high, number)) {
                error = "invalid value for " + arg + ": " + text;
                return false;
            }
            *option.target = static_cast<int>(number);
        }
        if (matched)
            continue;
        // Flags take no value; -h is the only short form.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--trace-scans") {
            options.traceScans = true;
        } else if (arg == "--no-answer") {
            faults.neverAnswer = true;
        } else if (arg == "--clock-start") {
            if (!value(text))
                return false;
            if (!toInt(text, 0, (1LL << 24) - 1, number)) {
                error = "invalid value for " + arg + ": " + text;
                return false;
            }
            options.config.clockStartMs = number;
        } else if (arg == "--tcp") {
            if (!value(text))
                return false;
            const auto colon = text.rfind(':');
            const std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
            const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
            // Only the two loopback names pass. The host text itself is not kept; only the port is
            // stored.
            if (host != "127.0.0.1" && host != "localhost") {
                error = "the simulator listens on 127.0.0.1 only";
                return false;
            }
            if (!toInt(port, 0, 65535, number)) {
                error = "invalid port: " + port;
                return false;
            }
            // Whichever of --tcp and --pty comes last on the command line decides the transport.
            options.transport = SimOptions::Transport::Tcp;
            options.port = static_cast<int>(number);
        } else if (arg == "--pty") {
            if (!value(options.ptyPath))
                return false;
            options.transport = SimOptions::Transport::Pty;
        } else if (arg == "--model") {
            if (!value(model.model))
                return false;
        } else if (arg == "--serial-number") {
            if (!value(model.serialNumber))
                return false;
        } else if (arg == "--no-pace") {
            options.config.pace = false;
        } else if (arg == "--trcp1") {
            options.config.trcp1 = true;
        } else if (arg == "--trcp1-only") {
            options.config.trcp1Locked = true;
        } else if (arg == "--refuse") {
            if (!value(text))
                return false;
            std::stringstream list(text);
            std::string item;
            while (std::getline(list, item, ','))
                if (!item.empty())
                    options.config.refusedCommands.insert(item);
        } else if (arg == "--dump-scan") {
            if (!value(text))
                return false;
            // Scan numbers from 0 up to 2^40 are accepted.
            if (!toInt(text, 0, (1LL << 40), number)) {
                error = "invalid scan number: " + text;
                return false;
            }
            options.dump = true;
            options.dumpScan = number;
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    // Checked after the loop so --first-step and --last-step may come in either order. No other
    // relation between the step values is checked here.
    if (model.firstStep > model.lastStep) {
        error = "--first-step is above --last-step";
        return false;
    }
    return true;
}

// Makes one line per step from firstStep to lastStep inclusive, so steps 0..2 of any scan give
// three lines. Each line holds the step number, a space and the comma-separated distances, then a
// space and the comma-separated intensities.
std::string dumpScanText(const SimModel& model, std::int64_t scan)
{
    std::string out;
    for (int step = model.firstStep; step <= model.lastStep; ++step) {
        const StepEchoes echoes = roomEchoes(model, step, scan);
        out += std::to_string(step);
        // One loop prints both lists, since both are vectors of the same element type. Only the
        // first element of each list goes without a leading comma.
        for (const auto* list : {&echoes.distances, &echoes.intensities}) {
            out += ' ';
            for (std::size_t e = 0; e < list->size(); ++e)
                out += (e ? "," : "") + std::to_string((*list)[e]);
        }
        out += '\n';
    }
    return out;
}

} // namespace sim
