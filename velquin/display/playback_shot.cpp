/*
 * Plays one recorded shot through the same header decoder and shot painter used in real time. The
 * header is decoded in playback mode with the record's external roll. A range-code change clears
 * the image to the background colour. Only an accepted header goes on to the echo copy, history
 * shift, paint and shot bookkeeping.
 */
#include "display/playback_shot.h"

#include "display/sonar_image.h"
#include "display/sonar_shot_painter.h"
#include "link/header_decoder.h"

#include <algorithm>

PlaybackShotResult playRecordShot(const std::uint8_t *header, std::size_t headerSize,
                                  const std::uint8_t *echo, std::size_t echoSize,
                                  const SonarSettings &settings, SwitchCommand &command,
                                  ShotState &state, SonarShotPainter &painter,
                                  const PlaybackOrientation &orientation)
{
    PlaybackShotResult result;
    HeaderDecodeContext context;
    context.settings = &settings;
    context.command = &command;
    context.playback = true;
    context.externalRollValid = orientation.rollValid;
    context.externalRoll = orientation.roll;
    const HeaderDecodeResult decoded = decodeShotHeader(header, headerSize, context, state);
    result.rangeCodeChanged = decoded.rangeCodeChanged;
    // The clear happens before the accepted check, so a rejected header that changed the range
    // code still leaves a blank image.
    if (decoded.rangeCodeChanged)
        painter.image().clear(std::uint32_t(settings.bkColor));
    if (!decoded.accepted)
        return result;

    // Echo bytes past the working line's size are dropped. A shorter echo overwrites only the
    // first bytes and keeps the rest of the previous line.
    if (echo && echoSize > 0) {
        const std::size_t n = std::min(echoSize, state.workingLine.size());
        std::copy(echo, echo + n, state.workingLine.begin());
    }
    state.echoHistory.shift(state.workingLine);
    painter.paintShot(state, settings, command);
    // While painting, the previous angle and range still hold the last shot's values, because they
    // are updated only after paintShot.
    state.previousHeadAngle = state.headAngle;
    state.previousRawProfileRange = state.rawProfileRange;
    ++state.shotCounter;
    result.painted = true;
    return result;
}
