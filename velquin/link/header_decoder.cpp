/*
 * Turns a sonar return header into the shared ShotState. The head angle comes from the head
 * position and the mounting settings, and the range comes from the command's range code. Pitch and
 * roll come from the tilt words after mounting flips, offsets and clamping, and the raw profile
 * range is pushed with the final angle into the profile history. In playback the file's range code
 * can rewrite the command and clear the history; in real time the previous step direction is kept
 * instead.
 */
#include "link/header_decoder.h"

#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "link/return_record.h"
#include "link/switch_command.h"

#include <algorithm>

double headAngleForPosition(int headPosition, int sonarUpDown, int zeroUpDown)
{
    // Example: position 500 with Sonar Up/Down 0 gives -100 x 0.3 = -30, wrapped to 330; with Zero
    // Up/Down 1 that becomes 510, which is left for the painter.
    double angle = sonarUpDown != 0 ? (600 - headPosition) * return_record::kDegreesPerPositionCount
                                    : (headPosition - 600) * return_record::kDegreesPerPositionCount;
    // A single wrap: positions far outside one turn stay above 360 for the painter to wrap.
    if (angle < 0.0)
        angle += 360.0;
    else if (angle >= 360.0)
        angle -= 360.0;
    if (zeroUpDown == 1)
        angle += 180.0;
    return angle;
}

// Pitch flips whenever Sonar FWD/AFT is 1; roll flips when exactly one of the two settings is 1;
// when neither is 1 both stay as they are.
void applyMountingFlips(double& pitch, double& roll, int sonarFwdAft, int zeroUpDown)
{
    const bool forward = sonarFwdAft == 1;
    const bool zeroDown = zeroUpDown == 1;
    if (forward && zeroDown) {
        pitch = -pitch;
    } else if (!forward && zeroDown) {
        roll = -roll;
    } else if (forward && !zeroDown) {
        pitch = -pitch;
        roll = -roll;
    }
}

HeaderDecodeResult decodeShotHeader(const std::uint8_t* header, std::size_t size,
                                    const HeaderDecodeContext& context, ShotState& state)
{
    HeaderDecodeResult result;
    // With fewer than three bytes the state is untouched and the result is not accepted.
    if (!header || size < 3)
        return result;
    // The header text is kept from any header of three or more bytes, even one that decodeHeader
    // rejects next.
    state.headerText = {static_cast<char>(header[0]), static_cast<char>(header[1]),
                        static_cast<char>(header[2]), '\0'};
    const std::optional<return_record::Header> h = return_record::decodeHeader(header, size);
    // A rejected header, or a context without settings or command, stops here with accepted still
    // false.
    if (!h || !context.settings || !context.command)
        return result;
    const SonarSettings& s = *context.settings;
    SwitchCommand& command = *context.command;

    state.status = h->status;
    // Only real time moves the last step direction into previousStepDirection; in playback that
    // field keeps its value.
    if (!context.playback)
        state.previousStepDirection = state.stepDirection;
    state.stepDirection = h->stepDirection;
    state.headPosition = h->headPosition;
    state.headAngle = headAngleForPosition(h->headPosition, s.sonarUpDown, s.zeroUpDown);

    // In playback the file's range code wins: it is written into the command and the state's
    // history is cleared, so shots at the old range are not mixed with new ones.
    if (context.playback && h->rangeCode != command.rangeCode()) {
        command.setRangeCode(h->rangeCode);
        state.clearHistory();
        result.rangeCodeChanged = true;
    }
    // Index and metres follow the command's code, so in real time they track the code being sent
    // rather than the header's.
    state.rangeIndex = range_table::indexForCode(command.rangeCode());
    state.rangeMetres = range_table::metresForIndex(state.rangeIndex);
    state.dataByteCount = h->dataByteCount;

    TiltState& tilt = state.tilt;
    tilt.rollWord = h->rollWord;
    // rollValid is increased by the top bit of header byte 17 on each shot rather than assigned.
    tilt.rollValid += header[17] & 0x80;
    double roll = return_record::decodeTiltWord(h->rollWord).degrees();
    tilt.pitchWord = h->pitchWord;
    tilt.pitchValid += header[19] & 0x80;
    double pitch = return_record::decodeTiltWord(h->pitchWord).degrees();

    applyMountingFlips(pitch, roll, s.sonarFwdAft, s.zeroUpDown);
    // Offsets are added after the flips and the sum is clamped: a pitch of 85 with an offset of 10
    // gives 90.
    tilt.pitch = std::clamp(pitch + s.pitchOffset, -90.0, 90.0);
    tilt.roll = std::clamp(roll + s.rollOffset, -90.0, 90.0);
    tilt.accumulate(tilt.pitch, tilt.roll);

    // Roll correction turns the head angle by the head's roll once its valid flag has been seen,
    // or, with useExtPrd set, by the orientation sensor's roll when that reading is valid.
    if (s.rollCorrection != 0) {
        if (s.useExtPrd == 0 && tilt.rollValid != 0)
            state.headAngle += tilt.roll;
        else if (s.useExtPrd != 0 && context.externalRollValid)
            state.headAngle += context.externalRoll;
    }

    state.rawProfileRange = h->profileRange;
    // The history receives the angle after any roll correction.
    state.profileHistory.push(state.rawProfileRange, state.headAngle);
    result.accepted = true;
    return result;
}
