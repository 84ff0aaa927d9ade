// Scan log reader on arbitrary bytes; a leading byte 1..8 instead feeds one data line of that
// mode and checks that what it reads is written and read back the same.
#include "scanlog/qlf_format.h"
#include "scanlog/qlf_reader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] >= 1 && data[0] <= 8) {
        const int mode = data[0];
        const QByteArray line(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
        std::vector<zsd::EchoList> d, i;
        QString error;
        if (qlf::parseDataLine(line, mode, qlf::kMaxSteps, &d, &i, &error) != qlf::DataLine::Ok)
            return 0;
        zsd::SensorDataArray distances, intensities;
        distances.steps = d;
        intensities.steps = i;
        QByteArray written;
        qlf::appendDataLine(written, mode, distances, intensities);
        std::vector<zsd::EchoList> d2, i2;
        // Whatever was accepted fits the bound every reader holds a data line to.
        if (written.size() > qlf::maxDataLineLength(mode, static_cast<int>(d.size())))
            __builtin_trap();
        if (qlf::parseDataLine(written, mode, qlf::kMaxSteps, &d2, &i2, &error) != qlf::DataLine::Ok ||
            d2 != d || i2 != i)
            __builtin_trap();
        return 0;
    }
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly);
    QlfReader reader(&buffer);
    if (!reader.readHeader())
        return 0;
    QlfScan scan;
    for (int n = 0; n < 1000 && reader.readScan(&scan); ++n) {
    }
    return 0;
}
