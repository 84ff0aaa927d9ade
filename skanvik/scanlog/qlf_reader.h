#pragma once

#include "zsd/converter.h"
#include "zsd/sensor_data_array.h"
#include "zsd/sensor_records.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

struct QlfHeader {
    QString appName;
    QString appVersion;
    zsd::SensorParameter parameter; // model, frontStep, distances, motorSpeed, totalSteps
    int captureMode = 0;
    int scanMsec = 0;
    int startStep = 0;
    int endStep = 0;
    QString serialNumber;

    // The recorder never groups steps, so field k of a data line is step startStep + k.
    zsd::Converter converter() const;
};

struct QlfScan {
    qint64 timestamp = 0; // ms
    QByteArray logtime;   // "yyyy-MM-dd HH:mm:ss.zzz"
    zsd::SensorDataArray distances;
    zsd::SensorDataArray intensities; // empty steps in modes without intensities
};

// Reads a .qlf scan log scan by scan. Damage is reported with the line number and what was
// expected there; nothing from the file sizes anything beyond a fixed line limit, and a data
// line costs no more than the header's capture range allows.
class QlfReader {
public:
    // Longest tag or value line accepted; data lines are held to the header's capture range.
    static constexpr int kMaxLineLength = 4 * 1024 * 1024;
    // Skipped scans whose line numbers are kept for the report.
    static constexpr int kMaxSkipsListed = 10;

    explicit QlfReader(QIODevice* device);

    // true: header() holds the file's header. false: errorString() says where and what (the
    // file ended, a tag or value was not what the format has there); header() is unchanged.
    bool readHeader();
    const QlfHeader& header() const { return m_header; }
    // True with the next scan; false at the end of the file or on damage (then hasError).
    // A scan whose data line is longer than the capture range allows (more steps, more
    // echoes) is damaged but framed: it is skipped, counted and reading goes on.
    bool readScan(QlfScan* scan);
    int skippedScans() const { return m_skipped; }
    // A stretch that breaks the format (a wrong character, a missing line) inside a file that
    // goes on: reading resumes at the next "[timestamp]" line.
    struct Damage {
        int line = 0;      // where it was found
        int resumedAt = 0; // the next scan's first line; 0: none followed
        QString what;
    };
    // The first kMaxSkipsListed damaged stretches, and how many there were in all.
    const std::vector<Damage>& damages() const { return m_damages; }
    int damagedStretches() const { return m_damagedStretches; }
    // The lines of the first maxSkipsListed skipped data lines.
    const std::vector<int>& skippedLines() const { return m_skippedLines; }

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    int lineNumber() const { return m_line; }
    // The damage is the file ending inside a line, an item or a scan: the recording was cut
    // off there (power loss, kill, full disk).
    bool endedInsideBlock() const { return m_endedInsideBlock; }

private:
    enum class Line {
        Ok,
        End,
        Failed,
        TooLong, // over the limit given: read through its line feed, nothing kept
    };
    Line nextLine(QByteArray* text, int limit = kMaxLineLength);
    // After TooLong: reads up to and including the line feed, keeping nothing.
    bool skipRestOfLine();
    // Tag and value lines have no business near the limit: TooLong is damage there.
    Line tooLong(Line line);
    void skipScan();
    bool expectTag(const char* tag);
    bool readValue(const char* tag, QByteArray* value);
    bool readInt(const char* tag, int* value);
    bool fail(const QString& what);
    bool failAtEnd(const QString& what);
    enum class Block { Scan, Skipped, Stopped };
    Block readBlock(QlfScan* scan);
    // After damage: reads on to the next "[timestamp]" line. false: the file ended first.
    bool resync();

    QIODevice* m_device;
    QlfHeader m_header;
    int m_line = 0;
    int m_dataFields = 0; // steps in the capture range
    int m_dataLimit = 0;  // bytes
    bool m_endedInsideBlock = false;
    bool m_lineOpen = false; // the last line read was cut at its limit, before its line feed
    int m_skipped = 0;
    bool m_readFailed = false; // the device failed: nothing further can be read
    bool m_tagPending = false; // resync() has read the next block's "[timestamp]" line
    std::vector<Damage> m_damages;
    int m_damagedStretches = 0;
    std::vector<int> m_skippedLines;
    QString m_error;
};
