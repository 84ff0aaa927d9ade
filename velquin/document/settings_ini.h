#pragma once

#include "document/sonar_settings.h"

#include <QString>

class IniFile;

// Which optional groups a load or save touches.
struct SettingsIoOptions {
    bool playback = false;            // "Sonar Settings" is read and written only when playback is off
    bool settingsPanelExists = false; // the panel position keys are read/written only when the panel exists
};

// Loads every key of Velquin.INI into the settings in the fixed order, applying the load rules
// and clamps. Missing keys take the INI defaults; non-numbers read as 0. Integers are held to a
// range where the program's arithmetic on them cannot overflow (screen positions to the window
// system's 16-bit coordinates, colours to their 24 bits); a real outside the range the program's own
// commands can set reads like a missing key, and so does a value sent to the head (range index,
// gain, trains, sector widths, pulse length) outside the range of its command. The switch command
// bytes that follow from the loaded values are applied by applyLoadedSettings (link layer).
void loadSettings(const IniFile& ini, SonarSettings& settings, const SettingsIoOptions& options);

// Writes the settings into the document in the fixed order and formats; other keys and
// sections stay as they are.
void saveSettings(IniFile& ini, const SonarSettings& settings, const SettingsIoOptions& options);

// Convenience: read the file at path into settings. A missing file gives all defaults and
// counts as read; a file that exists but cannot be read (a folder, no permission) also gives
// the defaults, but returns false with the reason in *error.
bool loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error = nullptr);
// Convenience: update the file at path keeping whatever else it holds. False when it cannot be
// written, with the reason in *error.
bool saveSettingsFile(const QString& path, const SonarSettings& settings, const SettingsIoOptions& options,
                      QString* error = nullptr);
