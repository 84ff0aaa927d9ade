#pragma once

// Outputs that never destroy inputs or anything else: names are compared by the file they
// reach; an output is a regular file of our own, so a device, FIFO, socket or folder under its
// name is refused and a link under its name is replaced as a name, never written through; and
// every output is written beside its final name and renamed into place only once complete, so a
// refused or failed run leaves the inputs and any older output as they were.

#include <QFile>
#include <QString>
#include <QStringList>

class QImage;

// Whether two names reach the same file: device and inode (symbolic links followed), so a
// hard link or a second path is caught. When either does not exist yet, the cleaned absolute
// paths decide.
bool isSameFile(const QString& a, const QString& b);

// The first output that reaches one of the inputs or an earlier output; empty when none does.
QString clashingOutput(const QStringList& inputs, const QStringList& outputs);

// Why an output cannot go under this name: it names a device, FIFO, socket or folder ("it is a
// FIFO, not a regular file"). Empty for a regular file, a link of either kind, or a free name.
QString outputRefusal(const QString& path);
// The first output that outputRefusal() refuses, its reason in *reason; empty when none is.
QString refusedOutput(const QStringList& outputs, QString* reason);

// A new file under a name, written under a temporary name beside it and renamed over the name
// when complete. QSaveFile is not used: it writes over the file a symbolic link points at.
class StagedFile {
public:
    explicit StagedFile(const QString& name = QString()) : m_name(name) {}
    ~StagedFile() { cancel(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Only while not open.
    void setFileName(const QString& name) { m_name = name; }
    QString fileName() const { return m_name; }
    // Creates the temporary file open for writing (plus extra, e.g. Unbuffered). False with
    // errorString() when the name is refused or the file cannot be created.
    bool open(QIODevice::OpenMode extra = QIODevice::NotOpen);
    bool isOpen() const { return m_file.isOpen(); }
    QFile& device() { return m_file; }
    // Closes and puts the file under its name; false with errorString(), the name untouched.
    bool commit();
    // Closes and removes the temporary file; the name is untouched.
    void cancel();
    QString errorString() const { return m_error; }

private:
    QString m_name;
    QString m_temporary; // beside m_name, while open or not yet renamed
    QFile m_file;
    QString m_error;
};

// Puts a new empty file under path at once (one rename) and opens it for writing (plus extra),
// for a file that grows in place: an older file under the name, or a link, is replaced, and
// whatever it pointed at keeps its bytes. False with the reason in *error, the name untouched.
bool openNewFile(QFile& file, const QString& path, QIODevice::OpenMode extra, QString* error);

// Writes bytes into path through a temporary file and a rename; false with the reason in
// *error, path then untouched.
bool saveFileBytes(const QByteArray& bytes, const QString& path, QString* error);

// Encodes image in format ("PNG") into path through a temporary file and a rename.
// False with the reason in *error when encoding or writing fails; path is then untouched.
bool saveImageFile(const QImage& image, const QString& path, const char* format, QString* error);
