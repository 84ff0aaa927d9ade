#pragma once

#include <QString>

// Where Velquin.INI lives: the file named by VELQUIN_INI when set, else
// $XDG_CONFIG_HOME/Velquin/Velquin.INI (default ~/.config/Velquin/Velquin.INI).
QString settingsIniPath();

// The folder used where the original program used its own folder (default file directories).
QString programFolder();
