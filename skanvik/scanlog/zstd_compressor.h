#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct ZSTD_CCtx_s;

// One zstd frame built block by block. Bytes in, compressed bytes out; no I/O.
class ZstdCompressor {
public:
    enum class Step {
        Continue, // the compressor may hold the input back
        Flush,    // everything given so far can be decompressed from the output
        End,      // the frame is finished; the next input starts a new frame
    };

    ZstdCompressor();
    ~ZstdCompressor();
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;

    // Starts a new frame, dropping anything held back.
    void reset();
    // Appends the compressed bytes to out; false with errorString on a libzstd failure.
    bool compress(const QByteArray& input, Step step, QByteArray* out);
    QString errorString() const { return m_error; }

private:
    struct FreeContext {
        void operator()(ZSTD_CCtx_s* context) const;
    };
    std::unique_ptr<ZSTD_CCtx_s, FreeContext> m_context;
    QString m_error;
};
