/*
 * Implements the document's playback sink, with each stepper callback handling one stage of a
 * record. Restoring a record's settings and decoding its header go through the shared
 * played-record functions. The echo history, shot counter, orientation and painter are owned here,
 * while settings and command are the caller's. A range change found by either restore or decode
 * clears the image. End of file resets the image, history and counter. The image can be swapped
 * per step with setImage; without one, clearing is skipped.
 */
#include "display/playback_shots.h"

#include "display/played_record.h"

#include "display/sonar_image.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"

#include <QtGlobal>

#include <algorithm>

PlaybackShots::PlaybackShots(SonarSettings& settings, SwitchCommand& command, SonarImage& image,
                             const CSonarBitmap& colours, ProfilePointOutput* profileOutput)
    : m_settings(settings), m_command(command), m_image(&image), m_profileOutput(profileOutput),
      m_painter(image, colours, profileOutput)
{
}

PlaybackShots::PlaybackShots(SonarSettings& settings, SwitchCommand& command, const CSonarBitmap& colours,
                             ProfilePointOutput* profileOutput)
    : m_settings(settings), m_command(command), m_image(nullptr), m_profileOutput(profileOutput),
      m_painter(colours, profileOutput)
{
}

// Keeps m_image and the painter's image the same, so clears and paints always target one raster.
void PlaybackShots::setImage(SonarImage* image)
{
    m_image = image;
    m_painter.setImage(image);
}

void PlaybackShots::clearImage()
{
    // Asserts in debug builds but quietly does nothing in release when no image is set.
    Q_ASSERT(m_image);
    if (m_image)
        m_image->clear(std::uint32_t(m_settings.bkColor));
}

void PlaybackShots::restoreRecord(const SonarDataRecord& record)
{
    // The restore has already cleared the echo history on a range change; the image is cleared
    // here so the old scale is not kept under the new one.
    if (restorePlayedRecord(record, m_settings, m_command, m_state))
        clearImage();
    // The orientation is kept for decodeHeader, which passes its roll to the decoder.
    m_orientation = record.orientation;
    if (m_profileOutput) {
        m_profileOutput->setLabel(xyzLabel(record.date, record.time, record.milliseconds));
        m_profileOutput->setDepth(record.orientation.depth);
    }
}

bool PlaybackShots::acceptsHeader(const SonarDataRecord& record) const
{
    return playedHeaderAccepted(record);
}

bool PlaybackShots::decodeHeader(const SonarDataRecord& record)
{
    const HeaderDecodeResult decoded =
        decodePlayedHeader(record, m_orientation, m_settings, m_command, m_state);
    if (decoded.rangeCodeChanged)
        clearImage();
    return decoded.accepted;
}

void PlaybackShots::paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine)
{
    // Copies all 640 bytes into the working line, unlike playRecordShot, which copies only what
    // the record holds.
    std::copy(echoLine.begin(), echoLine.end(), m_state.workingLine.begin());
    m_state.echoHistory.shift(m_state.workingLine);
    m_painter.paintShot(m_state, m_settings, m_command);
    m_state.previousHeadAngle = m_state.headAngle;
    m_state.previousRawProfileRange = m_state.rawProfileRange;
    ++m_state.shotCounter;
    if (m_paintedHook)
        m_paintedHook(record);
}

void PlaybackShots::endOfFile()
{
    // The hook runs before the clear so it still sees the last painted image.
    if (m_endOfFileHook)
        m_endOfFileHook();
    clearImage();
    m_state.clearHistory();
    m_state.shotCounter = 0;
}
