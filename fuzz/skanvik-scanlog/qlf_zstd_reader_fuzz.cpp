// Compressed scan log reading on arbitrary bytes: the zstd input device under the reader.
#include "scanlog/qlf_reader.h"
#include "scanlog/zstd_input_device.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    ZstdInputDevice zstd(&buffer);
    zstd.open(QIODevice::ReadOnly);
    QlfReader reader(&zstd);
    if (reader.readHeader()) {
        QlfScan scan;
        for (int n = 0; n < 1000 && reader.readScan(&scan); ++n) {
        }
    }
    // Whatever the bytes, the device ends: cut, damaged or complete.
    char sink[4096];
    for (int n = 0; n < 10000 && zstd.read(sink, sizeof sink) > 0; ++n) {
    }
    return 0;
}
