#include "shell/pipe_run_settings.h"

#include "document/ini_file.h"

namespace {
const QString kSection = QStringLiteral("Pipe Run");
const QString kShowKey = QStringLiteral("Show Pipe Run");
} // namespace

bool loadShowPipeRun(const QString& iniPath)
{
    IniFile ini;
    ini.load(iniPath);
    return ini.readInt(kSection, kShowKey, 0) != 0;
}

bool saveShowPipeRun(const QString& iniPath, bool show)
{
    IniFile ini;
    ini.load(iniPath);
    ini.writeInt(kSection, kShowKey, show ? 1 : 0);
    return ini.save(iniPath);
}
