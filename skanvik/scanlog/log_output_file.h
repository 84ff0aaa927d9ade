#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "scanlog/zstd_compressor.h"

// The one output file of the text formats. Blocks are appended whole: a block that cannot be
// written completely is taken back out of the file, so the file always ends after a complete
// block and a failure is reported instead of passed over.
//
// Compressed, every hand-over is a zstd flush, so a file cut anywhere still decompresses to
// every block handed over before the cut. A block that cannot be written cannot be taken back
// out of the compressor: the file is cut back to the last whole hand-over and every later
// append fails with the same error.
class LogOutputFile {
public:
    enum class Compression { None, Zstd };

    // A new file under the name (a link there is replaced, not written through; a device, FIFO
    // or folder is refused); no line-end translation.
    bool open(const QString& fileName, Compression compression = Compression::None);
    bool isOpen() const { return m_file.isOpen(); }
    // pushNow hands the block (and anything held back) to the operating system at once;
    // otherwise blocks are gathered and handed over in larger pieces.
    bool append(const QByteArray& block, bool pushNow);
    // Hands over what is held back and closes; false when that last write failed.
    bool close();
    QString errorString() const { return m_error; }

private:
    bool push(ZstdCompressor::Step step);
    bool writeOut(const QByteArray& bytes);

    QFile m_file; // opened under a temporary name, then renamed to m_name
    QString m_name;
    QByteArray m_pending;   // accepted blocks not yet handed to the operating system
    qint64 m_committed = 0; // bytes known to be in the file
    QString m_error;
    Compression m_compression = Compression::None;
    ZstdCompressor m_compressor;
    bool m_broken = false; // compressed stream lost a block; nothing more can follow
};
