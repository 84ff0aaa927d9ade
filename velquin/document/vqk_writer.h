#pragma once

#include "sonar_data_record.h"

#include <QString>

class QIODevice;

// Appends 512-byte records to a sonar data file. The device is owned by the caller.
class VqkWriter {
public:
    explicit VqkWriter(QIODevice* device) : m_device(device) {}

    // Writes one record at the end of the device; false with errorString() on failure.
    bool write(const SonarDataRecord& record);
    QString errorString() const { return m_error; }

private:
    QIODevice* m_device;
    QString m_error;
};
