/*
 * Applies the rules for range, gain, sector width, train angle and profile mode to the settings
 * and switch command that SonarControls holds by reference; the caller refreshes when a function
 * returns true. Range changes go through setRangeIndex, which keeps rangeIndex, range in metres
 * and the command's range code in step. Sector and train changes end in rememberForMode, so the
 * per-mode copies follow the command bytes, and train changes recompute the shown angle. Angles
 * are counted in 3-degree units, so each delta of one moves 9 degrees.
 */
#include "shell/sonar_controls.h"

#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "link/switch_command.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kFullCircle = 120; // 3-degree units
constexpr int kMaxGain = 40;     // dB

// Like the C library's atof: leading blanks, the longest number, 0 when there is none.
double realValue(const QString& text)
{
    // The text is turned into Latin-1 bytes because strtod and strtol need a C string; parsing
    // stops at the first character that cannot continue a number.
    const QByteArray bytes = text.toLatin1();
    return std::strtod(bytes.constData(), nullptr);
}

long integerValue(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::strtol(bytes.constData(), nullptr, 10);
}

// The nearest multiple of 9 degrees, halves up, in 3-degree units. Large inputs are limited
// first so that the arithmetic cannot overflow.
int nineDegreeUnits(double degrees)
{
    // Worked example: 20 degrees gives floor(25 / 9) = 2, so 6 units (18 degrees); 4.5 degrees
    // gives floor(9.5 / 9) = 1, so 3 units. The 100000 limit keeps the result near 33333, well
    // inside int.
    const double limited = std::min(degrees, 100000.0);
    return 3 * static_cast<int>(std::floor((limited + 5.0) / 9.0));
}
} // namespace

void SonarControls::recomputeTrainAngle()
{
    trainAngle = trainAngleShown(command.train(), settings.sonarUpDown, settings.zeroUpDown);
}

void SonarControls::setRangeIndex(int index)
{
    // Out-of-table indexes are clamped here, so rangeFromPosition can pass any slider position.
    settings.rangeIndex = std::clamp(index, 0, range_table::kCount - 1);
    settings.range = range_table::metresForIndex(settings.rangeIndex);
    command.setRangeCode(range_table::codeForMetres(settings.range));
}

void SonarControls::rememberForMode()
{
    // Mode 0 and mode 1 each keep their own sector width and train; mode 2 keeps only a train, and
    // any other mode stores nothing.
    switch (settings.sectorMode) {
    case 0:
        settings.sectorWidthSector = command.sectorWidth();
        settings.trainSector = command.train();
        break;
    case 1:
        settings.sectorWidthPolar = command.sectorWidth();
        settings.trainPolar = command.train();
        break;
    case 2: settings.trainSs = command.train(); break;
    default: break;
    }
}

bool SonarControls::rangeStep(int delta, Source source)
{
    const int index = std::clamp(settings.rangeIndex + delta, 0, range_table::kCount - 1);
    // At either end of the table the clamped index equals the current one, so an up-down press
    // changes nothing and returns false. A Command source still rewrites the same index and asks
    // for a refresh and an image clear.
    if (source == Source::UpDown && index == settings.rangeIndex)
        return false;
    setRangeIndex(index);
    clearPending = true;
    return true;
}

bool SonarControls::gainStep(int delta, Source source)
{
    const int gain = std::clamp(settings.gain + delta, 0, kMaxGain);
    const bool changed = gain != settings.gain;
    if (changed) {
        settings.gain = gain;
        command.setGain(gain);
    }
    // A hot-key or menu gain change always asks for a refresh, even when the gain is already at 0
    // or 40 and nothing changed.
    return changed || source == Source::Command;
}

bool SonarControls::sectorStep(int delta)
{
    const int units = std::clamp(command.sectorWidth() + 3 * delta, 0, kFullCircle);
    command.setSectorWidth(static_cast<std::uint8_t>(units));
    // A full 360-degree sector forces the train to 60 units (half of 120). The call to
    // rememberForMode then also stores that train for the current mode.
    if (units == kFullCircle) {
        command.setTrain(60);
        settings.trainPolar = 60;
        recomputeTrainAngle();
    }
    rememberForMode();
    return true;
}

bool SonarControls::trainStep(int delta)
{
    // The train cannot be moved while the sector covers the full circle.
    if (command.sectorWidth() >= kFullCircle)
        return false;
    // With sonarUpDown set the direction is reversed. Below 0 the train wraps to 120 and above 120
    // it wraps to 0: train 0 with delta -1 (not up-down) gives -3, so 120.
    int units = command.train() + (settings.sonarUpDown ? -3 * delta : 3 * delta);
    if (units < 0)
        units = kFullCircle;
    else if (units > kFullCircle)
        units = 0;
    command.setTrain(static_cast<std::uint8_t>(units));
    recomputeTrainAngle();
    rememberForMode();
    return true;
}

bool SonarControls::profileStep(int delta)
{
    // A positive delta lowers the mode number; the result stays within 0 to 4.
    settings.profileDispMode = std::clamp(settings.profileDispMode - delta, 0, 4);
    return true;
}

void SonarControls::rangeFromPosition(int position)
{
    setRangeIndex(position);
    clearPending = true;
}

bool SonarControls::keyIn(KeyInKind kind, const QString& input)
{
    // Only the first 16 characters are read. An empty entry is refused before any parsing.
    const QString text = input.left(16);
    if (text.isEmpty())
        return false;
    switch (kind) {
    case KeyInKind::Range: {
        double metres = realValue(text);
        if (metres < 0.0)
            return false;
        // With units set to feet, a typed value is divided by 3 into metres. The prompt's feet
        // list is three times its metres list, so typing 18 gives 6.
        if (settings.units >= 1)
            metres /= 3.0;
        const std::uint8_t code = range_table::codeForMetres(metres);
        command.setRangeCode(code);
        const int index = range_table::indexForCode(code);
        // The index is derived from the code, not from the typed metres, so an entry between table
        // values settles on the range the code stands for.
        if (index != settings.rangeIndex) {
            settings.rangeIndex = index;
            settings.range = range_table::metresForIndex(index);
        }
        return true;
    }
    case KeyInKind::Gain: {
        const long gain = integerValue(text);
        if (gain < 0)
            return false;
        // The comparison uses the unlimited value: with gain at 40, typing 50 still enters this
        // branch and stores min(50, 40) = 40.
        if (gain != settings.gain) {
            settings.gain = static_cast<int>(std::min<long>(gain, kMaxGain));
            command.setGain(settings.gain);
        }
        return true;
    }
    case KeyInKind::Sector: {
        const double degrees = realValue(text);
        if (degrees < 0.0)
            return false;
        int units = nineDegreeUnits(degrees);
        if (units != command.sectorWidth()) {
            // The limit is applied only after the width is found to differ. Mode 0 is capped at 60
            // units (180 degrees), the other modes at 120: typing 360 gives 120 units, or 60 in
            // mode 0.
            units = std::clamp(units, 0, settings.sectorMode == 0 ? kFullCircle / 2 : kFullCircle);
            command.setSectorWidth(static_cast<std::uint8_t>(units));
            rememberForMode();
        }
        return true;
    }
    case KeyInKind::Train: {
        const double degrees = realValue(text);
        if (degrees < 0.0)
            return false;
        int units = nineDegreeUnits(degrees);
        // Typing 351 gives floor(356 / 9) = 39, so 117 units. 360 gives exactly 120 and is kept;
        // 365 gives 123 and wraps to 0.
        if (units > kFullCircle)
            units = 0;
        // Up-down mirroring is applied after the wrap, so an entry of 0 is sent as 120.
        if (settings.sonarUpDown)
            units = kFullCircle - units;
        if (units != command.train()) {
            command.setTrain(static_cast<std::uint8_t>(units));
            recomputeTrainAngle();
            rememberForMode();
        }
        return true;
    }
    }
    return false;
}

QString keyInPrompt(SonarControls::KeyInKind kind, int units)
{
    switch (kind) {
    case SonarControls::KeyInKind::Range:
        // Any non-zero units value selects the feet prompt.
        return units == 0 ? QStringLiteral("Range (0.125, 0.25, 0.5, 0.75, 1,..,6) m")
                          : QStringLiteral("Range (0.375, 0.75, 1.5, 2.25, 3,..,18) ft ");
    case SonarControls::KeyInKind::Gain: return QStringLiteral("Key In Gain: (0-40dB)");
    case SonarControls::KeyInKind::Sector: return QStringLiteral("Key In Sctor Width: (0-360 deg.)");
    case SonarControls::KeyInKind::Train: return QStringLiteral("Key In Train Angle: (0-351 deg.)");
    }
    return {};
}
