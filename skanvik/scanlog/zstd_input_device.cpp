#include "scanlog/zstd_input_device.h"

#include <zstd.h>

#include <algorithm>

namespace {
constexpr int kMaxWindowLog = 25;
} // namespace

void ZstdInputDevice::FreeContext::operator()(ZSTD_DCtx_s* context) const
{
    ZSTD_freeDCtx(context);
}

ZstdInputDevice::ZstdInputDevice(QIODevice* source, QObject* parent)
    : QIODevice(parent), m_source(source), m_context(ZSTD_createDCtx())
{
    // A frame sizes zstd's window itself: hold it to 32 MiB (the recorder uses 1 MiB, zstd's
    // own levels up to 19 at most 8 MiB), so no file can make reading it cost more.
    if (m_context)
        ZSTD_DCtx_setParameter(m_context.get(), ZSTD_d_windowLogMax, kMaxWindowLog);
}

ZstdInputDevice::~ZstdInputDevice() = default;

qint64 ZstdInputDevice::bytesAvailable() const
{
    // Decoding ahead is what tells whether anything is left, so atEnd() is exact.
    auto* self = const_cast<ZstdInputDevice*>(this);
    if (self->m_outputPos == self->m_output.size() && isOpen())
        self->fill();
    return QIODevice::bytesAvailable() + (m_output.size() - m_outputPos);
}

qint64 ZstdInputDevice::readData(char* data, qint64 maxSize)
{
    if (m_outputPos == m_output.size() && !fill())
        return m_failed ? -1 : 0;
    const qint64 n = qMin<qint64>(maxSize, m_output.size() - m_outputPos);
    memcpy(data, m_output.constData() + m_outputPos, static_cast<size_t>(n));
    m_outputPos += static_cast<int>(n);
    return n;
}

bool ZstdInputDevice::atEnd() const
{
    // After damage the device is not at its end: reads fail, so the reader reports it.
    return QIODevice::atEnd() && !m_failed;
}

bool ZstdInputDevice::fill()
{
    if (m_failed || !m_context || !m_source) {
        m_failed = true;
        return false;
    }
    m_output.resize(static_cast<int>(ZSTD_DStreamOutSize()));
    m_outputPos = 0;
    for (;;) {
        // A full output buffer may leave decoded bytes inside zstd: fetch those first.
        if (m_inputPos == m_input.size() && !m_outputWasFull) {
            if (m_sourceDone) {
                // Ending inside a frame, or before any frame, is a cut.
                m_cut = m_frameOpen || !m_anyInput;
                m_output.clear();
                return false;
            }
            m_input = m_source->read(static_cast<qint64>(ZSTD_DStreamInSize()));
            m_inputPos = 0;
            if (m_input.isEmpty()) {
                m_sourceDone = true;
                if (m_source->bytesAvailable() == 0 && !m_source->atEnd()) {
                    setErrorString(m_source->errorString());
                    m_failed = true;
                }
                continue;
            }
            m_anyInput = true;
        }
        // Handing over only what zstd asks for decodes about one block per call, so damage
        // costs only its own block: a failing call delivers nothing.
        const auto offered = std::min<size_t>(static_cast<size_t>(m_input.size() - m_inputPos), m_nextInput);
        ZSTD_inBuffer in{m_input.constData(), static_cast<size_t>(m_inputPos) + offered,
                         static_cast<size_t>(m_inputPos)};
        ZSTD_outBuffer out{m_output.data(), static_cast<size_t>(m_output.size()), 0};
        const size_t hint = ZSTD_decompressStream(m_context.get(), &out, &in);
        m_inputPos = static_cast<int>(in.pos);
        if (ZSTD_isError(hint)) {
            setErrorString(QStringLiteral("damaged compressed data (%1)")
                               .arg(QString::fromLatin1(ZSTD_getErrorName(hint))));
            m_failed = true;
            m_output.clear();
            return false;
        }
        m_frameOpen = hint != 0;
        m_nextInput = hint != 0 ? hint : 1;
        m_outputWasFull = out.pos == out.size;
        if (out.pos > 0) {
            m_output.resize(static_cast<int>(out.pos));
            return true;
        }
    }
}
