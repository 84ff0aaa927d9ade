#pragma once

// Outputs that never destroy inputs: names are compared by the file they reach, and every
// output is written beside its final name and renamed into place only once complete
// (QSaveFile), so a refused or failed run leaves the inputs and any older output as they were.

#include <QString>
#include <QStringList>

class QImage;

// Whether two names reach the same file: device and inode (symbolic links followed), so a
// hard link or a second path is caught. When either does not exist yet, the cleaned absolute
// paths decide.
bool isSameFile(const QString& a, const QString& b);

// The first output that reaches one of the inputs or an earlier output; empty when none does.
QString clashingOutput(const QStringList& inputs, const QStringList& outputs);

// Encodes image in format ("PNG") into path through a temporary file and a rename.
// False with the reason in *error when encoding or writing fails; path is then untouched.
bool saveImageFile(const QImage& image, const QString& path, const char* format, QString* error);
