#pragma once

#include <cstddef>
#include <cstdint>

struct SonarSettings;
class SwitchCommand;
struct ShotState;
class SonarShotPainter;

struct PlaybackShotResult
{
    bool painted = false;           // header accepted, shot painted and counted
    bool rangeCodeChanged = false;  // the record's range code replaced command byte 3
};

// Orientation values a played-back record carries (external sensor).
struct PlaybackOrientation
{
    bool rollValid = false;
    double roll = 0;  // degrees
};

// One played-back record's shot: decodes its header as playback (a new range code
// rewrites command byte 3, clears the history and fills the image with the background
// colour), takes its echo bytes as the new echo line when it has any (echo may be
// null: the previous line is painted again), shifts the echo history, paints, keeps
// the previous angle and range and counts the shot. The same decoder and painter run
// in real time; only the source of the bytes differs.
PlaybackShotResult playRecordShot(const std::uint8_t *header, std::size_t headerSize,
                                  const std::uint8_t *echo, std::size_t echoSize,
                                  const SonarSettings &settings, SwitchCommand &command,
                                  ShotState &state, SonarShotPainter &painter,
                                  const PlaybackOrientation &orientation = {});
