#pragma once

#include "document/sonar_settings.h"

// What a command's enabled and checked state depends on, gathered once per menu refresh.
struct CommandContext {
    explicit CommandContext(const SonarSettings& s) : settings(s) {}
    const SonarSettings& settings;
    bool playback = false;
    bool held = false;
    bool panelShown = false;
    bool diagnosticsShown = false; // the window, not only the setting
    bool pipeFigures = false;      // [Pipe Figures] Show Pipe Figures
    bool pipeRun = false;          // [Pipe Run] Show Pipe Run
    bool fullScreen = false;
    bool textMode = false;
    bool measureMode = false;
    bool moveShapeMode = false;
    bool helpOpen = false;
};

// When a command may run.
enum class Availability {
    Always,
    LiveOnly,      // not during playback: the head's settings come from the file then
    WithPipeShape, // only while the pipe shape is drawn
    Never,
};

// What the document does after the row's settings change.
enum class AfterChange {
    Nothing,
    Repaint,
    SettingsRefresh,   // both settings surfaces, then the picture
    TrainAngle,        // the shown train angle depends on the field, then a settings refresh
    DiagnosticsWindow, // show or hide the window to match the field
    PipeOverlay,       // the figures restart with the overlay, then a repaint
};

using SettingsField = int SonarSettings::*;

// One command's state in one row: when it is enabled, what shows it checked, and the INI field
// it toggles or chooses. Both the menu refresh and the document read these rows.
struct CommandState {
    int first = 0;
    int last = 0; // a run of ids choosing one value of the same field
    Availability availability = Availability::Always;
    SettingsField toggle = nullptr;   // flipped between 0 and 1; checked while 1
    SettingsField choice = nullptr;   // set to id - first; checked while equal
    SettingsField turnsOff = nullptr; // cleared when toggle turns on (exclusive outputs)
    bool (*checked)(const CommandContext&, int id) = nullptr; // for state the settings do not hold
    AfterChange after = AfterChange::Nothing;
};

// The row of a command; null for commands with no state of their own (always enabled, never checked).
const CommandState* findCommandState(int id);

bool commandEnabled(int id, const CommandContext& context);
bool commandChecked(int id, const CommandContext& context);

// Applies the row's toggle or choice to the settings. False when the row has neither: the
// command does something else and its handler decides.
bool applySettingsChange(const CommandState& row, int id, SonarSettings& settings);
