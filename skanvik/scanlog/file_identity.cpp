/*
 * Decides whether two paths name one file by comparing the device and inode that stat reports,
 * following symbolic links.
 */
#include "scanlog/file_identity.h"

#include <QFile>

#include <sys/stat.h>

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
