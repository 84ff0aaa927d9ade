#pragma once

#include <QString>

// Texts of the settings panel, the mini settings bar and the diagnostics window.
namespace control_texts {

// Display unit (`Units`): 0 metres, 1 feet, 2 inches. Feet strings of the range table are
// three times the metre value (the table entries are chosen so that this reads well).
QString panelRange(int rangeIndex, double metres, int units);
QString miniBarRange(double metres, int units);
QString gain(int dB);
QString degrees(int deg);
QString profileMode(int mode);

// Shot period t and loop time u in ms; n/a until something has been timed.
QString shotRate(double t);
QString loopTime(double u);

} // namespace control_texts
