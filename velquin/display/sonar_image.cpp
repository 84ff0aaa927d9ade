/*
 * Owns a zero-filled 1500 x 1500 raster stored blue, green, red. clear fills it with one colour,
 * colourAt reads a pixel back as a red-low colour value, and wrap hands Qt the same bytes without
 * copying.
 */
#include "display/sonar_image.h"

#include <cstring>

SonarImage::SonarImage() : m_bytes(kByteCount, 0) {}

void SonarImage::clear(std::uint32_t colour)
{
    // The byte order reverses the colour value: red is the value's low byte but the pixel's last
    // byte.
    const std::uint8_t bgr[kBytesPerPixel] = {blueOf(colour), greenOf(colour), redOf(colour)};
    // Build one row, then copy it: far cheaper than 2.25 million three-byte stores.
    std::uint8_t* row = m_bytes.data();
    for (int x = 0; x < kWidth; ++x)
        std::memcpy(row + x * kBytesPerPixel, bgr, kBytesPerPixel);
    for (int y = 1; y < kHeight; ++y)
        std::memcpy(row + y * kStride, row, kStride);
}

std::uint32_t SonarImage::colourAt(int x, int y) const
{
    const std::uint8_t* p = pixel(x, y);
    return colourValue(p[2], p[1], p[0]);
}

QImage SonarImage::wrap() const
{
    return QImage(m_bytes.data(), kWidth, kHeight, kStride, QImage::Format_BGR888);
}
