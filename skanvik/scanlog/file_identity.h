#pragma once

#include <QString>

// Whether two names lead to the same file (device and inode): a hard link or a symbolic link
// to a file is that file. False when either does not exist.
bool isSameFile(const QString& a, const QString& b);
