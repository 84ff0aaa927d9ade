#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// The persistent 1500 x 1500 raster the scan converter paints into: 3 bytes per
// pixel in the order blue, green, red, rows of 4500 bytes top-down, no padding.
class SonarImage {
public:
    static constexpr int kWidth = 1500;
    static constexpr int kHeight = 1500;
    static constexpr int kBytesPerPixel = 3;
    static constexpr int kStride = kWidth * kBytesPerPixel;
    static constexpr int kByteCount = kStride * kHeight;

    SonarImage(); // all bytes 0

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Fills every pixel with a colour value (red in the low byte, blue in the high byte).
    void clear(std::uint32_t colour);

    std::uint8_t* bits() { return m_bytes.data(); }
    const std::uint8_t* bits() const { return m_bytes.data(); }
    std::uint8_t* pixel(int x, int y) { return m_bytes.data() + y * kStride + x * kBytesPerPixel; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return m_bytes.data() + y * kStride + x * kBytesPerPixel;
    }
    // The colour value (red low byte) of a pixel; for tests and tools.
    std::uint32_t colourAt(int x, int y) const;

    // A QImage over the same bytes (no copy). It stays valid as long as this image
    // lives; the caller decides how painting and reading it are kept apart.
    QImage wrap() const;

private:
    int m_width = kWidth;
    int m_height = kHeight;
    std::vector<std::uint8_t> m_bytes;
};

// Colour value helpers: a colour value keeps red in the low byte, then green, then blue.
constexpr std::uint8_t redOf(std::uint32_t colour)
{
    return colour & 0xFF;
}
constexpr std::uint8_t greenOf(std::uint32_t colour)
{
    return (colour >> 8) & 0xFF;
}
constexpr std::uint8_t blueOf(std::uint32_t colour)
{
    return (colour >> 16) & 0xFF;
}
constexpr std::uint32_t colourValue(int red, int green, int blue)
{
    return std::uint32_t(red & 0xFF) | (std::uint32_t(green & 0xFF) << 8) |
           (std::uint32_t(blue & 0xFF) << 16);
}
