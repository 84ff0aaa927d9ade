/*
 * Three small settings helpers: mounting sense follows FWD/AFT, a display mode picks an image mix
 * factor, and folders gain a trailing slash.
 */
#include "document/sonar_settings.h"

void pairMountingSense(SonarSettings& settings)
{
    settings.sonarUpDown = settings.sonarFwdAft == 0 ? 1 : 0;
}

double imageMixFactor(int profileDispMode)
{
    switch (profileDispMode) {
    case 1: return 0.0;
    case 2: return 0.25;
    case 3: return 0.5;
    default: return 1.0;
    }
}

QString folderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
