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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Truncate)) {
        *reason = file.errorString();
        return false;
    }
    // A write cut short by a size limit or a full disk sets no error; the next one says why.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            *reason = file.error() == QFileDevice::NoError ? QStringLiteral("the disk took no more data")
                                                           : file.errorString();
            return false;
        }
        done += written;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}
