#include "scanlog/qlf_input.h"

namespace {
const char zstdMagic[] = "\x28\xB5\x2F\xFD";
} // namespace

bool QlfInput::open(const QString& fileName)
{
    zstd_.reset();
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = file_.errorString();
        return false;
    }
    // A compressed log cut within its first bytes still counts as compressed (and cut).
    const QByteArray start = file_.peek(4);
    const bool compressed = start.isEmpty() ? fileName.endsWith(QLatin1String(".zst"), Qt::CaseInsensitive)
                                            : QByteArray(zstdMagic, 4).startsWith(start);
    if (compressed) {
        zstd_ = std::make_unique<ZstdInputDevice>(&file_);
        zstd_->open(QIODevice::ReadOnly);
    }
    return true;
}

QIODevice* QlfInput::device()
{
    return zstd_ ? static_cast<QIODevice*>(zstd_.get()) : &file_;
}
