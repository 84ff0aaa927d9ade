#include "document/settings_ini.h"

#include "document/ini_file.h"
#include "document/settings_location.h"

#include <algorithm>

namespace {

const QString kSystem = QStringLiteral("System Settings");
const QString kSonar = QStringLiteral("Sonar Settings");

QString real(const char* format, double value)
{
    return QString::asprintf(format, value);
}

// Integers from the file are held here before anything adds to them: wide enough for every
// value the program or a person would store (ports, baud rates, microseconds).
constexpr int kIntLimit = 0xFFFFFF;
constexpr int kScreenLimit = 32767; // the window system's coordinates are 16-bit
constexpr int kColourMask = 0xFFFFFF;

// Ranges the program's own commands can set; a real outside its range reads as the default.
struct RealRange {
    double low, high;
};
constexpr RealRange kZoomRange{0.5, 3.0};      // the zoom commands
constexpr RealRange kPipeSizeRange{0.0, 12.0}; // m, the pipe parameter dialog
constexpr RealRange kRangeMetres{0.12, 6.0};   // m, the range table (0.125 is saved as "0.12")
constexpr RealRange kShapeOffsetRange{-kScreenLimit, kScreenLimit}; // pixels

double withinOr(double value, RealRange range, double fallback)
{
    return value >= range.low && value <= range.high ? value : fallback;
}

// Values that go into the switch command, held to what the command's own controls allow: a
// byte of the command must never carry a wrapped-around number.
struct IntRange {
    int low, high;
};
constexpr IntRange kRangeIndexRange{0, 9}; // the range table
constexpr IntRange kGainRange{0, 40};      // dB
constexpr IntRange kTrainRange{0, 120};    // 3-degree units, 120 = 360 degrees
// 3-degree units, 120 = full circle. The settings panel can leave a width up to 120 in either
// mode's memory; the Sector-mode command itself narrows it to 60 when it applies it.
constexpr IntRange kSectorWidthRange{0, 120};
constexpr IntRange kPulseLengthRange{0, 255}; // µs, one command byte

int withinOr(int value, IntRange range, int fallback)
{
    return value >= range.low && value <= range.high ? value : fallback;
}

} // namespace

void loadSettings(const IniFile& ini, SonarSettings& s, const SettingsIoOptions& options)
{
    auto intKey = [&](const char* key, int fallback) {
        return std::clamp(ini.readInt(kSystem, QLatin1String(key), fallback), -kIntLimit, kIntLimit);
    };
    // Only the three colour bytes ever count; the byte above them is dropped.
    auto colourKey = [&](const char* key, int fallback) {
        return ini.readInt(kSystem, QLatin1String(key), fallback) & kColourMask;
    };
    auto screenKey = [&](const char* key, int fallback) {
        return std::clamp(ini.readInt(kSystem, QLatin1String(key), fallback), -kScreenLimit, kScreenLimit);
    };
    auto textKey = [&](const char* key, const QString& fallback) {
        return ini.readString(kSystem, QLatin1String(key), fallback);
    };
    auto realKey = [&](const char* key, const char* fallback) {
        return ini.readReal(kSystem, QLatin1String(key), QLatin1String(fallback));
    };

    // The head model is fixed whatever the file says.
    intKey("Sonar Type", 0);
    s.sonarType = 1;
    s.ipAddress = textKey("IP Address", QStringLiteral("192.168.0.5"));
    s.outputUdpAddress = textKey("Output UDP Address", QStringLiteral("192.168.0.23"));
    s.outputUdpPort = intKey("Output UDP Port", 4040);
    s.enableUdpOutputXyz = intKey("Enable UDP Output XYZ", 1);
    s.enableUdpOutputPrd = intKey("Enable UDP Output PRD", 0);
    s.sonarComPort = intKey("SonarComPort", 1);
    s.rts = intKey("RTS", 0);
    s.sendDelay = intKey("SendDelay", 0);
    s.readFileDirectory = textKey("Read File Directory", programFolder());
    s.writeFileDirectory = textKey("Write File Directory", programFolder());
    // These two take the directory text as their default, so a missing key reads as a number from it.
    s.autoSaveFileName = intKey("AutoSaveFileName", IniFile::leadingInt(s.writeFileDirectory));
    s.openFileFilterIndex = intKey("OpenFileFilterIndex", IniFile::leadingInt(s.writeFileDirectory));
    s.colorTable = intKey("ColorTable", 0);
    s.speedOfSound = withinOr(realKey("Speed of Sound", "1500"), {1400.0, 1600.0}, 1500.0);
    s.units = intKey("Units", 0);
    s.viewRangeMark = intKey("ViewRangeMark", 1);
    s.gridStyle = intKey("Grid Style", 0);
    s.grid = intKey("Grid", 1);
    s.playbackSpeed = std::min(intKey("Playback Speed", 0), 50);
    s.diagnosticsVisible = intKey("Diagnostics Visible", 1);
    s.settingsDlgVisible = intKey("SettingsDlgVisible", 1);
    s.useExtPrd = intKey("UseExtPRD", 0);
    s.enablePrdInput = intKey("EnablePRDInput", 0);
    s.prdComPort = intKey("PRDComPort", 3);
    s.prdComPortBaud = intKey("PRDComPortBaud", 38400);
    s.profileDispMode = intKey("ProfileDispMode", 0);
    s.zoom = withinOr(realKey("Zoom", "1.0"), kZoomRange, 1.0);
    s.pointsColor = colourKey("PointsColor", s.pointsColor);
    s.gridColor = colourKey("GridColor", s.gridColor);
    s.bkColor = colourKey("BKColor", s.bkColor);
    s.textColor = colourKey("TextColor", s.textColor);
    s.circleColor = colourKey("CircleColor", s.circleColor);
    s.lineColor = colourKey("LineColor", s.lineColor);
    s.pointSize = intKey("PointSize", s.pointSize);
    s.textSize = intKey("TextSize", s.textSize);
    s.displayPrd = intKey("Display PRD", s.displayPrd);
    s.rollCorrection = intKey("RollCorrection", s.rollCorrection);
    s.circleOffsetX = withinOr(realKey("CircleOffsetX", "500.0"), kShapeOffsetRange, 500.0);
    s.circleOffsetY = withinOr(realKey("CircleOffsetY", "500.0"), kShapeOffsetRange, 500.0);
    s.circleDiameter = withinOr(realKey("CircleDiameter", "1.0"), kPipeSizeRange, 1.0);
    s.horseShoeWidth = withinOr(realKey("HorseShoe Width", "1.6"), kPipeSizeRange, 1.6);
    s.horseShoeHeight = withinOr(realKey("HorseShoe Height", "2.0"), kPipeSizeRange, 2.0);
    s.pipeShape = intKey("PipeShape", s.pipeShape);
    s.displayPipeShape = intKey("DisplayPipeShape", s.displayPipeShape);
    s.ppMinRange = std::clamp(realKey("PPMinRange", "0.0"), 0.0, 2.5);

    if (!options.playback) {
        auto sonarInt = [&](const char* key, int fallback) {
            return std::clamp(ini.readInt(kSonar, QLatin1String(key), fallback), -kIntLimit, kIntLimit);
        };
        s.range =
            withinOr(ini.readReal(kSonar, QStringLiteral("Range"), QStringLiteral("1.")), kRangeMetres, 1.0);
        // Out of range reads like a missing key.
        auto commandInt = [&](const char* key, int fallback, IntRange range) {
            return withinOr(ini.readInt(kSonar, QLatin1String(key), fallback), range, fallback);
        };
        s.rangeIndex = commandInt("Range Index", 4, kRangeIndexRange);
        s.gain = commandInt("Gain", 6, kGainRange);
        s.sonarFwdAft = sonarInt("Sonar FWD/AFT", s.sonarFwdAft);
        s.zeroUpDown = sonarInt("Zero Up/Down", s.zeroUpDown);
        s.sonarUpDown = sonarInt("Sonar Up/Down", 0) & 0xFF;
        s.trainPolar = commandInt("Train Polar", 60, kTrainRange);
        s.trainSector = commandInt("Train Sector", 60, kTrainRange);
        s.trainSs = commandInt("Train SS", 30, kTrainRange);
        s.sectorWidthPolar = commandInt("SectorWidth Polar", 120, kSectorWidthRange);
        s.sectorWidthSector = commandInt("SectorWidth Sector", 60, kSectorWidthRange);
        sonarInt("Step Size", 3);
        s.stepSize = 3;
        sonarInt("Sector Mode", 1);
        s.sectorMode = 1;
        s.pulseLength = commandInt("Pulse Length", 10, kPulseLengthRange);

        if (options.settingsPanelExists) {
            s.settingsLeft = screenKey("Settings Left", 1000);
            s.settingsTop = screenKey("Settings Top", 80);
        }
        s.pitchOffset = std::clamp(realKey("Pitch Offset", "0.0"), -90.0, 90.0);
        s.rollOffset = std::clamp(realKey("Roll Offset", "0.0"), -90.0, 90.0);
    }
}

void saveSettings(IniFile& ini, const SonarSettings& s, const SettingsIoOptions& options)
{
    auto putInt = [&](const char* key, int value) { ini.writeInt(kSystem, QLatin1String(key), value); };
    auto putText = [&](const char* key, const QString& value) {
        ini.writeString(kSystem, QLatin1String(key), value);
    };

    putInt("Sonar Type", s.sonarType);
    putText("IP Address", s.ipAddress);
    putText("Output UDP Address", s.outputUdpAddress);
    putInt("Output UDP Port", s.outputUdpPort);
    putInt("Enable UDP Output XYZ", s.enableUdpOutputXyz);
    putInt("Enable UDP Output PRD", s.enableUdpOutputPrd);
    putInt("SonarComPort", s.sonarComPort);
    putInt("SonarComPortBaud", s.sonarComPortBaud);
    putInt("RTS", s.rts);
    putInt("SendDelay", s.sendDelay);
    putText("Read File Directory", s.readFileDirectory);
    putText("Write File Directory", s.writeFileDirectory);
    putInt("AutoSaveFileName", s.autoSaveFileName);
    putInt("OpenFileFilterIndex", s.openFileFilterIndex);
    putInt("ColorTable", s.colorTable);
    putText("Speed of Sound", real("%.1f", s.speedOfSound));
    putInt("Units", s.units);
    putInt("ViewRangeMark", s.viewRangeMark);
    putInt("Grid Style", s.gridStyle);
    putInt("Grid", s.grid);
    putInt("Playback Speed", s.playbackSpeed);
    putInt("Diagnostics Visible", s.diagnosticsVisible);
    putInt("SettingsDlgVisible", s.settingsDlgVisible);
    putInt("UseExtPRD", s.useExtPrd);
    putInt("EnablePRDInput", s.enablePrdInput);
    putInt("PRDComPort", s.prdComPort);
    putInt("PRDComPortBaud", s.prdComPortBaud);
    putInt("ProfileDispMode", s.profileDispMode);
    putText("Zoom", real("%.2f", s.zoom));
    putInt("PointsColor", s.pointsColor);
    putInt("GridColor", s.gridColor);
    putInt("BKColor", s.bkColor);
    putInt("TextColor", s.textColor);
    putInt("CircleColor", s.circleColor);
    putInt("LineColor", s.lineColor);
    putInt("PointSize", s.pointSize);
    putInt("TextSize", s.textSize);
    putInt("Display PRD", s.displayPrd);
    putInt("RollCorrection", s.rollCorrection);
    putText("CircleOffsetX", real("%10.4f", s.circleOffsetX));
    putText("CircleOffsetY", real("%10.4f", s.circleOffsetY));
    putText("CircleDiameter", real("%.2f", s.circleDiameter));
    putText("HorseShoe Width", real("%.2f", s.horseShoeWidth));
    putText("HorseShoe Height", real("%.2f", s.horseShoeHeight));
    putInt("PipeShape", s.pipeShape);
    putInt("DisplayPipeShape", s.displayPipeShape);
    putText("PPMinRange", real("%.2f", s.ppMinRange));
    if (options.settingsPanelExists) {
        putInt("Settings Left", s.settingsLeft);
        putInt("Settings Top", s.settingsTop);
        putInt("Settings Right", s.settingsRight);
        putInt("Settings Bottom", s.settingsBottom);
    }

    if (options.playback)
        return;
    auto sonarInt = [&](const char* key, int value) { ini.writeInt(kSonar, QLatin1String(key), value); };
    ini.writeString(kSonar, QStringLiteral("Range"), real("%.2f", s.range));
    sonarInt("Range Index", s.rangeIndex);
    sonarInt("Gain", s.gain);
    sonarInt("Train Polar", s.trainPolar);
    sonarInt("Train Sector", s.trainSector);
    sonarInt("Train SS", s.trainSs);
    sonarInt("SectorWidth Polar", s.sectorWidthPolar);
    sonarInt("SectorWidth Sector", s.sectorWidthSector);
    sonarInt("Step Size", 3);
    sonarInt("Sector Mode", s.sectorMode);
    sonarInt("Auto Settings", s.autoSettings);
    sonarInt("Frequency", s.frequency);
    sonarInt("Pulse Length", s.pulseLength);
    sonarInt("Absorption", s.absorption);
    sonarInt("Sonar Up/Down", s.sonarUpDown);
    sonarInt("Sonar FWD/AFT", s.sonarFwdAft);
    sonarInt("Zero Up/Down", s.zeroUpDown);
}

bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error)
{
    IniFile ini;
    QString reason;
    ini.load(path, &reason); // a missing file gives the defaults
    loadSettings(ini, settings, options);
    if (error)
        *error = reason;
    return reason.isEmpty();
}

bool saveSettingsFile(const QString& path, const SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error)
{
    IniFile ini;
    ini.load(path);
    saveSettings(ini, settings, options);
    return ini.save(path, error);
}
