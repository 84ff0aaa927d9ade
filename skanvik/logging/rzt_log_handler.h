#pragma once

#include "zsd/sensor_data_array.h"
#include "zsd/sensor_records.h"

#include <QObject>
#include <QString>

#include <memory>

// Writes a recording into one file at a time: a .qlf scan log (.qlf.zst: the same log through
// zstd), or .csv, .xls or .xy output, chosen by the suffix given to create. Operations return characters written (0 when nothing
// was written); a negative result means the write failed and lastError says why.
class RztLogHandler : public QObject {
    Q_OBJECT
public:
    explicit RztLogHandler(QObject* parent = nullptr);
    ~RztLogHandler() override;

    bool create(const QString& fileName);
    void setFlush(bool flushEachWrite);
    int setCaptureMode(int mode);

    int writeSensorParameters(const zsd::SensorParameter& parameter);
    int writeCaptureMode(int mode);
    int writeScanMsec(int scanMsec);
    int writeStartStep(int step);
    int writeEndStep(int step);
    int writeSerialNumber(const QString& serialNumber);

    int writeScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                  qint32 timestamp);

    bool fileExists() const;
    bool close();
    QString lastError() const;

    QString fileName() const;
    int state() const;
    int captureMode() const;
    int scansWritten() const;
    bool isClosed() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
