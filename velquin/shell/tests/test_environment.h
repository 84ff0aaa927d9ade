#pragma once

#include <QString>

// Points the settings file, the per-user settings and the head port at a temporary folder so
// tests never touch real files or reach a real head. Call before QApplication exists.
// Returns the folder.
QString prepareTestEnvironment();

// Path of a sonar data file of `records` records written by the head simulator.
QString writeSurveyFile(const QString& folder, int records);
