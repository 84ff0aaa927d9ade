#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A compound document (OLE2) holding one stream, written as the stream comes in pieces. The file
// appears under its name only when finished, so a failed save never leaves half a file behind.
class CompoundFileWriter {
public:
    CompoundFileWriter();
    ~CompoundFileWriter(); // an unfinished file is dropped
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    // The name is a UTF-8 path.
    bool open(const QByteArray& utf8FileName, const char* streamName, QString* error);
    bool write(const QByteArray& piece, QString* error);
    bool finish(QString* error);

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
