#include "display/scan_constants.h"

#include <cmath>
#include <limits>

namespace scan {

RangeConstants rangeConstants(int rangeCode)
{
    switch (rangeCode) {
    case 2: return {21.3, 0.0005};
    case 4: return {21.3, 0.001};
    case 6: return {21.3, 0.002};
    case 8: return {21.3, 0.003};
    case 10: return {27.3, 0.004};
    case 20: return {32.6, 0.008};
    case 30: return {34.3, 0.012};
    case 40: return {40, 0.016};
    case 50: return {40, 0.02};
    case 60: return {40, 0.024};
    default: return {0, 0.002};
    }
}

int centrePixel(double zoom)
{
    const double product = std::floor(500 * zoom);
    // A zoom no menu offers could overflow the integer; such a centre lies far
    // outside the raster either way.
    if (!(product < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max() / 2;
    if (!(product > 0))
        return 0;
    return int(product) / 2;
}

} // namespace scan
