/*
 * Connects the shot processor to the scan converter. scanParametersFor copies the shot state, the
 * settings and the switch command into one ScanParameters. paintShot gathers the three newest echo
 * lines and the profile entry from two shots back, paints them into the current image, and keeps
 * the returned profile point. The image is either fixed by the first constructor or set per shot
 * through setImage.
 */
#include "display/sonar_shot_painter.h"

#include "display/sonar_image.h"
#include "document/sonar_settings.h"
#include "link/range_table.h"

#include <QtGlobal>

ScanParameters scanParametersFor(const ShotState& state, const SonarSettings& settings,
                                 const SwitchCommand& command)
{
    ScanParameters p;
    p.headAngle = state.headAngle;
    p.stepDirection = state.stepDirection;
    p.sonarUpDown = settings.sonarUpDown;
    p.zoom = settings.zoom;
    // The decoder derives the metres from command byte 3, the same code the delay and
    // sample constants come from, so scale and offset always agree.
    p.rangeMetres =
        state.rangeMetres > 0 ? state.rangeMetres : range_table::metresForCode(command.rangeCode());
    p.pulseLength = command.pulseLength();
    p.rangeCode = command.rangeCode();
    p.mixFactor = imageMixFactor(settings.profileDispMode);
    p.colourTable = settings.colorTable;
    p.profileDispMode = settings.profileDispMode;
    p.ppMinRange = settings.ppMinRange;
    p.pointSize = settings.pointSize;
    p.pointsColour = std::uint32_t(settings.pointsColor);
    p.speedOfSound = settings.speedOfSound;
    return p;
}

// m_converter holds a reference to m_trig, which the header declares before it, so the tables are
// built first; keep that member order.
SonarShotPainter::SonarShotPainter(SonarImage& image, const CSonarBitmap& colours,
                                   ProfilePointSink* profileOutput)
    : m_image(&image), m_converter(m_trig, colours), m_profileOutput(profileOutput)
{
}

SonarShotPainter::SonarShotPainter(const CSonarBitmap& colours, ProfilePointSink* profileOutput)
    : m_image(nullptr), m_converter(m_trig, colours), m_profileOutput(profileOutput)
{
}

void SonarShotPainter::paintShot(ShotState& state, const SonarSettings& settings,
                                 const SwitchCommand& command)
{
    // Q_ASSERT is active only in debug builds. In release, a missing image returns without
    // painting, and m_lastPoint keeps the previous shot's point.
    Q_ASSERT(m_image);
    if (!m_image)
        return;
    const EchoHistory& history = state.echoHistory;
    // Every line is kLineSize samples long, which satisfies the EchoLines length rule.
    const EchoLines lines{history.oldest().data(), history.previous().data(), history.newest().data(),
                          int(EchoHistory::kLineSize)};
    // The profile entry from two shots back is painted together with the echo lines of this shot.
    const ProfileHistory::Entry& e0 = state.profileHistory.twoShotsBack();
    m_lastPoint = m_converter.paint(scanParametersFor(state, settings, command), lines,
                                    ProfileSample{e0.rawRange, e0.angle}, *m_image, m_profileOutput);
}
