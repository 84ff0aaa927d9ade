#pragma once

#include <QString>

namespace command_line {
// The recording file for a name given on the command line: the name up to its first ".",
// followed by ".vqk". An empty name gives an empty result.
QString recordingPath(const QString& argument);
// The question asked before an existing recording file is replaced.
QString replaceQuestion(const QString& absolutePath);
} // namespace command_line
