/*
 * Reads and writes the Pipe Run panel's shown flag through IniFile, under one section and key.
 */
#include "shell/pipe_run_settings.h"

#include "document/ini_file.h"

namespace {
const QString kSection = QStringLiteral("Pipe Run");
const QString kShowKey = QStringLiteral("Show Pipe Run");
} // namespace

bool loadShowPipeRun(const QString& iniPath)
{
    return IniFile::loadFlag(iniPath, kSection, kShowKey);
}

bool saveShowPipeRun(const QString& iniPath, bool show)
{
    return IniFile::saveFlag(iniPath, kSection, kShowKey, show);
}
