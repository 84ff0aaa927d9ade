#pragma once

#include "link/shot_state.h"

#include <cstddef>
#include <cstdint>

struct SonarSettings;
class SwitchCommand;

// What header decoding needs besides the header bytes.
struct HeaderDecodeContext {
    const SonarSettings* settings = nullptr;
    SwitchCommand* command = nullptr; // byte 3 is read; written only in playback
    bool playback = false;
    bool externalRollValid = false; // orientation sensor
    double externalRoll = 0.0;      // degrees
};

struct HeaderDecodeResult {
    bool accepted = false;
    bool rangeCodeChanged =
        false; // playback only: the file's code replaced command byte 3 and the history was cleared
};

// Head angle of a head position: (position - 600) x 0.3 degrees (mirrored for Sonar Up/Down),
// wrapped once into 0..360, plus 180 for Zero Up/Down 1 (no further wrap).
double headAngleForPosition(int headPosition, int sonarUpDown, int zeroUpDown);

// Mounting flips by Sonar FWD/AFT and Zero Up/Down.
void applyMountingFlips(double& pitch, double& roll, int sonarFwdAft, int zeroUpDown);

// Decodes one 32-byte header into the shot state (the same steps in real time and playback).
// A header shorter than 32 bytes or with a rejected marker only updates the header text.
HeaderDecodeResult decodeShotHeader(const std::uint8_t* header, std::size_t size,
                                    const HeaderDecodeContext& context, ShotState& state);
