#include "scanlog/log_output_file.h"

#include "scanlog/log_category.h"
#include "scanlog/staged_output.h"

namespace {
// Gathered blocks are handed over once they reach this size.
constexpr int pushThreshold = 64 * 1024;
} // namespace

bool LogOutputFile::open(const QString& fileName, Compression compression)
{
    if (file_.isOpen())
        close();
    pending_.clear();
    committed_ = 0;
    error_.clear();
    compression_ = compression;
    broken_ = false;
    compressor_.reset();
    pending_.reserve(2 * pushThreshold);
    name_ = fileName;
    // A new file under the name, never an old one truncated: a link under the name is replaced
    // and whatever it points at keeps its bytes; a device, FIFO or folder is refused.
    StagedOutput fresh(fileName);
    if (!fresh.create()) {
        error_ = fresh.errorString();
        return false;
    }
    file_.setFileName(fresh.path());
    // Unbuffered: every hand-over is one write to the operating system, so a failure is seen
    // at the block that caused it.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error_ = file_.errorString();
        return false;
    }
    // The open file follows the rename.
    if (!fresh.commit()) {
        error_ = fresh.errorString();
        file_.close();
        return false;
    }
    return true;
}

bool LogOutputFile::append(const QByteArray& block, bool pushNow)
{
    if (!file_.isOpen()) {
        error_ = QStringLiteral("file not open");
        return false;
    }
    if (broken_)
        return false;
    pending_.append(block);
    if (!pushNow && pending_.size() < pushThreshold)
        return true;
    if (push(ZstdCompressor::Step::Flush))
        return true;
    // The failed block is reported to the caller, so it must not reach the file later.
    pending_.chop(block.size());
    return false;
}

bool LogOutputFile::push(ZstdCompressor::Step step)
{
    if (compression_ == Compression::None) {
        if (pending_.isEmpty())
            return true;
        if (!writeOut(pending_))
            return false;
        // Keeps the buffer: growing it afresh for every hand-over costs fresh pages each time.
        pending_.resize(0);
        return true;
    }
    QByteArray packed;
    if (!compressor_.compress(pending_, step, &packed)) {
        error_ = compressor_.errorString();
        broken_ = true;
        return false;
    }
    pending_.resize(0);
    if (writeOut(packed))
        return true;
    broken_ = true;
    return false;
}

bool LogOutputFile::writeOut(const QByteArray& bytes)
{
    const qint64 written = file_.write(bytes);
    if (written == bytes.size()) {
        committed_ += written;
        return true;
    }
    error_ = file_.error() == QFileDevice::NoError
                 ? QStringLiteral("the file took only part of the data (disk full or size limit)")
                 : file_.errorString();
    qCWarning(scanLog) << "write to" << name_ << "failed:" << error_;
    if (written != 0 && !file_.isSequential()) {
        // Cut off the partial piece so the file keeps ending after a whole block.
        if (!file_.resize(committed_))
            qCWarning(scanLog) << "could not cut back" << name_;
        file_.seek(committed_);
    }
    return false;
}

bool LogOutputFile::close()
{
    if (!file_.isOpen())
        return true;
    // A broken stream already reported its failure; the file ends at its last whole hand-over.
    const bool ok = broken_ || push(ZstdCompressor::Step::End);
    pending_.clear();
    file_.close();
    return ok;
}
