#pragma once

#include "display/scan_converter.h"
#include "display/sonar_bitmap.h"
#include "display/trig_tables.h"
#include "link/shot_decoder.h"

class SonarImage;
class ProfilePointSink;

// What one shot is painted with, from the shot state, the settings and the command.
ScanParameters scanParametersFor(const ShotState& state, const SonarSettings& settings,
                                 const SwitchCommand& command);

// The scan converter behind the shot processor's painter interface. Each shot
// owner (the real-time processor, the playback document) keeps one: it holds that
// owner's trigonometric tables. The image, the colour tables and the profile output
// belong to the document; the caller keeps painting and reading the image apart.
class SonarShotPainter : public ShotPainter {
public:
    // Paints into image for its whole life (tools and tests that own their image).
    SonarShotPainter(SonarImage& image, const CSonarBitmap& colours,
                     ProfilePointSink* profileOutput = nullptr);
    // Paints only while an image is set: an image under a lock is set for one shot inside the
    // lock (ImageBinding). A shot without an image is the caller's mistake and paints nothing.
    explicit SonarShotPainter(const CSonarBitmap& colours, ProfilePointSink* profileOutput = nullptr);

    void setImage(SonarImage* image) { m_image = image; }
    void setProfileOutput(ProfilePointSink* profileOutput) { m_profileOutput = profileOutput; }
    void paintShot(ShotState& state, const SonarSettings& settings, const SwitchCommand& command) override;

    const TrigTables& trigTables() const { return m_trig; }
    // The point handed on by the last shot.
    const ProfilePoint& lastProfilePoint() const { return m_lastPoint; }

private:
    SonarImage* m_image;
    TrigTables m_trig;
    ScanConverter m_converter;
    ProfilePointSink* m_profileOutput;
    ProfilePoint m_lastPoint;
};
