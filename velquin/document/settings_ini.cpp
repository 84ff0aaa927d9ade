#include "document/settings_ini.h"

#include "document/ini_file.h"
#include "document/settings_location.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kSystem = QStringLiteral("System Settings");
const QString kSonar = QStringLiteral("Sonar Settings");

// Integers without a range of their own are held here before anything adds to them: wide
// enough for every value the program or a person would store (baud rates, COM numbers).
constexpr double kIntLimit = 0xFFFFFF;
constexpr double kScreenLimit = 32767; // the window system's coordinates are 16-bit
constexpr int kColourMask = 0xFFFFFF;

enum Flag : unsigned {
    kSonarSection = 1u << 0,   // "Sonar Settings": read and written only outside playback
    kPanel = 1u << 1,          // read and written only when the settings panel exists
    kNotLoaded = 1u << 2,      // written only
    kNotSaved = 1u << 3,       // read only
    kIgnored = 1u << 4,        // read, but the field keeps its fixed value
    kColour = 1u << 5,         // only the three colour bytes count
    kLowByte = 1u << 6,        // only the low byte counts
    kDefaultLow = 1u << 7,     // a value below the range reads as the default, not the low end
    kDefaultOutside = 1u << 8, // a value outside the range reads as the default
    kProgramFolder = 1u << 9,  // the default is the program's folder
    kFolderNumber = 1u << 10,  // the default is the number the record folder's text starts with
    kOfflineOnly = 1u << 11,   // read only outside playback, in "System Settings"
};

// One key of Velquin.INI: where it lives, its field, the range a value may take (what the
// command byte or control that uses it can carry) and its default. Load, save and defaults all
// follow this table; its order is the order keys are saved.
struct Key {
    const char* name;
    unsigned flags;
    int SonarSettings::*intField;
    double SonarSettings::*realField;
    QString SonarSettings::*textField;
    double low, high;
    const char* defaultText; // nullptr: the field's current value
    const char* format;      // printf format of a real when saved
};

constexpr Key intKey(const char* name, int SonarSettings::*field, double low, double high,
                     const char* defaultText, unsigned flags = 0)
{
    return {name, flags, field, nullptr, nullptr, low, high, defaultText, nullptr};
}

constexpr Key realKey(const char* name, double SonarSettings::*field, double low, double high,
                      const char* defaultText, const char* format, unsigned flags = 0)
{
    return {name, flags, nullptr, field, nullptr, low, high, defaultText, format};
}

constexpr Key textKey(const char* name, QString SonarSettings::*field, const char* defaultText,
                      unsigned flags = 0)
{
    return {name, flags, nullptr, nullptr, field, 0, 0, defaultText, nullptr};
}

using S = SonarSettings;
constexpr double kWide = kIntLimit;
// The longest pause before a command that leaves the head's watchdog second time to answer.
constexpr double kMaxSendDelayUs = 500000;

const Key kKeys[] = {
    intKey("Sonar Type", &S::sonarType, -kWide, kWide, "0", kIgnored),
    textKey("IP Address", &S::ipAddress, "192.168.0.5"),
    textKey("Output UDP Address", &S::outputUdpAddress, "192.168.0.23"),
    intKey("Output UDP Port", &S::outputUdpPort, 1, 65535, "4040", kDefaultOutside),
    intKey("Enable UDP Output XYZ", &S::enableUdpOutputXyz, -kWide, kWide, "1"),
    intKey("Enable UDP Output PRD", &S::enableUdpOutputPrd, -kWide, kWide, "0"),
    intKey("SonarComPort", &S::sonarComPort, -kWide, kWide, "1"),
    intKey("SonarComPortBaud", &S::sonarComPortBaud, -kWide, kWide, nullptr, kNotLoaded),
    intKey("RTS", &S::rts, -kWide, kWide, "0"),
    intKey("SendDelay", &S::sendDelay, 0, kMaxSendDelayUs, "0"),
    textKey("Read File Directory", &S::readFileDirectory, nullptr, kProgramFolder),
    textKey("Write File Directory", &S::writeFileDirectory, nullptr, kProgramFolder),
    intKey("AutoSaveFileName", &S::autoSaveFileName, -kWide, kWide, nullptr, kFolderNumber),
    intKey("OpenFileFilterIndex", &S::openFileFilterIndex, -kWide, kWide, nullptr, kFolderNumber),
    intKey("ColorTable", &S::colorTable, -kWide, kWide, "0"),
    realKey("Speed of Sound", &S::speedOfSound, 1400, 1600, "1500", "%.1f", kDefaultOutside),
    intKey("Units", &S::units, -kWide, kWide, "0"),
    intKey("ViewRangeMark", &S::viewRangeMark, -kWide, kWide, "1"),
    intKey("Grid Style", &S::gridStyle, -kWide, kWide, "0"),
    intKey("Grid", &S::grid, -kWide, kWide, "1"),
    intKey("Playback Speed", &S::playbackSpeed, 0, 50, "0"), // ms; a negative period plays as fast as 0
    intKey("Diagnostics Visible", &S::diagnosticsVisible, -kWide, kWide, "1"),
    intKey("SettingsDlgVisible", &S::settingsDlgVisible, -kWide, kWide, "1"),
    intKey("UseExtPRD", &S::useExtPrd, -kWide, kWide, "0"),
    intKey("EnablePRDInput", &S::enablePrdInput, -kWide, kWide, "0"),
    intKey("PRDComPort", &S::prdComPort, -kWide, kWide, "3"),
    intKey("PRDComPortBaud", &S::prdComPortBaud, -kWide, kWide, "38400"),
    intKey("ProfileDispMode", &S::profileDispMode, -kWide, kWide, "0"),
    // 0 or less reads as 1; the image keeps its centre inside at every zoom up to 10.
    realKey("Zoom", &S::zoom, 0.0001, 10, "1.0", "%.2f", kDefaultLow),
    intKey("PointsColor", &S::pointsColor, -kWide, kWide, nullptr, kColour),
    intKey("GridColor", &S::gridColor, -kWide, kWide, nullptr, kColour),
    intKey("BKColor", &S::bkColor, -kWide, kWide, nullptr, kColour),
    intKey("TextColor", &S::textColor, -kWide, kWide, nullptr, kColour),
    intKey("CircleColor", &S::circleColor, -kWide, kWide, nullptr, kColour),
    intKey("LineColor", &S::lineColor, -kWide, kWide, nullptr, kColour),
    intKey("PointSize", &S::pointSize, -kWide, kWide, nullptr),
    intKey("TextSize", &S::textSize, -kWide, kWide, nullptr),
    intKey("Display PRD", &S::displayPrd, -kWide, kWide, nullptr),
    intKey("RollCorrection", &S::rollCorrection, -kWide, kWide, nullptr),
    realKey("CircleOffsetX", &S::circleOffsetX, -kScreenLimit, kScreenLimit, "500.0", "%10.4f"),
    realKey("CircleOffsetY", &S::circleOffsetY, -kScreenLimit, kScreenLimit, "500.0", "%10.4f"),
    realKey("CircleDiameter", &S::circleDiameter, 0, 12, "1.0", "%.2f"), // m, the pipe dialog
    realKey("HorseShoe Width", &S::horseShoeWidth, 0, 12, "1.6", "%.2f"),
    realKey("HorseShoe Height", &S::horseShoeHeight, 0, 12, "2.0", "%.2f"),
    intKey("PipeShape", &S::pipeShape, -kWide, kWide, nullptr),
    intKey("DisplayPipeShape", &S::displayPipeShape, -kWide, kWide, nullptr),
    realKey("PPMinRange", &S::ppMinRange, 0, 2.5, "0.0", "%.2f"),
    intKey("Settings Left", &S::settingsLeft, -kScreenLimit, kScreenLimit, "1000", kPanel | kOfflineOnly),
    intKey("Settings Top", &S::settingsTop, -kScreenLimit, kScreenLimit, "80", kPanel | kOfflineOnly),
    intKey("Settings Right", &S::settingsRight, -kScreenLimit, kScreenLimit, nullptr, kPanel | kNotLoaded),
    intKey("Settings Bottom", &S::settingsBottom, -kScreenLimit, kScreenLimit, nullptr, kPanel | kNotLoaded),
    realKey("Pitch Offset", &S::pitchOffset, -90, 90, "0.0", nullptr, kNotSaved | kOfflineOnly),
    realKey("Roll Offset", &S::rollOffset, -90, 90, "0.0", nullptr, kNotSaved | kOfflineOnly),

    // m; 0.125 is saved as "0.12". The range code follows from it, and the index from the code.
    realKey("Range", &S::range, 0.12, 6, "1.", "%.2f", kSonarSection),
    intKey("Range Index", &S::rangeIndex, 0, 9, "4", kSonarSection),
    intKey("Gain", &S::gain, 0, 40, "6", kSonarSection),                // dB, command byte 8
    intKey("Train Polar", &S::trainPolar, 0, 120, "60", kSonarSection), // 3-degree units
    intKey("Train Sector", &S::trainSector, 0, 120, "60", kSonarSection),
    intKey("Train SS", &S::trainSs, 0, 120, "30", kSonarSection),
    intKey("SectorWidth Polar", &S::sectorWidthPolar, 0, 120, "120", kSonarSection),
    intKey("SectorWidth Sector", &S::sectorWidthSector, 0, 120, "60", kSonarSection),
    intKey("Step Size", &S::stepSize, -kWide, kWide, "3", kSonarSection | kIgnored),
    intKey("Sector Mode", &S::sectorMode, -kWide, kWide, "1", kSonarSection | kIgnored),
    intKey("Auto Settings", &S::autoSettings, -kWide, kWide, nullptr, kSonarSection | kNotLoaded),
    intKey("Frequency", &S::frequency, -kWide, kWide, nullptr, kSonarSection | kNotLoaded),
    intKey("Pulse Length", &S::pulseLength, 0, 255, "10", kSonarSection), // µs, one command byte
    intKey("Absorption", &S::absorption, -kWide, kWide, nullptr, kSonarSection | kNotLoaded),
    // The mounting keys are plain values here; how they pair is decided after the load.
    intKey("Sonar Up/Down", &S::sonarUpDown, -kWide, kWide, "0", kSonarSection | kLowByte),
    intKey("Sonar FWD/AFT", &S::sonarFwdAft, -kWide, kWide, nullptr, kSonarSection),
    intKey("Zero Up/Down", &S::zeroUpDown, -kWide, kWide, nullptr, kSonarSection),
};

// Values the fixed keys take whatever the file says.
void applyFixedValues(SonarSettings& s)
{
    s.sonarType = 1;
    s.stepSize = 3;
    s.sectorMode = 1;
}

bool touched(const Key& key, const SettingsIoOptions& options)
{
    if ((key.flags & (kSonarSection | kOfflineOnly)) && options.playback)
        return false;
    return !(key.flags & kPanel) || options.settingsPanelExists;
}

const QString& sectionOf(const Key& key)
{
    return (key.flags & kSonarSection) ? kSonar : kSystem;
}

QString numberText(const Key& key, double value)
{
    if (key.intField)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 10);
}

// The value text as a number, or nothing when it is not one (the whole text must be the number).
std::optional<double> parseNumber(const Key& key, const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    if (key.intField) {
        const qlonglong v = trimmed.toLongLong(&ok, 10);
        return ok ? std::optional<double>(double(v)) : std::nullopt;
    }
    const double v = trimmed.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

double defaultOf(const Key& key, const SonarSettings& s)
{
    if (key.flags & kFolderNumber)
        return IniFile::leadingInt(s.writeFileDirectory);
    if (!key.defaultText)
        return key.intField ? double(s.*key.intField) : s.*key.realField;
    return IniFile::leadingReal(QString::fromLatin1(key.defaultText));
}

void store(const Key& key, double value, SonarSettings& s)
{
    if (key.realField) {
        s.*key.realField = value;
        return;
    }
    int v = static_cast<int>(std::clamp(value, -kIntLimit, kIntLimit));
    if (key.flags & kColour)
        v &= kColourMask;
    if (key.flags & kLowByte)
        v &= 0xFF;
    s.*key.intField = v;
}

void loadKey(const IniFile& ini, const Key& key, SonarSettings& s, SettingsLoadReport* report)
{
    const QString& section = sectionOf(key);
    const QString name = QLatin1String(key.name);
    if (key.textField) {
        const QString fallback =
            (key.flags & kProgramFolder) ? programFolder() : QLatin1String(key.defaultText);
        s.*key.textField = ini.readString(section, name, fallback);
        return;
    }
    const double fallback = defaultOf(key, s);
    if (!ini.contains(section, name)) {
        store(key, fallback, s);
        return;
    }
    const QString given = ini.readString(section, name, QString());
    const std::optional<double> number = parseNumber(key, given);
    SettingsKeyNote note{name, given.trimmed(), QString(), SettingsKeyNote::Kind::NotANumber};
    double value = fallback;
    if (number) {
        value = *number;
        if (value < key.low || value > key.high) {
            note.kind = SettingsKeyNote::Kind::OutOfRange;
            const bool toDefault =
                (key.flags & kDefaultOutside) || ((key.flags & kDefaultLow) && value < key.low);
            value = toDefault ? fallback : std::clamp(value, key.low, key.high);
        } else {
            store(key, value, s);
            return;
        }
    }
    store(key, value, s);
    if (report && !(key.flags & kIgnored)) {
        note.used = key.realField
                        ? QString::asprintf(key.format ? key.format : "%g", s.*key.realField).trimmed()
                        : numberText(key, s.*key.intField);
        report->keys.push_back(note);
    }
}

} // namespace

void loadSettings(const IniFile& ini, SonarSettings& s, const SettingsIoOptions& options,
                  SettingsLoadReport* report)
{
    for (const Key& key : kKeys) {
        if ((key.flags & kNotLoaded) || !touched(key, options))
            continue;
        loadKey(ini, key, s, report);
    }
    applyFixedValues(s);
}

void saveSettings(IniFile& ini, const SonarSettings& s, const SettingsIoOptions& options)
{
    for (const Key& key : kKeys) {
        if ((key.flags & kNotSaved) || !touched(key, options))
            continue;
        const QString& section = sectionOf(key);
        const QString name = QLatin1String(key.name);
        if (key.textField)
            ini.writeString(section, name, s.*key.textField);
        else if (key.realField)
            ini.writeString(section, name, QString::asprintf(key.format, s.*key.realField));
        else
            ini.writeInt(section, name, key.intField == &S::stepSize ? 3 : s.*key.intField);
    }
}

bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error)
{
    SettingsLoadReport report;
    const bool read = loadSettingsFile(path, settings, options, &report);
    if (error)
        *error = report.reason;
    return read;
}

bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      SettingsLoadReport* report)
{
    SettingsLoadReport local;
    SettingsLoadReport& r = report ? *report : local;
    IniFile ini;
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxSettingsFileBytes) {
        // A settings file is a few kilobytes; a huge one is not ours and would stall the start.
        r.problem = SettingsLoadReport::Problem::TooLarge;
        r.reason = QStringLiteral("larger than 1 MB");
    } else if (!ini.load(path, &r.reason) && !r.reason.isEmpty()) {
        r.problem = SettingsLoadReport::Problem::Unreadable;
    } else if (info.exists() && !ini.hasSection(kSystem)) {
        r.problem = SettingsLoadReport::Problem::NoSystemSection;
    }
    if (r.problem == SettingsLoadReport::Problem::TooLarge ||
        r.problem == SettingsLoadReport::Problem::Unreadable)
        ini = IniFile();
    loadSettings(ini, settings, options, &r);
    return r.problem != SettingsLoadReport::Problem::TooLarge &&
           r.problem != SettingsLoadReport::Problem::Unreadable;
}

bool saveSettingsFile(const QString& path, const SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error)
{
    IniFile ini;
    ini.load(path);
    saveSettings(ini, settings, options);
    return ini.save(path, error);
}
