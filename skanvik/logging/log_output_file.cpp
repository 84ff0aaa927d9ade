#include "logging/log_output_file.h"

#include "logging/logging_category.h"

namespace {
// Gathered blocks are handed over once they reach this size.
constexpr int pushThreshold = 64 * 1024;
} // namespace

bool LogOutputFile::open(const QString& fileName)
{
    if (file_.isOpen())
        close();
    pending_.clear();
    committed_ = 0;
    error_.clear();
    file_.setFileName(fileName);
    // Unbuffered: every hand-over is one write to the operating system, so a failure is seen
    // at the block that caused it.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error_ = file_.errorString();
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
    pending_.append(block);
    if (!pushNow && pending_.size() < pushThreshold)
        return true;
    if (push())
        return true;
    // The failed block is reported to the caller, so it must not reach the file later.
    pending_.chop(block.size());
    return false;
}

bool LogOutputFile::push()
{
    if (pending_.isEmpty())
        return true;
    const qint64 written = file_.write(pending_);
    if (written == pending_.size()) {
        committed_ += written;
        pending_.clear();
        return true;
    }
    error_ = file_.error() == QFileDevice::NoError
                 ? QStringLiteral("the file took only part of the data (disk full or size limit)")
                 : file_.errorString();
    qCWarning(scanLog) << "write to" << file_.fileName() << "failed:" << error_;
    if (written != 0 && !file_.isSequential()) {
        // Cut off the partial piece so the file keeps ending after a whole block.
        if (!file_.resize(committed_))
            qCWarning(scanLog) << "could not cut back" << file_.fileName();
        file_.seek(committed_);
    }
    return false;
}

bool LogOutputFile::close()
{
    if (!file_.isOpen())
        return true;
    const bool ok = push();
    pending_.clear();
    file_.close();
    return ok;
}
