#pragma once

#include <QString>

struct SonarSettings;
class SwitchCommand;

// The shared rules of the settings panel, the mini settings bar, the hot keys and the
// keyboard entry for range, gain, sector width, train angle and profile mode. They edit
// the settings and the switch command in place; the caller runs the settings refresh when
// a function returns true. Playback refusals are the caller's business.
struct SonarControls {
    SonarSettings& settings;
    SwitchCommand& command;
    int& trainAngle;    // degrees as shown, derived from the train byte
    bool& clearPending; // clear the image at the next settings refresh

    enum class Source { UpDown, Command };
    enum class KeyInKind { Range = 0, Gain = 1, Sector = 2, Train = 3 };

    bool rangeStep(int delta, Source source);
    bool gainStep(int delta, Source source);
    bool sectorStep(int delta);
    bool trainStep(int delta);
    bool profileStep(int delta);
    // The mini bar's range up-down released at a position.
    void rangeFromPosition(int position);
    // Keyboard entry: true when the entry was taken (the dialog then refreshes and closes);
    // false for an empty or negative entry, which closes without a change.
    bool keyIn(KeyInKind kind, const QString& text);

    void recomputeTrainAngle();

private:
    void setRangeIndex(int index);
    void rememberForMode();
};

// Prompt of the keyboard-entry dialog for a kind.
QString keyInPrompt(SonarControls::KeyInKind kind, int units);
