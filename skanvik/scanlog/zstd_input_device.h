#pragma once

#include <QByteArray>
#include <QIODevice>

#include <memory>

struct ZSTD_DCtx_s;

// Reads the decompressed content of zstd frames from another device, sequentially.
// A source that ends inside a frame is a cut file: everything before the cut that zstd could
// decode is delivered, then the device ends and wasCut() tells. Damaged compressed data ends
// the device with a read error (errorString).
class ZstdInputDevice : public QIODevice {
    Q_OBJECT
public:
    explicit ZstdInputDevice(QIODevice* source, QObject* parent = nullptr);
    ~ZstdInputDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    bool wasCut() const { return m_cut; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Decodes until output is waiting or the source is used up; false on damaged data.
    bool fill();

    struct FreeContext {
        void operator()(ZSTD_DCtx_s* context) const;
    };
    QIODevice* m_source;
    std::unique_ptr<ZSTD_DCtx_s, FreeContext> m_context;
    QByteArray m_input;
    int m_inputPos = 0;
    QByteArray m_output;
    int m_outputPos = 0;
    bool m_sourceDone = false;
    size_t m_nextInput = 1; // bytes zstd wants next
    bool m_outputWasFull = false;
    bool m_frameOpen = false; // inside a frame that has not ended yet
    bool m_anyInput = false;
    bool m_cut = false;
    bool m_failed = false;
};
