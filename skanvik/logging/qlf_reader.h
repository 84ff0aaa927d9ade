#pragma once

#include "zsd/converter.h"
#include "zsd/sensor_data_array.h"
#include "zsd/sensor_records.h"

#include <QByteArray>
#include <QString>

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
// expected there; nothing from the file sizes anything beyond a fixed line limit.
class QlfReader {
public:
    // Longest line accepted; a data line of a full revolution is far shorter.
    static constexpr int maxLineLength = 4 * 1024 * 1024;

    explicit QlfReader(QIODevice* device);

    // true: header() holds the file's header. false: errorString() says where and what (the
    // file ended, a tag or value was not what the format has there); header() is unchanged.
    bool readHeader();
    const QlfHeader& header() const { return header_; }
    // True with the next scan; false at the end of the file or on damage (then hasError).
    bool readScan(QlfScan* scan);

    bool hasError() const { return !error_.isEmpty(); }
    QString errorString() const { return error_; }
    int lineNumber() const { return line_; }

private:
    enum class Line { Ok, End, Failed };
    Line nextLine(QByteArray* text);
    bool expectTag(const char* tag);
    bool readValue(const char* tag, QByteArray* value);
    bool readInt(const char* tag, int* value);
    bool fail(const QString& what);

    QIODevice* device_;
    QlfHeader header_;
    int line_ = 0;
    QString error_;
};
