#pragma once

#include <QVector>

// Menu text and status-bar prompt of every command.
struct CommandInfo {
    int id;
    const char* text;   // menu text with its mnemonic
    const char* prompt; // shown in the message pane while highlighted; may be null
    bool checkable;
};

const QVector<CommandInfo>& commandTable();
const CommandInfo* findCommand(int id);
