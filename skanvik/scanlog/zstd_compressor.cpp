#include "scanlog/zstd_compressor.h"

#include <zstd.h>

namespace {
// Level 1: on noisy scans it packs tighter than zstd's default level 3 (digit noise defeats the
// longer searches) and costs about 0.1 ms for a full ME scan.
constexpr int kCompressionLevel = 1;
// Scan logs are repetitive over a few scans; a 1 MiB window catches that without the
// memory of the default window.
constexpr int kWindowLog = 20;
} // namespace

void ZstdCompressor::FreeContext::operator()(ZSTD_CCtx_s* context) const
{
    ZSTD_freeCCtx(context);
}

ZstdCompressor::ZstdCompressor() : m_context(ZSTD_createCCtx())
{
    reset();
}

ZstdCompressor::~ZstdCompressor() = default;

void ZstdCompressor::reset()
{
    if (!m_context)
        return;
    ZSTD_CCtx_reset(m_context.get(), ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_compressionLevel, kCompressionLevel);
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_windowLog, kWindowLog);
    ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_checksumFlag, 1);
}

bool ZstdCompressor::compress(const QByteArray& input, Step step, QByteArray* out)
{
    if (!m_context) {
        m_error = QStringLiteral("zstd: out of memory");
        return false;
    }
    const ZSTD_EndDirective directive = step == Step::Continue ? ZSTD_e_continue
                                        : step == Step::Flush  ? ZSTD_e_flush
                                                               : ZSTD_e_end;
    ZSTD_inBuffer in{input.constData(), static_cast<size_t>(input.size()), 0};
    const size_t chunk = ZSTD_CStreamOutSize();
    for (;;) {
        const int start = out->size();
        out->resize(start + static_cast<int>(chunk));
        ZSTD_outBuffer buffer{out->data() + start, chunk, 0};
        const size_t left = ZSTD_compressStream2(m_context.get(), &buffer, &in, directive);
        out->resize(start + static_cast<int>(buffer.pos));
        if (ZSTD_isError(left)) {
            m_error = QStringLiteral("zstd: %1").arg(QString::fromLatin1(ZSTD_getErrorName(left)));
            return false;
        }
        // Continue is done once the input is taken; flush and end once nothing is left inside.
        if (directive == ZSTD_e_continue ? in.pos == in.size : left == 0)
            return true;
    }
}
