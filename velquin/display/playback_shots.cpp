#include "display/playback_shots.h"

#include "display/sonar_image.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/header_decoder.h"
#include "link/range_table.h"
#include "link/switch_command.h"

#include <algorithm>

PlaybackShots::PlaybackShots(SonarSettings &settings, SwitchCommand &command, SonarImage &image,
                             const CSonarBitmap &colours, ProfilePointOutput *profileOutput)
    : settings_(settings),
      command_(command),
      image_(image),
      profileOutput_(profileOutput),
      painter_(image, colours, profileOutput)
{
}

void PlaybackShots::restoreRecord(const SonarDataRecord &record)
{
    state_.previousStepDirection = state_.stepDirection;
    state_.stepDirection = record.stepDirection;
    settings_.sonarUpDown = record.sonarUpDown;
    settings_.sonarFwdAft = record.sonarFwdAft;
    settings_.sectorMode = record.sectorMode;
    settings_.stepSize = record.stepSize;
    // The head line draws one step ahead with the command's step size.
    command_.setStepSize(static_cast<std::uint8_t>(record.stepSize));

    command_.setByte(SwitchCommand::Gain, record.gain);
    settings_.gain = record.gain;
    command_.setSectorWidth(record.sectorWidth);
    // A file whose range changes would otherwise paint the new scale over the old one.
    if (record.rangeCode != command_.rangeCode()) {
        state_.clearHistory();
        image_.clear(std::uint32_t(settings_.bkColor));
    }
    command_.setRangeCode(record.rangeCode);
    settings_.rangeIndex = RangeTable::indexForCode(record.rangeCode);
    settings_.range = RangeTable::metresForIndex(settings_.rangeIndex);
    command_.setAbsorption(record.absorption);
    settings_.absorption = record.absorption;

    if (record.commandByte20)
        command_.setByte(SwitchCommand::Constant20, *record.commandByte20);
    command_.setByte(SwitchCommand::Constant9, record.commandByte9);
    settings_.zeroUpDown = record.zeroUpDown;
    state_.shotPeriodMs = record.shotPeriodMs;
    command_.setPulseLength(record.pulseLength);
    command_.setByte(SwitchCommand::Constant22, 0);

    orientation_ = record.orientation;
    if (profileOutput_) {
        profileOutput_->setLabel(xyzLabel(record.date, record.time, record.milliseconds));
        profileOutput_->setDepth(record.orientation.depth);
    }
}

bool PlaybackShots::decodeHeader(const SonarDataRecord &record)
{
    HeaderDecodeContext context;
    context.settings = &settings_;
    context.command = &command_;
    context.playback = true;
    context.externalRollValid = orientation_.rollValid;
    context.externalRoll = orientation_.roll;
    const HeaderDecodeResult decoded =
        decodeShotHeader(record.header.data(), record.header.size(), context, state_);
    if (decoded.rangeCodeChanged)
        image_.clear(std::uint32_t(settings_.bkColor));
    return decoded.accepted;
}

void PlaybackShots::paintShot(const SonarDataRecord &record, const std::array<std::uint8_t, 640> &echoLine)
{
    std::copy(echoLine.begin(), echoLine.end(), state_.workingLine.begin());
    state_.echoHistory.shift(state_.workingLine);
    painter_.paintShot(state_, settings_, command_);
    state_.previousHeadAngle = state_.headAngle;
    state_.previousRawProfileRange = state_.rawProfileRange;
    ++state_.shotCounter;
    if (paintedHook_)
        paintedHook_(record);
}

void PlaybackShots::endOfFile()
{
    if (endOfFileHook_)
        endOfFileHook_();
    image_.clear(std::uint32_t(settings_.bkColor));
    state_.clearHistory();
    state_.shotCounter = 0;
}
