#pragma once

#include "link/echo_history.h"
#include "link/profile_history.h"

#include <array>
#include <cstdint>

// Pitch and roll of the head: instantaneous values, 20-sample window averages and the two
// valid accumulators.
struct TiltState {
    static constexpr int kWindow = 20;

    std::uint16_t rollWord = 0;
    std::uint16_t pitchWord = 0;
    double roll = 0.0;  // degrees, after flips, offset and clamp
    double pitch = 0.0; // degrees
    double rollSum = 0.0;
    double pitchSum = 0.0;
    int sampleCount = 0;       // 0..19
    double rollAverage = 0.0;  // degrees
    double pitchAverage = 0.0; // degrees
    int rollValid = 0;         // accumulator of the valid bits (0x80 per valid sample)
    int pitchValid = 0;

    // Adds one sample; every 20th closes the window.
    void accumulate(double pitchDegrees, double rollDegrees);
    // Full connect: the instantaneous values, the valid accumulators and the window counter go
    // to 0. The sums and averages stay, since the range/bearing datagram goes on reading them.
    void resetForConnect()
    {
        pitch = 0.0;
        roll = 0.0;
        pitchValid = 0;
        rollValid = 0;
        sampleCount = 0;
    }
};

// Everything one shot leaves behind that the next shot, the scan converter and the status
// texts read. The real-time shot processor and the playback document each keep one.
struct ShotState {
    EchoHistory echoHistory;
    ProfileHistory profileHistory;
    EchoHistory::Line workingLine{}; // echo line of the record being processed
    std::array<std::uint8_t, 32> workingHeader{};

    std::array<char, 4> headerText{}; // the three marker letters, NUL-terminated
    std::uint8_t status = 0;
    int dataByteCount = 0;
    int headPosition = 0;  // 0..8191
    int stepDirection = 0; // 0 or 1
    int previousStepDirection = 0;
    double headAngle = 0.0; // degrees, 0 up, clockwise
    double previousHeadAngle = 0.0;
    int rangeIndex = 0;
    double rangeMetres = 0.0;
    double rawProfileRange = 0.0; // 0.0005 m counts
    double previousRawProfileRange = 0.0;
    TiltState tilt;

    long long shotCounter = 0; // painted shots
    double shotPeriodMs = 0.0;
    double loopTimeMs = 0.0;

    // Clear history: zero the working line, the echo lines and the profile entries, set the first-shot flag.
    void clearHistory();
};
