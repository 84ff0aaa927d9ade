#pragma once

#include "document/sonar_settings.h"

#include <QString>

class IniFile;

// Which optional groups a load or save touches.
struct SettingsIoOptions {
    bool playback = false;             // "Sonar Settings" is read and written only when playback is off
    bool settingsPanelExists = false;  // the panel position keys are read/written only when the panel exists
};

// Loads every key of Velquin.INI into the settings in the fixed order, applying the load rules
// and clamps. Missing keys take the INI defaults; non-numbers read as 0. The switch command
// bytes that follow from the loaded values are applied by applyLoadedSettings (link layer).
void loadSettings(const IniFile& ini, SonarSettings& settings, const SettingsIoOptions& options);

// Writes the settings into the document in the fixed order and formats; other keys and
// sections stay as they are.
void saveSettings(IniFile& ini, const SonarSettings& settings, const SettingsIoOptions& options);

// Convenience: read the file at path (missing file = all defaults) into settings.
void loadSettingsFile(const QString& path, SonarSettings& settings, const SettingsIoOptions& options);
// Convenience: update the file at path keeping whatever else it holds. False when it cannot be written.
bool saveSettingsFile(const QString& path, const SonarSettings& settings, const SettingsIoOptions& options);
