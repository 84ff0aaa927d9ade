#pragma once

#include "sim_options.h"

#include <atomic>

namespace sim {

// Serves one client at a time until `stop` is set; a new client replaces a dropped one.
// Returns the process exit code.
int serveTcp(const SimOptions& options, const std::atomic<bool>& stop);
int servePty(const SimOptions& options, const std::atomic<bool>& stop);

} // namespace sim
