#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Saving a captured window image in one of the five offered formats.
namespace screen_capture {

extern const char* const kDialogTitle;   // "Save Image As:"
extern const char* const kFilters;       // Qt filter list, in dialog order
extern const char* const kCantSave;      // "Can't save the screen!"
extern const char* const kInvalidFormat; // "Invalid File Format"

// The encoder for a path: lower-cased, the three characters after the extension's dot
// decide ("bmp", "jpg", "gif", "tif", "png"); empty for anything else. So "x.tiff" is
// TIFF but "x.jpeg" is refused.
QByteArray formatForPath(const QString& path);

// Formats among the five that this installation cannot write (a missing image plugin).
QStringList missingWriters();

// Writes the image; false with a reason on failure.
bool save(const QImage& image, const QString& path, const QByteArray& format, QString* error);

// GIF through giflib: quantised to an 8-bit palette.
bool saveGif(const QImage& image, const QString& path, QString* error);

} // namespace screen_capture
