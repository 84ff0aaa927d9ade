#pragma once

#include "display/sonar_shot_painter.h"
#include "document/playback_stepper.h"
#include "document/sonar_data_record.h"
#include "link/shot_state.h"

#include <functional>

class SonarImage;
class CSonarBitmap;
class ProfilePointOutput;
struct SonarSettings;
class SwitchCommand;

// The playback side of shot processing: what the document does with each record the
// playback stepper reads. It restores the record's settings into the document's
// settings and command, decodes the header as playback, shifts its own echo history,
// paints with its own painter (own trig tables) and hands profile points to the
// profile output. The real-time processor runs the same decoder and painter type.
// Runs on the user-interface thread; no I/O of its own.
class PlaybackShots : public PlaybackSink {
public:
    // Paints into image for its whole life (tools and benchmarks that own their image).
    PlaybackShots(SonarSettings& settings, SwitchCommand& command, SonarImage& image,
                  const CSonarBitmap& colours, ProfilePointOutput* profileOutput = nullptr);
    // Paints and clears only while an image is set: an image under a lock is set for one step
    // inside the lock (ImageBinding). A step without an image is the caller's mistake.
    PlaybackShots(SonarSettings& settings, SwitchCommand& command, const CSonarBitmap& colours,
                  ProfilePointOutput* profileOutput = nullptr);

    void setImage(SonarImage* image);

    // Called after a record's shot is painted (recording a copy hooks in here).
    void setPaintedHook(std::function<void(const SonarDataRecord&)> hook) { m_paintedHook = std::move(hook); }
    // Called at the end of the file before the image is cleared (finish a conversion,
    // take a snapshot of the image).
    void setEndOfFileHook(std::function<void()> hook) { m_endOfFileHook = std::move(hook); }

    void restoreRecord(const SonarDataRecord& record) override;
    bool acceptsHeader(const SonarDataRecord& record) const override;
    bool decodeHeader(const SonarDataRecord& record) override;
    void paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine) override;
    void endOfFile() override;

    ShotState& state() { return m_state; }
    const ShotState& state() const { return m_state; }
    const ExternalOrientation& orientation() const { return m_orientation; }

private:
    void clearImage();

    SonarSettings& m_settings;
    SwitchCommand& m_command;
    SonarImage* m_image;
    ProfilePointOutput* m_profileOutput;
    SonarShotPainter m_painter;
    ShotState m_state;
    ExternalOrientation m_orientation;
    std::function<void(const SonarDataRecord&)> m_paintedHook;
    std::function<void()> m_endOfFileHook;
};
