/*
 * Maps a chosen file name to an image format, reports which Qt image writers are missing, and
 * writes a captured image. save refuses a null image, sends GIF to saveGif and every other format
 * to saveImageFile, and passes back the reason for any failure. saveGif reduces the image to an
 * 8-bit palette and pads that palette to a power-of-two colour map. It then writes through giflib
 * into a StagedFile, which is committed only after giflib has closed the stream without error.
 */
#include "shell/screen_capture.h"

#include "document/output_files.h"

#include <QFile>
#include <QImageWriter>

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace screen_capture {

const char* const kDialogTitle = "Save Image As:";
// The file dialog matches these patterns without regard to case.
const char* const kFilters = "Bitmap: (*.BMP);;"
                             "Graphics Interchange Format: (*.GIF);;"
                             "JPG File Interchange Format: (*.JPG);;"
                             "Tag Image File Format: (*.TIF);;"
                             "Portable Networks Graphics: (*.PNG)";
const char* const kCantSave = "Can't save the screen!";
const char* const kInvalidFormat = "Invalid File Format";

QByteArray formatForPath(const QString& path)
{
    const QString lower = path.toLower();
    const int dot = lower.lastIndexOf(QLatin1Char('.'));
    const int slash = lower.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder name, so "/a.b/c" has no extension and gives
    // an empty format.
    if (dot < 0 || dot < slash)
        return {};
    // mid takes at most three characters, so a shorter extension such as "x.bm" matches nothing.
    const QString ext = lower.mid(dot + 1, 3);
    if (ext == QLatin1String("bmp"))
        return "bmp";
    if (ext == QLatin1String("jpg"))
        return "jpeg";
    if (ext == QLatin1String("gif"))
        return "gif";
    if (ext == QLatin1String("tif"))
        return "tiff";
    if (ext == QLatin1String("png"))
        return "png";
    return {};
}

QStringList missingWriters()
{
    const QList<QByteArray> supported = QImageWriter::supportedImageFormats();
    QStringList missing;
    // GIF is not checked here because save writes it through giflib rather than through a Qt
    // writer.
    for (const char* format : {"bmp", "jpeg", "tiff", "png"}) {
        if (!supported.contains(format))
            missing << QString::fromLatin1(format).toUpper();
    }
    return missing;
}

bool save(const QImage& image, const QString& path, const QByteArray& format, QString* error)
{
    // A null image fails with the fixed kCantSave text, whatever the format.
    if (image.isNull()) {
        if (error)
            *error = QString::fromLatin1(kCantSave);
        return false;
    }
    if (format == "gif")
        return saveGif(image, path, error);
    QString reason;
    // The reason is copied out only when the caller passed somewhere to put it.
    if (saveImageFile(image, path, format.constData(), &reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

namespace {
// Closes the giflib stream on each early return; the error code from that close is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int code = 0;
        EGifCloseFile(gif, &code);
    }
};
struct MapFree {
    // Frees the colour map when saveGif returns by any path.
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
} // namespace

bool saveGif(const QImage& image, const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QImage indexed =
        image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QVector<QRgb> table = indexed.colorTable();
    // Qt's conversion builds the palette; an empty table or one over 256 entries cannot be written
    // as a single GIF map.
    if (indexed.isNull() || table.isEmpty() || table.size() > 256)
        return fail(QStringLiteral("cannot quantise the image"));

    // GIF colour maps must have a power-of-two size.
    int mapSize = 2;
    while (mapSize < table.size())
        mapSize *= 2;
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(mapSize, nullptr));
    if (!map)
        return fail(QStringLiteral("out of memory"));
    for (int i = 0; i < mapSize; ++i) {
        // Slots beyond the palette are filled with black, so no index in the image points past the
        // used colours.
        const QRgb c = i < table.size() ? table.at(i) : qRgb(0, 0, 0);
        map->Colors[i].Red = static_cast<GifByteType>(qRed(c));
        map->Colors[i].Green = static_cast<GifByteType>(qGreen(c));
        map->Colors[i].Blue = static_cast<GifByteType>(qBlue(c));
    }

    // Opened here rather than by giflib, which would create the file readable by its owner only
    // and write through a link under the name.
    StagedFile staged(path);
    if (!staged.open())
        return fail(staged.errorString());
    // giflib closes the descriptor it is given, so it gets a duplicate and the StagedFile keeps
    // its own handle for commit.
    const int fd = ::dup(staged.device().handle()); // giflib closes the one it is given
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileHandle(fd, &code));
    if (!gif) {
        ::close(fd);
        return fail(QString::fromLatin1(GifErrorString(code)));
    }
    const int width = indexed.width();
    const int height = indexed.height();
    // The screen uses a colour resolution of 8, background index 0 and the global map; the image
    // covers the whole screen, without interlacing and without a local map.
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
        return fail(QString::fromLatin1(GifErrorString(gif->Error)));
    std::vector<GifByteType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uchar* src = indexed.constScanLine(y);
        // Only width bytes of each scan line are copied into a separate buffer, because
        // EGifPutLine takes a non-const pointer.
        std::copy(src, src + width, line.begin());
        if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR)
            return fail(QString::fromLatin1(GifErrorString(gif->Error)));
    }
    // The pointer is released before the explicit close so the deleter cannot close it a second
    // time, and so that the close's error is reported instead of ignored.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &code) == GIF_ERROR)
        return fail(QString::fromLatin1(GifErrorString(code)));
    // The file is committed only after every line and the close have succeeded.
    if (!staged.commit())
        return fail(staged.errorString());
    return true;
}

} // namespace screen_capture
