#pragma once

#include "document/sonar_data_record.h"
#include "document/time_stamp.h"

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct SonarSettings;
class SwitchCommand;

// What a real-time record is built from besides the settings and the command.
struct RecordSource {
    std::array<std::uint8_t, 32> header{}; // the last-record area
    std::array<std::uint8_t, 250> echoes{};
    TimeStamp timeStamp;
    double shotPeriodMs = 0.0;
    int stepDirection = 0;
    ExternalOrientation orientation; // written only with EnablePRDInput
    // The train angle the operator sees, degrees. Without it the angle is derived from the
    // settings as they were before this record's Sonar Up/Down side effect.
    std::optional<int> trainAngleShown;
};

// The 512-byte record for the current settings. As the file format demands, Sonar Up/Down is
// set from Sonar FWD/AFT (1 when FWD/AFT is 0) as a side effect.
SonarDataRecord makeSonarDataRecord(SonarSettings& settings, const SwitchCommand& command,
                                    const RecordSource& source);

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
