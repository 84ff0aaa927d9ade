/*
 * Works out two locations: the settings file's path, from an override variable or else the XDG
 * configuration folder, and the program folder, always ending in a slash.
 */
#include "document/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString settingsIniPath()
{
    const QByteArray overridePath = qgetenv("VELQUIN_INI");
    if (!overridePath.isEmpty())
        return QString::fromLocal8Bit(overridePath);
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velquin/Velquin.INI");
}

QString programFolder()
{
    // applicationDirPath needs a QCoreApplication, so before one exists the working directory is
    // used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return QDir::currentPath() + QLatin1Char('/');
}
