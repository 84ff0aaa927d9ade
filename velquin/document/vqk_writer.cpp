/*
 * Appends one encoded sonar data record to the caller's device and keeps the reason for any
 * failure for errorString().
 */
#include "vqk_writer.h"

#include <QIODevice>

bool VqkWriter::write(const SonarDataRecord& record)
{
    if (m_device == nullptr || !m_device->isWritable()) {
        m_error = QStringLiteral("The record file is not open for writing.");
        return false;
    }
    // A sequential device cannot seek, so only a random-access device whose position is short of
    // its end is moved to the end first.
    if (!m_device->isSequential() && m_device->pos() != m_device->size() &&
        !m_device->seek(m_device->size())) {
        m_error = m_device->errorString();
        return false;
    }
    const QByteArray bytes = encodeSonarDataRecord(record);
    if (m_device->write(bytes) != bytes.size()) {
        m_error = m_device->errorString();
        return false;
    }
    return true;
}
