/*
 * Record handling shared by playback and file tools. It checks a record's header without side
 * effects, and copies a record's stored settings into the settings, switch command and shot state.
 * It also decodes the header in playback mode with the record's external roll. The return value of
 * restorePlayedRecord tells the caller whether an image must be cleared.
 */
#include "display/played_record.h"

#include "document/sonar_data_record.h"
#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "link/return_record.h"
#include "link/shot_state.h"
#include "link/switch_command.h"

bool playedHeaderAccepted(const SonarDataRecord& record)
{
    return return_record::decodeHeader(record.header.data(), record.header.size()).has_value();
}

bool restorePlayedRecord(const SonarDataRecord& record, SonarSettings& settings, SwitchCommand& command,
                         ShotState& state)
{
    // The old direction is saved before it is overwritten, so the state holds both the previous
    // and the current step direction.
    state.previousStepDirection = state.stepDirection;
    state.stepDirection = record.stepDirection;
    settings.sonarUpDown = record.sonarUpDown;
    settings.sonarFwdAft = record.sonarFwdAft;
    settings.sectorMode = record.sectorMode;
    settings.stepSize = record.stepSize;
    // The head line draws one step ahead with the command's step size.
    command.setStepSize(static_cast<std::uint8_t>(record.stepSize));

    command.setByte(SwitchCommand::Gain, record.gain);
    settings.gain = record.gain;
    command.setSectorWidth(record.sectorWidth);
    // Compared before setRangeCode overwrites it. The history is cleared only on an actual change,
    // so consecutive records with one range keep their history.
    const bool rangeChanged = record.rangeCode != command.rangeCode();
    if (rangeChanged)
        state.clearHistory();
    command.setRangeCode(record.rangeCode);
    // The settings' index and metres are derived from the range code through the range table, not
    // taken from the record.
    settings.rangeIndex = range_table::indexForCode(record.rangeCode);
    settings.range = range_table::metresForIndex(settings.rangeIndex);
    command.setAbsorption(record.absorption);
    settings.absorption = record.absorption;

    // Byte 20 is optional in a record; without it the command keeps the byte it already had.
    if (record.commandByte20)
        command.setByte(SwitchCommand::Constant20, *record.commandByte20);
    command.setByte(SwitchCommand::Constant9, record.commandByte9);
    settings.zeroUpDown = record.zeroUpDown;
    state.shotPeriodMs = record.shotPeriodMs;
    command.setPulseLength(record.pulseLength);
    // Byte 22 is set to 0 for every record.
    command.setByte(SwitchCommand::Constant22, 0);
    return rangeChanged;
}

HeaderDecodeResult decodePlayedHeader(const SonarDataRecord& record, const ExternalOrientation& orientation,
                                      SonarSettings& settings, SwitchCommand& command, ShotState& state)
{
    HeaderDecodeContext context;
    context.settings = &settings;
    context.command = &command;
    context.playback = true;
    context.externalRollValid = orientation.rollValid;
    context.externalRoll = orientation.roll;
    // Builds the same context as playRecordShot, so both paths decode a header alike.
    return decodeShotHeader(record.header.data(), record.header.size(), context, state);
}
