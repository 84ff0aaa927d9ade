#pragma once

#include "document/sonar_settings.h"
#include "link/shot_state.h"
#include "link/switch_command.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

// Paints one decoded shot. The scan converter implements it; the shot processor knows nothing
// about images.
class ShotPainter {
public:
    virtual ~ShotPainter() = default;
    virtual void paintShot(ShotState& state, const SonarSettings& settings, const SwitchCommand& command) = 0;
};

// Everything a shot reads besides the record bytes. In real time this is a snapshot taken at
// hand-over, so a settings change never lands halfway through a shot.
struct ShotContext {
    SonarSettings settings;
    SwitchCommand command;
    bool noData = false;
    bool externalRollValid = false;
    double externalRoll = 0.0;      // degrees
    bool reseedEchoHistory = false; // an operator range change: the next shift seeds all lines
};

struct ShotOutcome {
    bool painted = false;
    bool repaintRequested = false; // every third painted shot
    bool accepted = false;         // header passed the marker test
};

// The pure part of the real-time shot processor: decode, shift histories, paint, count and
// measure the shot rate. No I/O, no threads; the caller refreshes the time stamps.
class ShotProcessor {
public:
    static constexpr std::size_t kInputBufferSize = 4096;

    explicit ShotProcessor(ShotPainter* painter = nullptr) : m_painter(painter) {}
    void setPainter(ShotPainter* painter) { m_painter = painter; }

    // Processes the record at the start of input (any size; bytes beyond are never read).
    ShotOutcome processShot(const std::uint8_t* input, std::size_t size, const ShotContext& context,
                            std::chrono::steady_clock::time_point now);

    ShotState& state() { return m_state; }
    const ShotState& state() const { return m_state; }
    int processedShotCounter() const { return m_processedShots; }

private:
    ShotPainter* m_painter;
    ShotState m_state;
    int m_processedShots = 0; // 0..2
    bool m_stopwatchStarted = false;
    std::chrono::steady_clock::time_point m_lastRateMark;
};

// Applies the command bytes that follow a settings load: range code from Range (3), gain (8),
// train and sector width of Polar mode (11, 12), step size 3 (13) and pulse length (14). Range
// Index and Range then follow the range code sent, so a file whose two range keys disagree is
// resolved once, the metres winning. Returns the Range Index the file gave when it disagreed,
// or -1.
int applyLoadedSettings(SonarSettings& settings, SwitchCommand& command);

// Range Index and Range follow the command's range code: what is shown is what is sent.
void followSentRange(SonarSettings& settings, const SwitchCommand& command);
