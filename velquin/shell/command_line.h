#pragma once

#include <QString>
#include <QStringList>

// Velquin's command line, without Qt's own options (QApplication takes those out):
//   Velquin [NAME]        connect to the head; NAME starts a recording
//   Velquin --play FILE   open FILE for playback, as the open command does after its dialog
//   Velquin --help | -h | --version | -v
// Anything else that starts with "-" is refused, so a mistyped option never becomes a
// recording named after it. After "--" every argument is a name.
struct VelquinCommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString recordName; // the first name; empty = no recording
    QString playFile;   // empty = none
    QString problem;    // why the line was refused
};

// arguments: the command line without the program name. Help and version win over a
// refusal, so "Velquin --bad --help" still helps.
VelquinCommandLine parseCommandLine(const QStringList& arguments);

QString commandLineUsage();
QString commandLineVersion();
