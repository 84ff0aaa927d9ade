#include "scanlog/zstd_input_device.h"

#include <zstd.h>

#include <algorithm>

namespace {
constexpr int maxWindowLog = 25;
} // namespace

void ZstdInputDevice::FreeContext::operator()(ZSTD_DCtx_s* context) const
{
    ZSTD_freeDCtx(context);
}

ZstdInputDevice::ZstdInputDevice(QIODevice* source, QObject* parent)
    : QIODevice(parent), source_(source), context_(ZSTD_createDCtx())
{
    // A frame sizes zstd's window itself: hold it to 32 MiB (the recorder uses 1 MiB, zstd's
    // own levels up to 19 at most 8 MiB), so no file can make reading it cost more.
    if (context_)
        ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, maxWindowLog);
}

ZstdInputDevice::~ZstdInputDevice() = default;

qint64 ZstdInputDevice::bytesAvailable() const
{
    // Decoding ahead is what tells whether anything is left, so atEnd() is exact.
    auto* self = const_cast<ZstdInputDevice*>(this);
    if (self->outputPos_ == self->output_.size() && isOpen())
        self->fill();
    return QIODevice::bytesAvailable() + (output_.size() - outputPos_);
}

qint64 ZstdInputDevice::readData(char* data, qint64 maxSize)
{
    if (outputPos_ == output_.size() && !fill())
        return failed_ ? -1 : 0;
    const qint64 n = qMin<qint64>(maxSize, output_.size() - outputPos_);
    memcpy(data, output_.constData() + outputPos_, static_cast<size_t>(n));
    outputPos_ += static_cast<int>(n);
    return n;
}

bool ZstdInputDevice::atEnd() const
{
    // After damage the device is not at its end: reads fail, so the reader reports it.
    return QIODevice::atEnd() && !failed_;
}

bool ZstdInputDevice::fill()
{
    if (failed_ || !context_ || !source_) {
        failed_ = true;
        return false;
    }
    output_.resize(static_cast<int>(ZSTD_DStreamOutSize()));
    outputPos_ = 0;
    for (;;) {
        // A full output buffer may leave decoded bytes inside zstd: fetch those first.
        if (inputPos_ == input_.size() && !outputWasFull_) {
            if (sourceDone_) {
                // Ending inside a frame, or before any frame, is a cut.
                cut_ = frameOpen_ || !anyInput_;
                output_.clear();
                return false;
            }
            input_ = source_->read(static_cast<qint64>(ZSTD_DStreamInSize()));
            inputPos_ = 0;
            if (input_.isEmpty()) {
                sourceDone_ = true;
                if (source_->bytesAvailable() == 0 && !source_->atEnd()) {
                    setErrorString(source_->errorString());
                    failed_ = true;
                }
                continue;
            }
            anyInput_ = true;
        }
        // Handing over only what zstd asks for decodes about one block per call, so damage
        // costs only its own block: a failing call delivers nothing.
        const auto offered = std::min<size_t>(static_cast<size_t>(input_.size() - inputPos_), nextInput_);
        ZSTD_inBuffer in{input_.constData(), static_cast<size_t>(inputPos_) + offered,
                         static_cast<size_t>(inputPos_)};
        ZSTD_outBuffer out{output_.data(), static_cast<size_t>(output_.size()), 0};
        const size_t hint = ZSTD_decompressStream(context_.get(), &out, &in);
        inputPos_ = static_cast<int>(in.pos);
        if (ZSTD_isError(hint)) {
            setErrorString(QStringLiteral("damaged compressed data (%1)")
                               .arg(QString::fromLatin1(ZSTD_getErrorName(hint))));
            failed_ = true;
            output_.clear();
            return false;
        }
        frameOpen_ = hint != 0;
        nextInput_ = hint != 0 ? hint : 1;
        outputWasFull_ = out.pos == out.size;
        if (out.pos > 0) {
            output_.resize(static_cast<int>(out.pos));
            return true;
        }
    }
}
