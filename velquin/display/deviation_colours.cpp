#include "display/deviation_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace deviation_colours {

namespace {
// Three stops a side; the middle stop keeps small departures readable without making noise
// of a millimetre or two look like a defect.
constexpr QRgb kNominal = 0xfff7f7f7;
constexpr std::array<QRgb, 3> kInward = {kNominal, 0xfff4a582, 0xffb2182b};
constexpr std::array<QRgb, 3> kOutward = {kNominal, 0xff92c5de, 0xff2166ac};

int mix(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

QRgb along(const std::array<QRgb, 3>& stops, double t)
{
    const double s = std::clamp(t, 0.0, 1.0) * 2;
    const int i = std::min(int(s), 1);
    const double f = s - i;
    const QRgb a = stops[std::size_t(i)];
    const QRgb b = stops[std::size_t(i) + 1];
    return qRgb(mix(qRed(a), qRed(b), f), mix(qGreen(a), qGreen(b), f), mix(qBlue(a), qBlue(b), f));
}
} // namespace

QRgb colourOf(double deviationMm, double fullScaleMm)
{
    if (!std::isfinite(deviationMm))
        return kNoWall;
    const double t = std::fabs(deviationMm) / fullScaleMm;
    return along(deviationMm < 0 ? kInward : kOutward, t);
}

} // namespace deviation_colours
