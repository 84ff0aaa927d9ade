#pragma once

#include "document/sonar_data_record.h"
#include "document/time_stamp.h"

#include <QFile>
#include <QString>

// A recording: one 512-byte record appended per shot.
class RecordFile {
public:
    // Puts a new file under the name (an older file or a link there is replaced, not written
    // through). False with errorString() when it cannot be created or the name is a device,
    // FIFO or folder.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // Appends one record. False when no file is open, or when the system refuses the record
    // (full disk, file size limit): the file is then cut back to its last whole record and
    // errorString() gives the system's reason; nothing more should be written to it.
    bool write(const SonarDataRecord& record);
    qint64 recordsWritten() const { return m_written; }

private:
    QFile m_file;
    QString m_path;
    QString m_error;
    qint64 m_written = 0;
};

// The recording named on the command line: the name up to the first "." of its file-name
// part, plus ".vqk" ("survey" and "survey.dat" both give "survey.vqk"; "../a/b.c" gives "../a/b.vqk").
QString recordPathFromCommandLine(const QString& argument);
