#include "display/scan_converter.h"

#include "display/scan_constants.h"
#include "display/sonar_image.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kHalfBeamDegrees = 0.9;
constexpr double kSoundSpeedHalf = 750;  // m/s: the delay is a round trip
constexpr double kMetresPerProfileCount = 0.0005;
constexpr int kEchoLevelMax = CSonarBitmap::kMaxLevel;

}  // namespace

ScanConverter::ScanConverter(const TrigTables &trig, const CSonarBitmap &colours)
    : trig_(trig), colours_(colours)
{
}

double ScanConverter::radialOffset(const ScanParameters &shot)
{
    const double f = scan::rangeConstants(shot.rangeCode).delayMicroseconds;
    return (f + shot.pulseLength - 10) * kSoundSpeedHalf * 1e-6 * shot.zoom
           * scan::kImageRadiusAtZoom1 / shot.rangeMetres;
}

int ScanConverter::profileMinimumRadius(const ScanParameters &shot)
{
    const double f = scan::rangeConstants(shot.rangeCode).delayMicroseconds;
    const int q = (shot.pulseLength - 10) / 2;
    const double n = std::floor(scan::kImageRadiusAtZoom1 * shot.zoom
                                * ((f + q) * 0.00075 + shot.ppMinRange) / shot.rangeMetres);
    // A range of 0 would make this infinite; such a radius admits no point.
    if (!(n < 1e9))
        return 1000000000;
    if (!(n > -1e9))
        return -1000000000;
    return int(n);
}

ProfilePoint ScanConverter::paint(const ScanParameters &shot, const EchoLines &lines,
                                  const ProfileSample &profile, SonarImage &image,
                                  ProfilePointSink *sink) const
{
    const int centre = scan::centrePixel(shot.zoom);
    const double offset = radialOffset(shot);
    paintEcho(shot, lines, offset, centre, image);

    const double metresPerSample = scan::rangeConstants(shot.rangeCode).metresPerSample;
    const double pointRadius =
        profile.rawRange > 0 ? profile.rawRange * kMetresPerProfileCount / metresPerSample * shot.zoom
                             : 0;
    const ProfilePoint point{pointRadius + offset, profile.angle, shot.zoom, shot.rangeMetres,
                             shot.speedOfSound};
    if (sink)
        sink->profilePoint(point);
    if (shot.profileDispMode >= 1)
        plotProfilePoint(shot, point.pixelRadius, point.angle, centre, image);
    return point;
}

void ScanConverter::paintEcho(const ScanParameters &shot, const EchoLines &lines, double offset,
                              int centre, SonarImage &image) const
{
    if (!lines.l0 || !lines.l1 || !lines.l2 || lines.length <= 0)
        return;

    // This shot's colours as blue, green, red, so the inner loop only copies bytes.
    const int table = CSonarBitmap::validTable(shot.colourTable);
    std::uint8_t bgr[kEchoLevelMax + 1][3];
    for (int level = 0; level <= kEchoLevelMax; ++level) {
        const std::uint8_t *e = colours_.entry(table, level);
        bgr[level][0] = e[2];
        bgr[level][1] = e[1];
        bgr[level][2] = e[0];
    }

    const bool forward = shot.stepDirection == 1;
    // Rays fan out from the edge of the wedge the head is moving away from.
    const bool plus = (shot.sonarUpDown == 0 && shot.stepDirection != 1)
                      || (shot.sonarUpDown != 0 && shot.stepDirection == 1);
    const double startAngle = shot.headAngle + (plus ? kHalfBeamDegrees : -kHalfBeamDegrees);
    // w0 and w2 weigh the outer lines; the direction of travel decides which
    // outer line lies on which edge of the wedge.
    const std::uint8_t *near = forward ? lines.l0 : lines.l2;
    const std::uint8_t *far = forward ? lines.l2 : lines.l0;
    const std::uint8_t *middle = lines.l1;
    const double zoom = shot.zoom;
    const double mix = shot.mixFactor;
    const double lastRadius = centre - 2;
    std::uint8_t *bits = image.bits();

    for (int j = 0; j < scan::kSubBeams; ++j) {
        int w0 = scan::kSubBeamWeights[j].w0;
        const int w1 = scan::kSubBeamWeights[j].w1;
        int w2 = scan::kSubBeamWeights[j].w2;
        if (shot.sonarUpDown == 1)
            std::swap(w0, w2);
        const double rayAngle = startAngle + j * kHalfBeamDegrees / 20;
        const int index = TrigTables::indexForAngle(rayAngle);
        const double c = trig_.cosAt(index);
        const double s = trig_.sinAt(index);

        for (int k = 0; k < centre; ++k) {
            const double radius = k + offset;
            if (std::floor(radius) > lastRadius)
                break;  // the radius only grows from here
            const int sample = int(std::floor(k / zoom));
            if (sample >= lines.length)
                break;
            const int sum = w1 * middle[sample] + w0 * near[sample] + w2 * far[sample];
            int level = int(std::floor(std::floor(sum * 0.005) * mix));
            if (level > kEchoLevelMax)
                level = kEchoLevelMax;
            else if (level <= 0)
                level = 1;
            const double x = std::floor(centre + c * radius);
            const double y = std::floor(centre + s * radius);
            if (x < 1 || x > SonarImage::kWidth - 2 || y < 1 || y > SonarImage::kHeight - 2)
                continue;
            std::uint8_t *p = bits + int(y) * SonarImage::kStride + int(x) * SonarImage::kBytesPerPixel;
            p[0] = bgr[level][0];
            p[1] = bgr[level][1];
            p[2] = bgr[level][2];
        }
    }
}

void ScanConverter::plotProfilePoint(const ScanParameters &shot, double radius, double angle,
                                     int centre, SonarImage &image) const
{
    const int minimum = profileMinimumRadius(shot);
    if (!(radius > minimum && radius < centre - 2))
        return;
    const int index = TrigTables::indexForAngle(angle);
    const double x = std::floor(centre + trig_.cosAt(index) * radius);
    const double y = std::floor(centre + trig_.sinAt(index) * radius);
    // Two pixels clear of the edge so the largest mark stays inside the raster.
    if (x < 2 || x > SonarImage::kWidth - 3 || y < 2 || y > SonarImage::kHeight - 3)
        return;
    const int px = int(x), py = int(y);
    const std::uint8_t colour[3] = {blueOf(shot.pointsColour), greenOf(shot.pointsColour),
                                    redOf(shot.pointsColour)};
    auto put = [&](int dx, int dy) {
        std::uint8_t *p = image.pixel(px + dx, py + dy);
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
    };
    put(0, 0);
    if (shot.pointSize >= 1) {
        put(-1, 0);
        put(1, 0);
        put(0, -1);
        put(0, 1);
    }
    if (shot.pointSize >= 2) {
        put(-1, -1);
        put(1, -1);
        put(-1, 1);
        put(1, 1);
    }
}
