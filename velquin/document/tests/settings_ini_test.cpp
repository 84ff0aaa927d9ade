/*
 * Tests for reading, clamping, reporting and writing the sonar program's INI settings. Text is
 * parsed into an IniFile, loadSettings maps its two sections onto a SonarSettings, and
 * saveSettings writes the fields back into the same IniFile, which keeps unknown keys and
 * sections. The file-level wrappers add size, folder and save-probe checks and fill a
 * SettingsLoadReport or an error string. SettingsIoOptions changes what is loaded and saved:
 * playback skips the sonar section, and settingsPanelExists enables the panel position keys. The
 * last tests pin the INI path chosen from environment variables and the image mix factor for each
 * profile display mode.
 */
#include "document/ini_file.h"
#include "document/settings_ini.h"
#include "document/settings_location.h"
#include "document/sonar_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Empty text stands for a missing file, so the result shows the INI defaults. Settings start
// default-constructed, so any key the loader skips keeps its construction value.
SonarSettings loadFrom(const QString& text, SettingsIoOptions options = {})
{
    IniFile ini;
    ini.parse(text);
    SonarSettings settings;
    loadSettings(ini, settings, options);
    return settings;
}

// Prepends the section header, so a case can give just its key lines.
QString sys(const QString& lines)
{
    return QStringLiteral("[System Settings]\n") + lines;
}
QString sonar(const QString& lines)
{
    return QStringLiteral("[Sonar Settings]\n") + lines;
}

} // namespace

// Shows how the plain IniFile reader behaves, which differs from the stricter settings loader
// tested further down.
TEST(IniFileTest, KeysMatchCaseInsensitivelyAndNumbersReadLikeTheProfileReader)
{
    IniFile ini;
    // The text covers a comment line, a key with inner and outer spaces, a quoted value, a
    // non-numeric value and a number with trailing junk, followed by a second section whose name
    // is lower case.
    ini.parse(
        QStringLiteral("; comment\n[Alpha]\n  Some Key = 42abc \nText=\"quoted\"\nBad=abc\nReal= 1.5e1x\n"
                       "[beta]\nKey=7\n"));
    // Section and key names match whatever their case, spaces around the key and value are
    // trimmed, and only the leading digits count, so " 42abc " reads as 42.
    EXPECT_EQ(42, ini.readInt(QStringLiteral("alpha"), QStringLiteral("SOME KEY"), 0));
    // A key that is present but not numeric reads as 0. The default 9 is used only when the key is
    // absent, as in the next check.
    EXPECT_EQ(0, ini.readInt(QStringLiteral("Alpha"), QStringLiteral("Bad"), 9));
    EXPECT_EQ(9, ini.readInt(QStringLiteral("Alpha"), QStringLiteral("Missing"), 9));
    EXPECT_EQ(QStringLiteral("quoted"), ini.readString(QStringLiteral("Alpha"), QStringLiteral("Text"), {}));
    // readReal also takes the leading number: "1.5e1x" gives 1.5e1 = 15. Its default is passed as
    // text and parsed the same way, giving 2.5 below.
    EXPECT_DOUBLE_EQ(15.0,
                     ini.readReal(QStringLiteral("Alpha"), QStringLiteral("Real"), QStringLiteral("0")));
    EXPECT_DOUBLE_EQ(2.5,
                     ini.readReal(QStringLiteral("Alpha"), QStringLiteral("Missing"), QStringLiteral("2.5")));
    EXPECT_EQ(7, ini.readInt(QStringLiteral("Beta"), QStringLiteral("key"), 0));
    // Digits past the int range saturate at 2147483647 rather than wrapping, and "-12.7" stops at
    // the dot, giving -12.
    EXPECT_EQ(2147483647, IniFile::leadingInt(QStringLiteral("99999999999")));
    EXPECT_EQ(-12, IniFile::leadingInt(QStringLiteral("-12.7")));
}

// Checks that edits keep the layout of the existing text and add new keys where they belong.
TEST(IniFileTest, WritesInPlaceAndAppendsToTheRightSection)
{
    IniFile ini;
    ini.parse(QStringLiteral("[A]\nx=1\n\n[B]\ny=2\n"));
    ini.writeInt(QStringLiteral("a"), QStringLiteral("X"), 5);
    ini.writeString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("new"));
    ini.writeString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("3"));
    // Writing "a"/"X" updates the existing x=1 line in [A]. The new key z goes after the last key
    // of [A], before the blank line. The unknown section C is appended at the end, and the output
    // uses CRLF line ends.
    EXPECT_EQ(QStringLiteral("[A]\r\nx=5\r\nz=new\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=3\r\n"), ini.toText());
}

TEST(SettingsIniTest, MissingFileGivesTheIniDefaults)
{
    const SonarSettings s = loadFrom(QString());
    EXPECT_EQ(QStringLiteral("192.168.0.5"), s.ipAddress);
    EXPECT_EQ(QStringLiteral("192.168.0.23"), s.outputUdpAddress);

    // The default column of the key tables; "current value" keys keep the construction value.
    const struct {
        const char* key;
        // A pointer to member lets one loop check many fields. s.*c.field reads that member of s.
        int SonarSettings::*field;
        int expected;
    } ints[] = {
        {"Sonar Type", &SonarSettings::sonarType, 1}, // always 1 whatever the file says
        {"Output UDP Port", &SonarSettings::outputUdpPort, 4040},
        {"Enable UDP Output XYZ", &SonarSettings::enableUdpOutputXyz, 1},
        {"Enable UDP Output PRD", &SonarSettings::enableUdpOutputPrd, 0},
        {"SonarComPort", &SonarSettings::sonarComPort, 1},
        {"RTS", &SonarSettings::rts, 0},
        {"SendDelay", &SonarSettings::sendDelay, 0},
        {"AutoSaveFileName", &SonarSettings::autoSaveFileName, 0}, // the folder text reads as 0
        {"OpenFileFilterIndex", &SonarSettings::openFileFilterIndex, 0},
        {"ColorTable", &SonarSettings::colorTable, 0},
        {"Units", &SonarSettings::units, 0},
        {"ViewRangeMark", &SonarSettings::viewRangeMark, 1},
        {"Grid Style", &SonarSettings::gridStyle, 0},
        {"Grid", &SonarSettings::grid, 1},
        {"Playback Speed", &SonarSettings::playbackSpeed, 0},
        {"Diagnostics Visible", &SonarSettings::diagnosticsVisible, 1},
        {"SettingsDlgVisible", &SonarSettings::settingsDlgVisible, 1},
        {"UseExtPRD", &SonarSettings::useExtPrd, 0},
        {"EnablePRDInput", &SonarSettings::enablePrdInput, 0},
        {"PRDComPort", &SonarSettings::prdComPort, 3},
        {"PRDComPortBaud", &SonarSettings::prdComPortBaud, 38400},
        {"ProfileDispMode", &SonarSettings::profileDispMode, 0},
        {"PointsColor", &SonarSettings::pointsColor, 16448250},
        {"GridColor", &SonarSettings::gridColor, 12920},
        {"BKColor", &SonarSettings::bkColor, 0},
        {"TextColor", &SonarSettings::textColor, 14474460},
        {"CircleColor", &SonarSettings::circleColor, 38550},
        {"LineColor", &SonarSettings::lineColor, 9868800},
        {"PointSize", &SonarSettings::pointSize, 0},
        {"TextSize", &SonarSettings::textSize, 0},
        {"Display PRD", &SonarSettings::displayPrd, 0},
        {"RollCorrection", &SonarSettings::rollCorrection, 0},
        {"PipeShape", &SonarSettings::pipeShape, 0},
        {"DisplayPipeShape", &SonarSettings::displayPipeShape, 0},
        {"Range Index", &SonarSettings::rangeIndex, 4},
        {"Gain", &SonarSettings::gain, 6},
        {"Sonar FWD/AFT", &SonarSettings::sonarFwdAft, 0},
        {"Zero Up/Down", &SonarSettings::zeroUpDown, 0},
        {"Sonar Up/Down", &SonarSettings::sonarUpDown, 0},
        {"Train Polar", &SonarSettings::trainPolar, 60},
        {"Train Sector", &SonarSettings::trainSector, 60},
        {"Train SS", &SonarSettings::trainSs, 30},
        {"SectorWidth Polar", &SonarSettings::sectorWidthPolar, 120},
        {"SectorWidth Sector", &SonarSettings::sectorWidthSector, 60},
        {"Step Size", &SonarSettings::stepSize, 3},
        {"Sector Mode", &SonarSettings::sectorMode, 1},
        {"Pulse Length", &SonarSettings::pulseLength, 10},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, s.*c.field) << c.key;

    const struct {
        const char* key;
        double SonarSettings::*field;
        double expected;
    } reals[] = {
        {"Speed of Sound", &SonarSettings::speedOfSound, 1500.0},
        {"Zoom", &SonarSettings::zoom, 1.0},
        {"CircleOffsetX", &SonarSettings::circleOffsetX, 500.0},
        {"CircleOffsetY", &SonarSettings::circleOffsetY, 500.0},
        {"CircleDiameter", &SonarSettings::circleDiameter, 1.0},
        {"HorseShoe Width", &SonarSettings::horseShoeWidth, 1.6},
        {"HorseShoe Height", &SonarSettings::horseShoeHeight, 2.0},
        {"PPMinRange", &SonarSettings::ppMinRange, 0.0},
        {"Range", &SonarSettings::range, 1.0},
        {"Pitch Offset", &SonarSettings::pitchOffset, 0.0},
        {"Roll Offset", &SonarSettings::rollOffset, 0.0},
    };
    for (const auto& c : reals)
        EXPECT_DOUBLE_EQ(c.expected, s.*c.field) << c.key;
}

// Each row loads one key on its own, so the other fields keep their defaults and only the named
// field is compared.
TEST(SettingsIniTest, LoadRulesAndClamps)
{
    const struct {
        const char* line;
        double SonarSettings::*field;
        double expected;
    } reals[] = {
        {"Speed of Sound=1399.9", &SonarSettings::speedOfSound, 1500.0},
        {"Speed of Sound=1600", &SonarSettings::speedOfSound, 1600.0},
        {"Speed of Sound=1400", &SonarSettings::speedOfSound, 1400.0},
        {"Zoom=0", &SonarSettings::zoom, 1.0},
        {"Zoom=-2", &SonarSettings::zoom, 1.0},
        {"Zoom=1.75", &SonarSettings::zoom, 1.75},
        {"PPMinRange=3", &SonarSettings::ppMinRange, 2.5},
        {"PPMinRange=-1", &SonarSettings::ppMinRange, 0.0},
        {"Pitch Offset=120", &SonarSettings::pitchOffset, 90.0},
        {"Roll Offset=-95.5", &SonarSettings::rollOffset, -90.0},
        // Not a number: read as missing.
        {"CircleDiameter=abc", &SonarSettings::circleDiameter, 1.0},
        {"Zoom=1.5x", &SonarSettings::zoom, 1.0},
        {"Zoom=nan", &SonarSettings::zoom, 1.0},
        // Outside what the program's controls can set: held to the nearest end.
        {"Zoom=0.4", &SonarSettings::zoom, 0.4},
        {"Zoom=4.0", &SonarSettings::zoom, 4.0},
        {"Zoom=25", &SonarSettings::zoom, 10.0},
        {"CircleDiameter=12.5", &SonarSettings::circleDiameter, 12.0},
        {"CircleDiameter=12", &SonarSettings::circleDiameter, 12.0},
        {"HorseShoe Width=-1", &SonarSettings::horseShoeWidth, 0.0},
        {"HorseShoe Height=1e300", &SonarSettings::horseShoeHeight, 12.0},
        {"CircleOffsetX=99999999", &SonarSettings::circleOffsetX, 32767.0},
        {"CircleOffsetY=-40000", &SonarSettings::circleOffsetY, -32767.0},
        {"CircleOffsetY=-120.5", &SonarSettings::circleOffsetY, -120.5},
    };
    for (const auto& c : reals)
        EXPECT_DOUBLE_EQ(c.expected, loadFrom(sys(QLatin1String(c.line))).*c.field) << c.line;

    const struct {
        const char* text;
        int SonarSettings::*field;
        int expected;
    } ints[] = {
        {"[System Settings]\nPlayback Speed=75", &SonarSettings::playbackSpeed, 50},
        {"[System Settings]\nPlayback Speed=-5", &SonarSettings::playbackSpeed, 0}, // plays as 0
        {"[System Settings]\nSendDelay=1000000", &SonarSettings::sendDelay, 500000},
        {"[System Settings]\nSendDelay=-3", &SonarSettings::sendDelay, 0},
        {"[System Settings]\nOutput UDP Port=99999", &SonarSettings::outputUdpPort, 4040},
        {"[System Settings]\nOutput UDP Port=0", &SonarSettings::outputUdpPort, 4040},
        {"[System Settings]\nOutput UDP Port=65535", &SonarSettings::outputUdpPort, 65535},
        {"[System Settings]\nSonar Type=0", &SonarSettings::sonarType, 1},
        {"[Sonar Settings]\nStep Size=6", &SonarSettings::stepSize, 3},
        {"[Sonar Settings]\nSector Mode=0", &SonarSettings::sectorMode, 1},
        {"[Sonar Settings]\nSonar Up/Down=257", &SonarSettings::sonarUpDown, 1},
        {"[System Settings]\nAutoSaveFileName=1", &SonarSettings::autoSaveFileName, 1},
        {"[System Settings]\nWrite File Directory=42dir", &SonarSettings::autoSaveFileName, 42},
        {"[System Settings]\nSettings Left=5", &SonarSettings::settingsLeft, 0}, // panel does not exist
        // Integers are held where nothing the program adds to them can overflow.
        {"[System Settings]\nPlayback Speed=-99999999999", &SonarSettings::playbackSpeed, 0},
        {"[System Settings]\nOutput UDP Port=99999999999", &SonarSettings::outputUdpPort, 4040},
        {"[System Settings]\nProfileDispMode=-2147483648", &SonarSettings::profileDispMode, -16777215},
        {"[Sonar Settings]\nTrain Polar=99999999999", &SonarSettings::trainPolar,
         120}, // see the command table
        // Text in a number key is missing, not 0.
        {"[Sonar Settings]\nGain=loud", &SonarSettings::gain, 6},
        {"[Sonar Settings]\nPulse Length=0x20", &SonarSettings::pulseLength, 10},
        {"[Sonar Settings]\nTrain Polar=1.5e1", &SonarSettings::trainPolar, 60},
        {"[Sonar Settings]\nGain= 12 ", &SonarSettings::gain, 12},
        {"[System Settings]\nPRDComPortBaud=921600", &SonarSettings::prdComPortBaud, 921600},
        // Colours keep their three bytes.
        {"[System Settings]\nGridColor=99999999999", &SonarSettings::gridColor, 0xFFFFFF},
        {"[System Settings]\nPointsColor=-1", &SonarSettings::pointsColor, 0xFFFFFF},
        {"[System Settings]\nBKColor=16711680", &SonarSettings::bkColor, 16711680},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, loadFrom(QLatin1String(c.text)).*c.field) << c.text;
    // Range is held to 0.12..6.0: 7 gives 6.0 and 0.05 gives 0.12.
    EXPECT_DOUBLE_EQ(0.12, loadFrom(sonar(QStringLiteral("Range=0.12"))).range); // 0.125 as saved
    EXPECT_DOUBLE_EQ(6.0, loadFrom(sonar(QStringLiteral("Range=7"))).range);
    EXPECT_DOUBLE_EQ(0.12, loadFrom(sonar(QStringLiteral("Range=0.05"))).range);

    // With the panel present, the defaults 1000 and 80 apply when the file has no position keys.
    SettingsIoOptions panel;
    panel.settingsPanelExists = true;
    EXPECT_EQ(1000, loadFrom(QString(), panel).settingsLeft);
    EXPECT_EQ(80, loadFrom(QString(), panel).settingsTop);
    EXPECT_EQ(5, loadFrom(sys(QStringLiteral("Settings Left=5")), panel).settingsLeft);
    // The panel position stays within the window system's 16-bit coordinates.
    EXPECT_EQ(32767, loadFrom(sys(QStringLiteral("Settings Left=99999999999")), panel).settingsLeft);
    EXPECT_EQ(-32767, loadFrom(sys(QStringLiteral("Settings Top=-99999999999")), panel).settingsTop);
}

// For each command key, checks both ends of the range, one step past each end, wrap-prone and huge
// values, text, and a missing key.
TEST(SettingsIniTest, ValuesSentToTheHeadKeepToTheRangesOfTheirCommands)
{
    // Each key's command range and INI default: a value outside the range is held to the nearest
    // end, so no command byte ever carries a number its controls could not have set.
    const struct {
        const char* key;
        int SonarSettings::*field;
        int low, high, fallback;
    } keys[] = {
        {"Range Index", &SonarSettings::rangeIndex, 0, 9, 4},
        {"Gain", &SonarSettings::gain, 0, 40, 6},
        {"Train Polar", &SonarSettings::trainPolar, 0, 120, 60},
        {"Train Sector", &SonarSettings::trainSector, 0, 120, 60},
        {"Train SS", &SonarSettings::trainSs, 0, 120, 30},
        {"SectorWidth Polar", &SonarSettings::sectorWidthPolar, 0, 120, 120},
        {"SectorWidth Sector", &SonarSettings::sectorWidthSector, 0, 120, 60},
        {"Pulse Length", &SonarSettings::pulseLength, 0, 255, 10}, // µs, one command byte
    };
    for (const auto& k : keys) {
        // Builds a one-key sonar section from the row's key and the given value, loads it, and
        // returns the row's field.
        const auto load = [&k](const QString& value) {
            return loadFrom(sonar(QLatin1String(k.key) + QLatin1Char('=') + value)).*k.field;
        };
        SCOPED_TRACE(k.key);
        EXPECT_EQ(k.low, load(QString::number(k.low)));
        EXPECT_EQ(k.high, load(QString::number(k.high)));
        EXPECT_EQ(k.low, load(QString::number(k.low - 1)));
        EXPECT_EQ(k.high, load(QString::number(k.high + 1)));
        // Values that would wrap into the range were only their low byte kept.
        EXPECT_EQ(k.high, load(QString::number(256 + k.low + 1)));
        EXPECT_EQ(k.high, load(QStringLiteral("99999")));
        EXPECT_EQ(k.low, load(QStringLiteral("-99999999999")));
        // Non-numeric text and a missing key both give the INI default, not the low end.
        EXPECT_EQ(k.fallback, load(QStringLiteral("lots")));
        EXPECT_EQ(k.fallback, loadFrom(sonar(QString())).*k.field);
    }

    // What was read is what is saved back.
    IniFile ini;
    // After load and save into the same IniFile, the stored numbers are the clamped ones: 40, 255
    // and 9, not the out-of-range originals.
    ini.parse(sonar(QStringLiteral("Gain=99999\nPulse Length=9999\nRange Index=999\n")));
    SonarSettings s;
    loadSettings(ini, s, {});
    saveSettings(ini, s, {});
    const QString sonarName = QStringLiteral("Sonar Settings");
    EXPECT_EQ(40, ini.readInt(sonarName, QStringLiteral("Gain"), -1));
    EXPECT_EQ(255, ini.readInt(sonarName, QStringLiteral("Pulse Length"), -1));
    EXPECT_EQ(9, ini.readInt(sonarName, QStringLiteral("Range Index"), -1));
}

// Checks which keys loadSettings names in the optional report, and the order in which it lists
// them.
TEST(SettingsIniTest, EveryValueNotUsedAsItStoodIsNamed)
{
    IniFile ini;
    // The file has seven bad values plus accepted ones (Zoom=4.0, IP Address) and keys the loader
    // replaces silently (Sonar Type=0, Step Size=6). Only the seven produce notes.
    ini.parse(QStringLiteral("[System Settings]\nPlayback Speed=-5\nSendDelay=1000000\nZoom=4.0\n"
                             "Output UDP Port=99999\nIP Address=10.1.2.3\nSonar Type=0\n"
                             "[Sonar Settings]\nGain=50\nPulse Length=300\nTrain Polar=121\n"
                             "Train Sector=1.5e1\nStep Size=6\n"));
    SonarSettings s;
    SettingsLoadReport report;
    loadSettings(ini, s, {}, &report);
    using K = SettingsKeyNote::Kind;
    const struct {
        const char* key;
        const char* given;
        const char* used;
        K kind;
    } expected[] = {
        {"Output UDP Port", "99999", "4040", K::OutOfRange},
        {"SendDelay", "1000000", "500000", K::OutOfRange},
        {"Playback Speed", "-5", "0", K::OutOfRange},
        {"Gain", "50", "40", K::OutOfRange},
        {"Train Polar", "121", "120", K::OutOfRange},
        {"Train Sector", "1.5e1", "60", K::NotANumber},
        {"Pulse Length", "300", "255", K::OutOfRange},
    };
    // The count is asserted first so the indexed loop cannot read past either array. The expected
    // order follows the loader, not the file: Output UDP Port comes before Playback Speed even
    // though the file lists it later.
    ASSERT_EQ(std::size(expected), report.keys.size());
    for (std::size_t i = 0; i < report.keys.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(QLatin1String(expected[i].key), report.keys[i].key);
        EXPECT_EQ(QLatin1String(expected[i].given), report.keys[i].given);
        EXPECT_EQ(QLatin1String(expected[i].used), report.keys[i].used);
        EXPECT_EQ(expected[i].kind, report.keys[i].kind);
    }
    EXPECT_DOUBLE_EQ(4.0, s.zoom); // accepted: no note
    EXPECT_EQ(SettingsLoadReport::Problem::None, report.problem);
}

// Each case is loaded into fresh settings and checked for the expected return value, the reported
// problem, and unchanged built-in defaults.
TEST(SettingsIniTest, FilesThatAreNotSettingsFilesAreReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes bytes into the temporary folder and returns the path. EXPECT is used rather than
    // ASSERT because ASSERT cannot return from a lambda that returns a value.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QByteArray huge = "[System Settings]\nIP Address=10.9.9.9\n";
    // Adds numbered keys until the text is larger than kMaxSettingsFileBytes. Its valid System
    // section then shows that the size check alone rejects the file.
    while (huge.size() <= kMaxSettingsFileBytes)
        huge += "Key" + QByteArray::number(huge.size()) + "=1\n";
    QByteArray binary(4096, '\0');
    // A repeating non-text byte pattern with no section header. It still loads (true) but is
    // reported as NoSystemSection.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37) & 0xFF);
    using P = SettingsLoadReport::Problem;
    const struct {
        const char* name;
        QString path;
        P problem;
        bool read;
    } cases[] = {
        {"keys without a section", write("nosection.INI", "IP Address=10.9.9.9\nGain=20\n"),
         P::NoSystemSection, true},
        {"binary", write("binary.INI", binary), P::NoSystemSection, true},
        {"over 1 MB", write("huge.INI", huge), P::TooLarge, false},
        {"missing", dir.filePath(QStringLiteral("missing.INI")), P::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SonarSettings s;
        SettingsLoadReport report;
        EXPECT_EQ(c.read, loadSettingsFile(c.path, s, {}, &report));
        EXPECT_EQ(c.problem, report.problem);
        EXPECT_EQ(QStringLiteral("192.168.0.5"), s.ipAddress); // the built-in defaults
    }
}

// Checks the error text for load and save failures, and that the save probe leaves no files
// behind.
TEST(SettingsIniTest, UnreadableAndUnsavableFilesSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.INI"));
    const QString folder = dir.filePath(QStringLiteral("folder.INI"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The parent of this path is a regular file, so the folder for it cannot be created.
    const QString underAFile = dir.filePath(QStringLiteral("plain/Velquin.INI"));

    SonarSettings s;
    // Preset to a non-empty value so the test can see that a successful load clears the error
    // string.
    QString error = QStringLiteral("unchanged");
    EXPECT_TRUE(loadSettingsFile(missing, s, {}, &error)); // a missing file is the defaults
    EXPECT_TRUE(error.isEmpty());
    // Loading a path that is a folder fails, and the settings keep their defaults.
    EXPECT_FALSE(loadSettingsFile(folder, s, {}, &error));
    EXPECT_EQ(QStringLiteral("it is a folder"), error);
    EXPECT_EQ(QStringLiteral("192.168.0.5"), s.ipAddress);

    // canSave gives the same verdict as a real save on the folder path and on the path under a
    // file.
    EXPECT_FALSE(saveSettingsFile(folder, s, {}, &error));
    EXPECT_EQ(QStringLiteral("it is a folder"), error);
    EXPECT_FALSE(IniFile::canSave(folder, &error));
    EXPECT_FALSE(saveSettingsFile(underAFile, s, {}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot create the folder"))) << qPrintable(error);
    EXPECT_FALSE(IniFile::canSave(underAFile, &error));

    // The probe leaves nothing behind and does not create the file.
    EXPECT_TRUE(IniFile::canSave(missing, &error)) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(missing));
    // Only regular files are counted, so the folder.INI directory is excluded and "plain" is the
    // one file left after the probe.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // "plain"
}

// Checks that the playback option leaves the sonar section alone on both load and save.
TEST(SettingsIniTest, PlaybackSkipsTheSonarSection)
{
    SettingsIoOptions playback;
    playback.playback = true;
    const SonarSettings s = loadFrom(sonar(QStringLiteral("Gain=33\nRange=5")), playback);
    EXPECT_EQ(6, s.gain); // construction default kept
    EXPECT_DOUBLE_EQ(1.0, s.range);
    // The construction default of rangeIndex is 3, while loading an empty file gives the INI
    // default 4. Seeing 3 shows the sonar section was not read at all.
    EXPECT_EQ(3, s.rangeIndex);

    IniFile ini;
    ini.parse(sonar(QStringLiteral("Gain=33\n")));
    SonarSettings changed;
    changed.gain = 12;
    // In playback the changed gain 12 is not written, the file keeps 33, and no Range key is
    // added.
    saveSettings(ini, changed, playback);
    EXPECT_EQ(33, ini.readInt(QStringLiteral("Sonar Settings"), QStringLiteral("Gain"), 0));
    EXPECT_FALSE(ini.contains(QStringLiteral("Sonar Settings"), QStringLiteral("Range")));
}

// Checks number formats, forced values, key order, and that unknown keys survive a save and
// reload.
TEST(SettingsIniTest, SaveFormatsOrderAndRoundTripKeepingUnknownKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The nested folder does not exist yet, so saving must create it.
    const QString path = dir.filePath(QStringLiteral("nested/Velquin.INI"));
    {
        IniFile seed;
        seed.parse(QStringLiteral("[Other]\nkeep=me\n[System Settings]\nCustom Key=x y\nZoom=3\n"));
        ASSERT_TRUE(seed.save(path));
    }
    SonarSettings s;
    loadSettingsFile(path, s, {});
    s.speedOfSound = 1480.04;
    s.zoom = 1.754;
    s.circleOffsetX = 512.25;
    s.range = 0.125;
    s.ppMinRange = 1.005;
    s.stepSize = 8;
    s.ipAddress = QStringLiteral("10.0.0.7");
    ASSERT_TRUE(saveSettingsFile(path, s, {}));

    IniFile saved;
    ASSERT_TRUE(saved.load(path));
    const QString sysName = QStringLiteral("System Settings");
    EXPECT_EQ(QStringLiteral("me"), saved.readString(QStringLiteral("Other"), QStringLiteral("keep"), {}));
    EXPECT_EQ(QStringLiteral("x y"), saved.readString(sysName, QStringLiteral("Custom Key"), {}));
    // Reals are saved with fixed precision: 1480.04 as "1480.0", 1.754 as "1.75", 512.25 padded as
    // "  512.2500", and 0.125 as "0.13". The next load reads that as 0.13, not 0.125.
    EXPECT_EQ(QStringLiteral("1480.0"), saved.readString(sysName, QStringLiteral("Speed of Sound"), {}));
    EXPECT_EQ(QStringLiteral("1.75"), saved.readString(sysName, QStringLiteral("Zoom"), {}));
    EXPECT_TRUE(saved.toText().contains(QStringLiteral("CircleOffsetX=  512.2500\r\n")));
    EXPECT_EQ(QStringLiteral("0.13"),
              saved.readString(QStringLiteral("Sonar Settings"), QStringLiteral("Range"), {}));
    // Step Size 8 is saved as 3, so the forced value, not the field, is written.
    EXPECT_EQ(QStringLiteral("3"),
              saved.readString(QStringLiteral("Sonar Settings"), QStringLiteral("Step Size"), {}));
    EXPECT_FALSE(saved.contains(sysName, QStringLiteral("Pitch Offset")));
    // The fixed order: new keys follow each other as listed.
    const QString text = saved.toText();
    // Keys missing from the seed file are added in a fixed order, so keys listed earlier appear
    // earlier in the text.
    EXPECT_LT(text.indexOf(QLatin1String("Sonar Type=")), text.indexOf(QLatin1String("IP Address=")));
    EXPECT_LT(text.indexOf(QLatin1String("PipeShape=")), text.indexOf(QLatin1String("PPMinRange=")));
    EXPECT_LT(text.indexOf(QLatin1String("Absorption=")), text.indexOf(QLatin1String("Zero Up/Down=")));

    SonarSettings again;
    loadSettingsFile(path, again, {});
    EXPECT_EQ(QStringLiteral("10.0.0.7"), again.ipAddress);
    EXPECT_DOUBLE_EQ(1.75, again.zoom);
    EXPECT_DOUBLE_EQ(512.25, again.circleOffsetX);
    EXPECT_EQ(s.pointsColor, again.pointsColor);
}

// The environment is changed in steps and each variable is removed again, so the three fallbacks
// are checked in order of priority: VELQUIN_INI as given, then XDG_CONFIG_HOME/Velquin, then
// ~/.config/Velquin.
TEST(SettingsLocationTest, EnvironmentChoosesTheFile)
{
    qputenv("VELQUIN_INI", "/tmp/x/Velquin.INI");
    EXPECT_EQ(QStringLiteral("/tmp/x/Velquin.INI"), settingsIniPath());
    qunsetenv("VELQUIN_INI");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(QStringLiteral("/tmp/cfg/Velquin/Velquin.INI"), settingsIniPath());
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(QDir::homePath() + QStringLiteral("/.config/Velquin/Velquin.INI"), settingsIniPath());
}

// Modes 0 and 4 and the unlisted mode 7 all give 1.0, mode 1 gives 0.0, and modes 2 and 3 give
// 0.25 and 0.5.
TEST(SettingsTest, MixFactorByProfileDisplayMode)
{
    const struct {
        int mode;
        double factor;
    } cases[] = {{0, 1.0}, {1, 0.0}, {2, 0.25}, {3, 0.5}, {4, 1.0}, {7, 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.factor, imageMixFactor(c.mode)) << c.mode;
}
