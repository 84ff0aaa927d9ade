#pragma once

#include "document/sonar_settings.h"

#include <QString>

#include <vector>

class IniFile;

// Which optional groups a load or save touches.
struct SettingsIoOptions {
    bool playback = false;            // "Sonar Settings" is read and written only when playback is off
    bool settingsPanelExists = false; // the panel position keys are read/written only when the panel exists
};

// A key whose value in the file was not used as it stood.
struct SettingsKeyNote {
    enum class Kind {
        OutOfRange, // held to the nearest value its command byte or control can carry, or the default
        NotANumber, // read as missing: the default
    };
    QString key;
    QString given; // the value text in the file
    QString used;  // the value now in use, as it is saved
    Kind kind = Kind::OutOfRange;
};

// What a load of the settings file met, for the operator to be told once.
struct SettingsLoadReport {
    enum class Problem {
        None,
        Unreadable,      // exists but cannot be read (a folder, no permission): the defaults
        TooLarge,        // over kMaxSettingsFileBytes: not read, the defaults
        NoSystemSection, // read, but without "[System Settings]": its keys are the defaults
    };
    Problem problem = Problem::None;
    QString reason; // the system's reason for Unreadable
    std::vector<SettingsKeyNote> keys;
};

// A settings file is a few kilobytes; anything this large is not one, and reading it would
// hold up the start.
constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// Loads every key of Velquin.INI into the settings, as one table of keys (section, field,
// range, default) says. A missing key takes its default; a value that is not a number reads as
// missing; a number outside the range its command byte or control can carry is held to the
// nearest end (a few keys named in the table take their default instead). Each value not used as
// it stood is noted in *report. The switch command bytes that follow from the loaded values are
// applied by applyLoadedSettings (link layer).
void loadSettings(const IniFile& ini, SonarSettings& settings, const SettingsIoOptions& options,
                  SettingsLoadReport* report = nullptr);

// Writes the settings into the document in the fixed order and formats; other keys and
// sections stay as they are.
void saveSettings(IniFile& ini, const SonarSettings& settings, const SettingsIoOptions& options);

// Convenience: read the file at path into settings. A missing file gives all defaults and
// counts as read; a file that exists but cannot be read (a folder, no permission) also gives
// the defaults, but returns false with the reason in *error.
bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error = nullptr);
// The same, with everything the load met in *report; false for Unreadable and TooLarge.
bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      SettingsLoadReport* report);
// Convenience: update the file at path keeping whatever else it holds. False when it cannot be
// written, with the reason in *error.
bool saveSettingsFile(const QString& path, const SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error = nullptr);
