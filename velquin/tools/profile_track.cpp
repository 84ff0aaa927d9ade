/*
 * Replays recorded sonar records into profile points without painting an image. restoreRecord
 * copies a record's settings into the shared SonarSettings and SwitchCommand, decodeHeader runs
 * the shot header decoder in playback mode, and paintShot turns the profile history into one
 * SectionPoint for the sink. The calls for a record must come in that order, since the header
 * decode reads the orientation and paintShot the date, time and count that restoreRecord stored.
 */
#include "profile_track.h"

#include "display/scan_converter.h"
#include "display/sonar_shot_painter.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/header_decoder.h"
#include "link/range_table.h"
#include "link/switch_command.h"

// Holds references to settings and command, which must outlive the track.
ProfileTrack::ProfileTrack(SonarSettings& settings, SwitchCommand& command, PointSink sink)
    : settings_(settings), command_(command), sink_(std::move(sink)) {}

// The same restore as the playback document's, less the image.
void ProfileTrack::restoreRecord(const SonarDataRecord& record) {
    ++records_;
    // Saved before stepDirection is overwritten, so the decoder sees the last two directions.
    state_.previousStepDirection = state_.stepDirection;
    state_.stepDirection = record.stepDirection;
    settings_.sonarUpDown = record.sonarUpDown;
    settings_.sonarFwdAft = record.sonarFwdAft;
    settings_.sectorMode = record.sectorMode;
    settings_.stepSize = record.stepSize;
    command_.setByte(SwitchCommand::Gain, record.gain);
    settings_.gain = record.gain;
    command_.setSectorWidth(record.sectorWidth);
    // Compared against the command's current range code before it is replaced, so a range change
    // drops the profile history.
    if (record.rangeCode != command_.rangeCode())
        state_.clearHistory();
    command_.setRangeCode(record.rangeCode);
    settings_.rangeIndex = RangeTable::indexForCode(record.rangeCode);
    settings_.range = RangeTable::metresForIndex(settings_.rangeIndex);
    command_.setAbsorption(record.absorption);
    settings_.absorption = record.absorption;
    if (record.commandByte20)
        command_.setByte(SwitchCommand::Constant20, *record.commandByte20);
    command_.setByte(SwitchCommand::Constant9, record.commandByte9);
    settings_.zeroUpDown = record.zeroUpDown;
    command_.setPulseLength(record.pulseLength);
    command_.setByte(SwitchCommand::Constant22, 0);
    orientation_ = record.orientation;
    date_ = record.date;
    time_ = record.time + QLatin1Char('.') + record.milliseconds;
}

bool ProfileTrack::decodeHeader(const SonarDataRecord& record) {
    HeaderDecodeContext context;
    context.settings = &settings_;
    context.command = &command_;
    context.playback = true;
    context.externalRollValid = orientation_.rollValid;
    context.externalRoll = orientation_.roll;
    return decodeShotHeader(record.header.data(), record.header.size(), context, state_).accepted;
}

// Both arguments are unused; the point comes from the history entry two shots back.
void ProfileTrack::paintShot(const SonarDataRecord&, const std::array<std::uint8_t, 640>&) {
    const ProfileHistory::Entry& e0 = state_.profileHistory.twoShotsBack();
    const ProfilePoint point = ScanConverter::profilePoint(scanParametersFor(state_, settings_, command_),
                                                           ProfileSample{e0.rawRange, e0.angle});
    state_.previousHeadAngle = state_.headAngle;
    state_.previousRawProfileRange = state_.rawProfileRange;
    ++state_.shotCounter;
    // Counts every shot, with or without range, so points() is non-zero once any shot is painted.
    ++points_;

    const XyzPoint xyz = xyzForProfilePoint(point, orientation_.depth);
    SectionPoint p;
    p.x = xyz.x;
    p.y = xyz.y;
    p.z = xyz.z;
    p.zValid = orientation_.depthValid;
    p.hasRange = point.hasRange;
    p.angle = point.angle;
    // The count of records restored so far, i.e. the 1-based index of the current record.
    p.record = records_;
    p.date = date_;
    p.time = time_;
    sink_(p);
}
