#pragma once

#include <QString>

// The "[Pipe Run]" section of the settings file: whether the Pipe Run panel is shown. The
// rest of the file is kept as it is.
bool loadShowPipeRun(const QString& iniPath);
bool saveShowPipeRun(const QString& iniPath, bool show);
