#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace sim {

// What the simulated scanner reports about itself (PP, VV, II).
struct SimModel {
    std::string model = "RZT-K7(Skanvik simulator)";
    int minDistance = 23;    // mm
    int maxDistance = 30000; // mm
    int totalSteps = 1440;   // steps per revolution
    int firstStep = 0;
    int lastStep = 1080;
    int frontStep = 540;
    int motorSpeed = 2400; // rpm; one scan lasts 60000 / motorSpeed ms
    std::string vendor = "Skanvik Test Rig";
    std::string product = "Simulated RZT scanner";
    std::string firmware = "1.0.0";
    std::string protocol = "TRCP 2.0";
    std::string serialNumber = "H0000001";

    int scanMsec() const { return motorSpeed > 0 ? 60000 / motorSpeed : 25; }
};

// Deliberate misbehaviour; 0 switches a fault off. Scan counts are per connection.
struct SimFaults {
    int badChecksumEvery = 0; // every Nth data line of a range reply gets a wrong check character
    int silenceAfter = 0;     // after N scans the scanner stops answering until the client reconnects
    int disconnectAfter = 0;  // after N scans the scanner drops the link
    int wrongEchoEvery = 0;   // every Nth scan reply carries a damaged echo
    int status10Every = 0;    // every Nth scan is answered with status 10 (laser off)
    int skipEvery = 0;        // scans whose number is a multiple of N are never sent
    bool neverAnswer = false; // the link is accepted, but nothing is ever answered
    int clockStepAfter = 0;   // after N scans the clock steps by clockStepMs (once per connection)
    int clockStepMs = 0;      // may be negative: a clock set back
    int pauseAfter = 0;       // after N scans the scanner answers nothing for pauseMs, then goes on
    int pauseMs = 0;
};

struct SimConfig {
    SimModel model;
    SimFaults faults;
    bool pace = true;                      // false: answer as fast as the link takes it
    std::int64_t clockStartMs = 0;         // the scanner's 24-bit clock at scan 0 (and start-up)
    bool trcp1 = false;                    // start in the older protocol generation (one-character status)
    bool trcp1Locked = false;              // stay in the older generation: refuse TRCP2.0
    std::set<std::string> refusedCommands; // two-letter commands answered "not supported"
};

} // namespace sim
