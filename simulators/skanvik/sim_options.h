#pragma once

#include "sim_config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    SimConfig config;
    enum class Transport { Tcp, Pty } transport = Transport::Tcp;
    int port = 10940;    // TCP, on 127.0.0.1 only; 0 picks a free port
    std::string ptyPath; // symlink to the pseudo-terminal's slave side
    bool help = false;
    bool version = false;
    bool trace = false;      // print the host's command lines
    bool traceScans = false; // print every scan reply with data that leaves
    bool dump = false;
    std::int64_t dumpScan = 0;
};

// Returns false with `error` set when the arguments cannot be used.
bool parseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);
std::string usageText();
std::string versionText();
// One line per step: "<step> <d0>[,<d1>...] <i0>[,<i1>...]" for every step firstStep..lastStep.
std::string dumpScanText(const SimModel& model, std::int64_t scan);

} // namespace sim
