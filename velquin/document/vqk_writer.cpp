#include "vqk_writer.h"

#include <QIODevice>

bool VqkWriter::write(const SonarDataRecord& record)
{
    if (device_ == nullptr || !device_->isWritable()) {
        error_ = QStringLiteral("The record file is not open for writing.");
        return false;
    }
    if (!device_->isSequential() && device_->pos() != device_->size() && !device_->seek(device_->size())) {
        error_ = device_->errorString();
        return false;
    }
    const QByteArray bytes = encodeSonarDataRecord(record);
    if (device_->write(bytes) != bytes.size()) {
        error_ = device_->errorString();
        return false;
    }
    return true;
}
