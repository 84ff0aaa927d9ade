#include "document/output_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

bool identity(const QString& path, struct stat* info)
{
    return ::stat(QFile::encodeName(path).constData(), info) == 0;
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {
    }, second{};
    if (identity(a, &first) && identity(b, &second))
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return cleanAbsolute(a) == cleanAbsolute(b);
}

QString clashingOutput(const QStringList& inputs, const QStringList& outputs)
{
    for (int i = 0; i < outputs.size(); ++i) {
        for (const QString& input : inputs)
            if (isSameFile(outputs.at(i), input))
                return outputs.at(i);
        for (int j = 0; j < i; ++j)
            if (isSameFile(outputs.at(i), outputs.at(j)))
                return outputs.at(i);
    }
    return QString();
}

bool saveImageFile(const QImage& image, const QString& path, const char* format, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
