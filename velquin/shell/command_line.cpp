#include "shell/command_line.h"

namespace command_line {

QString recordingPath(const QString& argument)
{
    if (argument.isEmpty())
        return {};
    // The first "." of the file name itself: a dot in a folder name ("./x", "../data.d/x")
    // must not cut the path short.
    const int slash = argument.lastIndexOf(QLatin1Char('/'));
    const int dot = argument.indexOf(QLatin1Char('.'), slash + 1);
    const QString stem = dot < 0 ? argument : argument.left(dot);
    if (stem.isEmpty() || stem.endsWith(QLatin1Char('/')))
        return {};
    return stem + QStringLiteral(".vqk");
}

QString replaceQuestion(const QString& absolutePath)
{
    return absolutePath + QStringLiteral(" already exists !\nDo you want to replace it?   ");
}

} // namespace command_line
