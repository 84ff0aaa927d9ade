#include "quicklook/png_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

bool writePngFile(const QImage& picture, const QString& path, QString* reason)
{
    // libpng leaves a failed write by a long jump past the encoder's own clean-up, so the file's
    // errors must not reach it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "png");
    if (!encoder.write(picture)) {
        *reason = encoder.errorString();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        *reason = file.errorString();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}
