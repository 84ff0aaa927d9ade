/*
 * Assembles one sonar data record from three inputs: the operator settings, the command bytes
 * about to be sent, and the per-shot RecordSource with its time stamp, header, echo bytes, shot
 * period and orientation. Every field is copied across unchanged except the shown train angle.
 */
#include "link/record_building.h"

#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "link/switch_command.h"

SonarDataRecord makeSonarDataRecord(const SonarSettings& settings, const SwitchCommand& command,
                                    const RecordSource& source)
{
    // When the source carries no angle, trainAngleShown derives one from the command's train byte
    // and the two up/down settings.
    const int shownTrain = source.trainAngleShown.value_or(
        trainAngleShown(command.train(), settings.sonarUpDown, settings.zeroUpDown));

    SonarDataRecord r;
    r.date = source.timeStamp.date;
    r.time = source.timeStamp.time;
    r.milliseconds = source.timeStamp.milliseconds;
    // Only an enablePrdInput of exactly 1 turns orientation on; any other value counts as off.
    r.orientationEnabled = settings.enablePrdInput == 1;
    r.stepDirection = source.stepDirection;
    r.sonarFwdAft = settings.sonarFwdAft;
    r.sectorMode = settings.sectorMode;
    r.stepSize = command.stepSize();
    r.gain = command.gain();
    r.sectorWidth = command.sectorWidth();
    r.trainAngleShown = shownTrain;
    r.rangeCode = command.rangeCode();
    r.absorption = command.absorption();
    r.zeroUpDown = settings.zeroUpDown;
    r.commandByte20 = command.byte(SwitchCommand::Constant20);
    r.pulseLength = command.pulseLength();
    r.speedOfSound = settings.speedOfSound;
    r.shotPeriodMs = source.shotPeriodMs;
    r.orientation = source.orientation;
    r.header = source.header;
    r.echoTail = QByteArray(reinterpret_cast<const char*>(source.echoes.data()), int(source.echoes.size()));
    return r;
}
