/*
 * Builds the messages for a serial port that failed to open. The orientation port reports only
 * refused settings. The sonar port reports those and then its unavailability.
 */
#include "shell/port_texts.h"

#include "shell/shell_texts.h"

using namespace shell_texts;

namespace {
// Either port: it opened, but refused its speed or framing.
QStringList refusedSettingsText(CommPortFailure failure, int comNumber)
{
    // Only a port that opened but refused its settings gets this text.
    if (failure != CommPortFailure::SettingsRefused)
        return {};
    return {QString::fromLatin1(kPortSettingsRefused).arg(comNumber)};
}
} // namespace

QStringList orientationPortTexts(CommPortFailure failure, int comNumber)
{
    return refusedSettingsText(failure, comNumber);
}

QStringList sonarPortTexts(CommPortFailure failure, int comNumber)
{
    // A sonar port that opened normally gets no text.
    if (failure == CommPortFailure::None)
        return {};
    return refusedSettingsText(failure, comNumber)
           << QString::fromLatin1(kSonarPortNotAvailable).arg(comNumber);
}
