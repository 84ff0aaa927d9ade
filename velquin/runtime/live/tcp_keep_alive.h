#pragma once

#include <QtGlobal>

#include <optional>

// TCP keep-alive with short times, so a connection whose far end vanished (a cable pulled
// behind a switch, a head that lost power) fails within seconds instead of minutes.
struct KeepAliveTimes {
    int idleSeconds = 5;     // quiet time before the first probe
    int intervalSeconds = 1; // between probes
    int probes = 3;          // unanswered probes before the connection is dropped
};

// Switches keep-alive on for a connected socket; false when the system refused an option.
bool enableKeepAlive(qintptr descriptor, const KeepAliveTimes& times = KeepAliveTimes());
// The keep-alive times in force, or nothing when keep-alive is off or cannot be read.
std::optional<KeepAliveTimes> keepAliveTimes(qintptr descriptor);
