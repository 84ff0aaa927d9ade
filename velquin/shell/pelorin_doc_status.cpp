/*
 * Collects what the status bar, the view and the diagnostics window display from the settings, the
 * sonar command, the survey's current shot and the link. Most readers take the current shot once
 * as a value and fill a plain struct from it. When the survey or the link is missing, they return
 * defaults. External depth and orientation come from the played file in playback and from the
 * orientation port otherwise. linkStatusText and pingRateText share a two-second quiet limit to
 * choose what to report.
 */
#include "shell/pelorin_doc.h"

#include "display/view_status.h"
#include "link/range_table.h"
#include "runtime/live/sonar_link.h"
#include "shell/diag_dlg.h"
#include "shell/diag_model.h"
#include "shell/shell_texts.h"

// What the status bar, the view's read-outs and the diagnostics window show.

namespace {
// Playback reads the file's stored values, real time the sensor's last sentence; both show alike.
template <typename Orientation> void showExternalOrientation(ViewStatus& v, const Orientation& ext)
{
    // Templated over the orientation type, because the played and the live values come as
    // different types with the same field names.
    v.extPitch = ext.pitch;
    v.extRoll = ext.roll;
    v.extDepth = ext.depth;
    v.extPitchValid = ext.pitchValid;
    v.extRollValid = ext.rollValid;
    v.extDepthValid = ext.depthValid;
}

} // namespace

QString CPelorinDoc::dateText() const
{
    // Without a survey the text is empty.
    return m_survey ? m_survey->dateText() : QString();
}

QString CPelorinDoc::timeText() const
{
    return m_survey ? m_survey->timeText() : QString();
}

DiagSource CPelorinDoc::diagSource() const
{
    DiagSource s;
    if (!m_survey)
        return s;
    // The shot is taken once, so every field describes the same shot.
    const ShotState shot = m_survey->currentShot();
    s.marker = QString::fromLatin1(shot.headerText.data());
    s.status = shot.status;
    s.rangeIndex = m_settings.rangeIndex;
    s.rangeMetres = range_table::metresForIndex(m_settings.rangeIndex);
    s.units = m_settings.units;
    s.gain = m_command.gain();
    s.sectorUnits = m_command.sectorWidth();
    s.trainAngle = m_trainAngle;
    s.headPosition = shot.headPosition;
    s.dataBytes = shot.dataByteCount;
    // The profile range shown is the raw range of history entry 0.
    s.profileRange = static_cast<int>(shot.profileHistory.entry(0).rawRange);
    s.frequency = m_settings.frequency;
    s.absorption = m_command.absorption();
    s.pulseLength = m_command.pulseLength();
    s.sendDelay = m_settings.sendDelay;
    s.soundVelocity = m_settings.speedOfSound;
    s.ipAddress = m_settings.ipAddress;
    s.sonarType = m_settings.sonarType;
    s.playback = playback();
    s.pitchWord = shot.tilt.pitchWord;
    s.rollWord = shot.tilt.rollWord;
    s.pitch = shot.tilt.pitchAverage;
    s.roll = shot.tilt.rollAverage;
    // Counts as live only with a connection, a link and data still arriving.
    s.live = connected() && m_link && !m_link->noData();
    s.shotPeriodMs = shot.shotPeriodMs;
    // In playback the loop time comes from the document; live, it comes from the shot.
    s.loopTimeMs = playback() ? loopTimeMs() : shot.loopTimeMs;
    s.droppedBytes = m_link ? static_cast<long long>(m_link->droppedBytes()) : 0;
    return s;
}

void CPelorinDoc::refreshDiagnostics()
{
    // Does nothing unless both the window and the survey exist.
    if (m_diag && m_survey)
        m_diag->updateValues(diagSource());
}

namespace {
// A head that gave no whole record for this long is worth a word, though the watchdog says
// "no data" after one second already: a cut reply or two is no news.
constexpr qint64 kQuietMs = 2000;
} // namespace

bool CPelorinDoc::recordingWithoutData() const
{
    // Applies only to live recording. For example, 2500 ms since the last record reaches the
    // limit.
    return !playback() && m_link && recording() && m_link->msSinceRecord() >= kQuietMs;
}

QString CPelorinDoc::linkStatusText() const
{
    using namespace shell_texts;
    if (playback() || !m_link)
        return QString::fromLatin1(kStatusReady);
    // This is checked before the connection state, and it shows whole seconds. For example, 3500
    // ms shows as 3.
    if (recordingWithoutData())
        return QString::fromUtf8(kStatusRecordingNoData).arg(m_link->msSinceRecord() / 1000);
    if (!connected())
        return QString::fromLatin1(kStatusNoConnection);
    const qint64 sinceBytes = m_link->msSinceBytes();
    // Bytes within the last two seconds, but no whole record for two seconds or more, is reported
    // as no valid records. A negative msSinceBytes fails the check.
    if (m_link->msSinceRecord() >= kQuietMs && sinceBytes >= 0 && sinceBytes < kQuietMs)
        return QString::fromLatin1(kStatusNoValidRecords).arg(m_settings.ipAddress);
    if (m_link->noData())
        return QString::fromLatin1(kStatusNoData).arg(m_settings.ipAddress);
    return QString::fromLatin1(kStatusReady);
}

QString CPelorinDoc::pingRateText() const
{
    if (playback() || !m_link || !m_survey || m_link->noData() || m_link->msSinceRecord() >= kQuietMs)
        return QString();
    const double periodMs = m_survey->currentShot().shotPeriodMs;
    // Converts the period into pings per second. For example, 250 ms gives 4.0, and a zero or
    // negative period gives no text.
    return periodMs > 0.0 ? QString::asprintf("%.1f pings/s", 1000.0 / periodMs) : QString();
}

CPelorinDoc::Orientation CPelorinDoc::orientation() const
{
    Orientation o;
    if (!m_survey)
        return o;
    const ShotState shot = m_survey->currentShot();
    o.pitch = shot.tilt.pitchAverage;
    o.roll = shot.tilt.rollAverage;
    // The tilt validity flags are integers, and any nonzero value counts as valid.
    o.pitchValid = shot.tilt.pitchValid != 0;
    o.rollValid = shot.tilt.rollValid != 0;
    if (playback()) {
        const ExternalOrientation& ext = m_survey->playedOrientation();
        o.depth = ext.depth;
        o.depthValid = ext.depthValid;
    } else if (m_link) {
        const ExternalOrientationValues& ext = m_link->orientation().values();
        o.depth = ext.depth;
        o.depthValid = ext.depthValid;
    }
    return o;
}

ViewStatus CPelorinDoc::viewStatus() const
{
    ViewStatus v;
    if (!m_survey)
        return v;
    const ShotState shot = m_survey->currentShot();
    v.connected = connected();
    v.noData = m_link && m_link->noData();
    v.playback = playback();
    // Recording during playback is shown as copying and live recording as recording, so the two
    // flags never hold at once.
    v.recording = recording() && !playback();
    v.copying = recording() && playback();
    v.held = held();
    v.xyzConverting = xyzConverting();
    // The pipe figure read-out is filled only while figures are shown. It compares the last figure
    // with the nominal shape from the settings.
    if (m_survey->showPipeFigures())
        v.pipeFigures = pipeFiguresReadout(m_survey->pipeFigures().last(), m_settings.units,
                                           NominalShape::fromSettings(m_settings));
    // Both the tick and the no-data flag stay false when there is no link.
    v.oneSecondTick = m_link && m_link->blink();
    v.outputFileBytes = m_survey->recordedBytes();
    v.shotCounter = static_cast<std::uint32_t>(shot.shotCounter);
    v.ipAddress = m_settings.ipAddress;
    v.headAngle = shot.headAngle;
    v.stepDirection = shot.stepDirection;
    v.stepSize = m_command.stepSize();
    v.sectorWidth = m_command.sectorWidth();
    v.trainAngle = m_trainAngle;
    v.headPitch = shot.tilt.pitchAverage;
    v.headRoll = shot.tilt.rollAverage;
    v.headPitchValid = shot.tilt.pitchValid != 0;
    v.headRollValid = shot.tilt.rollValid != 0;
    if (playback())
        showExternalOrientation(v, m_survey->playedOrientation());
    else if (m_link)
        showExternalOrientation(v, m_link->orientation().values());
    return v;
}
