#pragma once

#include <QString>

#include <cstdint>

// What the rest of the program tells the view about the link, the recording and the head.
// The shell fills it and hands it over with CPelorinView::setStatus(); the view only reads it.
struct ViewStatus {
    // Link and files
    bool connected = false;            // sonar link up
    bool noData = false;               // connected but no complete record within the watchdog period
    bool playback = false;             // a file is open for playback
    bool recording = false;            // live stream written to a file
    bool copying = false;              // playback copied into a file
    bool held = false;                 // display held
    bool xyzConverting = false;        // XYZ conversion running
    bool oneSecondTick = false;        // flipped once a second by the connection timer
    std::uint64_t outputFileBytes = 0; // current length of the recording or copy
    std::uint32_t shotCounter = 0;
    QString ipAddress = QStringLiteral("192.168.0.5");
    QString pipeFigures; // pipe figures read-out line; empty = not shown

    // Head state
    double headAngle = 0.0;  // degrees, 0 up, clockwise
    int stepDirection = 0;   // 0 or 1
    int stepSize = 3;        // switch-command step size
    int sectorWidth = 120;   // switch-command byte 12, 3-degree units
    double trainAngle = 0.0; // degrees

    // Orientation
    double headPitch = 0.0; // degrees, averaged over recent shots
    double headRoll = 0.0;  // degrees
    bool headPitchValid = false;
    bool headRollValid = false;
    double extPitch = 0.0; // degrees, external orientation sensor
    double extRoll = 0.0;  // degrees
    double extDepth = 0.0; // metres
    bool extPitchValid = false;
    bool extRollValid = false;
    bool extDepthValid = false;
};
