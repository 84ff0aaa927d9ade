#pragma once

#include <QVector>

// The rows of the hot-key help list, in order; nullptr cells are shown as "–".
struct HelpRow {
    const char* command;
    const char* hotKey;
    const char* description;
};

const QVector<HelpRow>& helpRows();
