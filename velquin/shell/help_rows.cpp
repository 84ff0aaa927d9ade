/*
 * Builds the fixed, ordered table of rows for the hot-key help list on the first call and returns
 * the same table on every later call. A row with all three cells null separates groups. A row with
 * only a description carries either the rule of dashes or a note that continues the row above it.
 */
#include "shell/help_rows.h"

namespace {
// Shared by every rule row, so all the dividing lines have the same length.
const char* const kRule = "------------------------------";
}

const QVector<HelpRow>& helpRows()
{
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialisation thread-safe. The braced list fixes the on-screen order, so inserting a row
    // here moves every row below it.
    static const QVector<HelpRow> rows = {
        {"Default IP:", nullptr, "192.168.0.5"},
        {"Default Orientation Input COM Port:", nullptr, "COM3 (38400, N, 8, 1)"},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, kRule},
        {"Range Decrease", "F1", "Decrease the Operating Range"},
        {"Range Increase", "F2", "Increase the Operating Range"},
        {"Gain Decrease", "F3", "Decrease the Gain by 1 dB"},
        {"Gain Increase", "F4", "Increase the Gain by 1 dB"},
        {"Circle Diameter Dec", "F5", "Decrease Circle Diameter 0.01 m"},
        {"Circle Diameter Inc", "F6", "Inccrease Circle Diameter 0.01 m"},
        {"Pipe Run", "F7", "Show/Hide the Pipe Run panel"},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, kRule},
        {"Hold", "h", "Operation Held."},
        {"Clear", "c", "Clear Image."},
        {"Zoom", "z", "Zoom Image."},
        {"Reverse", "Space", "Reverse Scan Direction."},
        {"Move Shape Overlay", "m", "Select/Deselect Move Shape Overlay"},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, kRule},
        {"Key In Range", "r", "Keyboard entry for Range"},
        {nullptr, nullptr, "Entries: 0.125, 0.25, 0.50, 0.75, 1, 2, 3, 4, 5, 6 in meters"},
        {nullptr, nullptr, nullptr},
        {"Key In Gain", "g", "Keyboard entry for Gain"},
        {nullptr, nullptr, "Entries: 1 - 40 with increment of 1"},
        {nullptr, nullptr, nullptr},
        {"Key In Sector Width", "s", "Keyboard entry for Sector Width"},
        {nullptr, nullptr, "Entries: 0 - 360 with increment of 9 degrees."},
        {nullptr, nullptr, nullptr},
        {"Key In Train Angle", "t", "Keyboard entry for Train Angle"},
        {nullptr, nullptr, "Entries: 0 - 351 with increment of 9 degrees."},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, kRule},
        {"Move Cursor Up", "Up", "Move Cursor/Circle up one pixel"},
        {"Move Cursor Down", "Down", "Move Cursor/Circle down one pixel"},
        {"Move Cursor Right", "Right", "Move Cursor/Circle right one pixel"},
        {"Move Cursor Left", "Left", "Move Cursor/Circle left one pixel"},
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, kRule},
        {"Mouse LButton Drag", nullptr, "Move Sonar Image"},
        {"Full Screen", "F11", "Enter/Leave Full Screen (Esc also leaves it)"},
    };
    // The reference stays valid for the rest of the program because the table is static. Callers
    // can keep it without copying.
    return rows;
}
