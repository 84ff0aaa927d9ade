#include "scanlog/log_output_file.h"

#include "scanlog/log_category.h"
#include "scanlog/staged_output.h"

namespace {
// Gathered blocks are handed over once they reach this size.
constexpr int kPushThreshold = 64 * 1024;
} // namespace

bool LogOutputFile::open(const QString& fileName, Compression compression)
{
    if (m_file.isOpen())
        close();
    m_pending.clear();
    m_committed = 0;
    m_error.clear();
    m_compression = compression;
    m_broken = false;
    m_compressor.reset();
    m_pending.reserve(2 * kPushThreshold);
    m_name = fileName;
    // A new file under the name, never an old one truncated: a link under the name is replaced
    // and whatever it points at keeps its bytes; a device, FIFO or folder is refused.
    StagedOutput fresh(fileName);
    if (!fresh.create()) {
        m_error = fresh.errorString();
        return false;
    }
    m_file.setFileName(fresh.path());
    // Unbuffered: every hand-over is one write to the operating system, so a failure is seen
    // at the block that caused it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    // The open file follows the rename.
    if (!fresh.commit()) {
        m_error = fresh.errorString();
        m_file.close();
        return false;
    }
    return true;
}

bool LogOutputFile::append(const QByteArray& block, bool pushNow)
{
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("file not open");
        return false;
    }
    if (m_broken)
        return false;
    m_pending.append(block);
    if (!pushNow && m_pending.size() < kPushThreshold)
        return true;
    if (push(ZstdCompressor::Step::Flush))
        return true;
    // The failed block is reported to the caller, so it must not reach the file later.
    m_pending.chop(block.size());
    return false;
}

bool LogOutputFile::push(ZstdCompressor::Step step)
{
    if (m_compression == Compression::None) {
        if (m_pending.isEmpty())
            return true;
        if (!writeOut(m_pending))
            return false;
        // Keeps the buffer: growing it afresh for every hand-over costs fresh pages each time.
        m_pending.resize(0);
        return true;
    }
    QByteArray packed;
    if (!m_compressor.compress(m_pending, step, &packed)) {
        m_error = m_compressor.errorString();
        m_broken = true;
        return false;
    }
    m_pending.resize(0);
    if (writeOut(packed))
        return true;
    m_broken = true;
    return false;
}

bool LogOutputFile::writeOut(const QByteArray& bytes)
{
    const qint64 written = m_file.write(bytes);
    if (written == bytes.size()) {
        m_committed += written;
        return true;
    }
    m_error = m_file.error() == QFileDevice::NoError
                  ? QStringLiteral("the file took only part of the data (disk full or size limit)")
                  : m_file.errorString();
    qCWarning(scanLog) << "write to" << m_name << "failed:" << m_error;
    if (written != 0 && !m_file.isSequential()) {
        // Cut off the partial piece so the file keeps ending after a whole block.
        if (!m_file.resize(m_committed))
            qCWarning(scanLog) << "could not cut back" << m_name;
        m_file.seek(m_committed);
    }
    return false;
}

bool LogOutputFile::close()
{
    if (!m_file.isOpen())
        return true;
    // A broken stream already reported its failure; the file ends at its last whole hand-over.
    const bool ok = m_broken || push(ZstdCompressor::Step::End);
    m_pending.clear();
    m_file.close();
    return ok;
}
