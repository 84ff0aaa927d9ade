#include "display/scan_converter.h"

#include "display/scan_constants.h"
#include "display/sonar_image.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kHalfBeamDegrees = 0.9;
constexpr double kSoundSpeedHalf = 750; // m/s: the delay is a round trip
constexpr double kMetresPerProfileCount = 0.0005;
constexpr int kEchoLevelMax = CSonarBitmap::kMaxLevel;

} // namespace

ScanConverter::ScanConverter(const TrigTables& trig, const CSonarBitmap& colours)
    : m_trig(trig), m_colours(colours)
{
}

double ScanConverter::radialOffset(const ScanParameters& shot)
{
    const double f = scan::rangeConstants(shot.rangeCode).delayMicroseconds;
    return (f + shot.pulseLength - 10) * kSoundSpeedHalf * 1e-6 * shot.zoom * scan::kImageRadiusAtZoom1 /
           shot.rangeMetres;
}

int ScanConverter::profileMinimumRadius(const ScanParameters& shot)
{
    const double f = scan::rangeConstants(shot.rangeCode).delayMicroseconds;
    const int q = (shot.pulseLength - 10) / 2;
    const double n = std::floor(scan::kImageRadiusAtZoom1 * shot.zoom *
                                ((f + q) * 0.00075 + shot.ppMinRange) / shot.rangeMetres);
    // A range of 0 would make this infinite; such a radius admits no point.
    if (!(n < 1e9))
        return 1000000000;
    if (!(n > -1e9))
        return -1000000000;
    return int(n);
}

ProfilePoint ScanConverter::profilePoint(const ScanParameters& shot, const ProfileSample& profile)
{
    const double metresPerSample = scan::rangeConstants(shot.rangeCode).metresPerSample;
    const double pointRadius =
        profile.rawRange > 0 ? profile.rawRange * kMetresPerProfileCount / metresPerSample * shot.zoom : 0;
    ProfilePoint point{pointRadius + radialOffset(shot), profile.angle, shot.zoom, shot.rangeMetres,
                       shot.speedOfSound};
    point.hasRange = profile.rawRange > 0;
    return point;
}

ProfilePoint ScanConverter::paint(const ScanParameters& shot, const EchoLines& lines,
                                  const ProfileSample& profile, SonarImage& image,
                                  ProfilePointSink* sink) const
{
    const int centre = scan::centrePixel(shot.zoom);
    const double offset = radialOffset(shot);
    paintEcho(shot, lines, offset, centre, image);

    const ProfilePoint point = profilePoint(shot, profile);
    if (sink)
        sink->profilePoint(point);
    if (shot.profileDispMode >= 1)
        plotProfilePoint(shot, point.pixelRadius, point.angle, centre, image);
    return point;
}

namespace {

// Centres up to this size keep every coordinate of a ray inside the int range.
constexpr int kFastCentreLimit = 1 << 28;
// Per-shot sample indices are kept on the stack up to this many radius steps
// (zoom 4 needs 1000).
constexpr int kStackRadiusSteps = 1024;

} // namespace

void ScanConverter::paintEcho(const ScanParameters& shot, const EchoLines& lines, double offset, int centre,
                              SonarImage& image) const
{
    if (!lines.l0 || !lines.l1 || !lines.l2 || lines.length <= 0 || !(shot.zoom > 0) ||
        !std::isfinite(offset))
        return;

    // This shot's colours as blue, green, red, so the inner loop only copies bytes,
    // and the level of every possible floor(sum x 0.005) (sum <= 200 x 255).
    const int table = CSonarBitmap::validTable(shot.colourTable);
    std::uint8_t bgr[kEchoLevelMax + 1][3];
    for (int level = 0; level <= kEchoLevelMax; ++level) {
        const std::uint8_t* e = m_colours.entry(table, level);
        bgr[level][0] = e[2];
        bgr[level][1] = e[1];
        bgr[level][2] = e[0];
    }
    std::uint8_t levelOf[256];
    for (int q = 0; q < 256; ++q) {
        const double mixed = q * shot.mixFactor;
        // floor(mixed), capped at the top level; 0 or less paints level 1
        levelOf[q] = std::uint8_t(mixed >= kEchoLevelMax ? kEchoLevelMax : (mixed >= 1 ? int(mixed) : 1));
    }

    const bool forward = shot.stepDirection == 1;
    // Rays fan out from the edge of the wedge the head is moving away from.
    const bool plus = (shot.sonarUpDown == 0 && shot.stepDirection != 1) ||
                      (shot.sonarUpDown != 0 && shot.stepDirection == 1);
    const double startAngle = shot.headAngle + (plus ? kHalfBeamDegrees : -kHalfBeamDegrees);
    // w0 and w2 weigh the outer lines; the direction of travel decides which
    // outer line lies on which edge of the wedge.
    const std::uint8_t* near = forward ? lines.l0 : lines.l2;
    const std::uint8_t* far = forward ? lines.l2 : lines.l0;
    const std::uint8_t* middle = lines.l1;

    // Radius steps painted: up to the first whose radius passes o - 2, that is
    // floor(k + offset) > o - 2 or k + offset >= o - 1 (the radius only grows with
    // k), and never past the end of the echo lines.
    const double radiusLimit = centre - 1;
    std::uint8_t* bits = image.bits();
    // Samples and radii of every step, shared by all 21 rays of the shot.
    std::uint8_t middleAt[kStackRadiusSteps], nearAt[kStackRadiusSteps], farAt[kStackRadiusSteps];
    double radiusAt[kStackRadiusSteps];
    std::uint8_t levelAt[kStackRadiusSteps];
    int offsetAt[kStackRadiusSteps];
    int levelW0 = -1, levelW1 = -1, levelW2 = -1; // weights levelAt was computed with
    int steps = 0;
    for (; steps < centre; ++steps) {
        const double radius = steps + offset;
        const int sample = int(steps / shot.zoom); // steps / zoom >= 0: truncation is the floor
        if (!(radius < radiusLimit) || sample >= lines.length)
            break;
        if (steps < kStackRadiusSteps) {
            middleAt[steps] = middle[sample];
            nearAt[steps] = near[sample];
            farAt[steps] = far[sample];
            radiusAt[steps] = radius;
        }
    }
    if (steps == 0)
        return;
    const bool fast = centre <= kFastCentreLimit && offset > -kFastCentreLimit && steps <= kStackRadiusSteps;

    for (int j = 0; j < scan::kSubBeams; ++j) {
        int w0 = scan::kSubBeamWeights[j].w0;
        const int w1 = scan::kSubBeamWeights[j].w1;
        int w2 = scan::kSubBeamWeights[j].w2;
        if (shot.sonarUpDown == 1)
            std::swap(w0, w2);
        const double rayAngle = startAngle + j * kHalfBeamDegrees / 20;
        const int index = TrigTables::indexForAngle(rayAngle);
        const double c = m_trig.cosAt(index);
        const double s = m_trig.sinAt(index);

        if (fast) {
            // Neighbouring sub-beams often share weights (rows 0-2, 18-20): reuse the levels.
            if (w0 != levelW0 || w1 != levelW1 || w2 != levelW2) {
                // floor(sum x 0.005) equals sum / 200 for every sum up to 200 x 255.
                for (int k = 0; k < steps; ++k)
                    levelAt[k] = levelOf[(w1 * middleAt[k] + w0 * nearAt[k] + w2 * farAt[k]) / 200];
                levelW0 = w0;
                levelW1 = w1;
                levelW2 = w2;
            }
            // Pixel offsets first (a loop the compiler can vectorise), then the stores.
            for (int k = 0; k < steps; ++k) {
                // Truncation equals the floor wherever the result can pass the
                // 1..1498 test; below 1 both are rejected alike.
                const int x = int(centre + c * radiusAt[k]);
                const int y = int(centre + s * radiusAt[k]);
                // Bitwise, not short-circuit, so the loop has no branches.
                const bool inside = (unsigned(x - 1) <= unsigned(SonarImage::kWidth - 3)) &
                                    (unsigned(y - 1) <= unsigned(SonarImage::kHeight - 3));
                const int at = y * SonarImage::kStride + x * SonarImage::kBytesPerPixel;
                offsetAt[k] = inside ? at : -1;
            }
            for (int k = 0; k < steps; ++k) {
                if (offsetAt[k] < 0)
                    continue;
                std::uint8_t* p = bits + offsetAt[k];
                const std::uint8_t* colour = bgr[levelAt[k]];
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
            continue;
        }

        // Zooms no menu offers: the plain arithmetic, every value checked in doubles.
        for (int k = 0; k < steps; ++k) {
            const int sample = int(k / shot.zoom);
            const int sum = w1 * middle[sample] + w0 * near[sample] + w2 * far[sample];
            const int level = levelOf[sum / 200];
            const double radius = k + offset;
            const double fx = std::floor(centre + c * radius);
            const double fy = std::floor(centre + s * radius);
            if (fx < 1 || fx > SonarImage::kWidth - 2 || fy < 1 || fy > SonarImage::kHeight - 2)
                continue;
            std::uint8_t* p = bits + int(fy) * SonarImage::kStride + int(fx) * SonarImage::kBytesPerPixel;
            p[0] = bgr[level][0];
            p[1] = bgr[level][1];
            p[2] = bgr[level][2];
        }
    }
}

void ScanConverter::plotProfilePoint(const ScanParameters& shot, double radius, double angle, int centre,
                                     SonarImage& image) const
{
    const int minimum = profileMinimumRadius(shot);
    if (!(radius > minimum && radius < centre - 2))
        return;
    const int index = TrigTables::indexForAngle(angle);
    const double x = std::floor(centre + m_trig.cosAt(index) * radius);
    const double y = std::floor(centre + m_trig.sinAt(index) * radius);
    // Two pixels clear of the edge so the largest mark stays inside the raster.
    if (x < 2 || x > SonarImage::kWidth - 3 || y < 2 || y > SonarImage::kHeight - 3)
        return;
    const int px = int(x), py = int(y);
    const std::uint8_t colour[3] = {blueOf(shot.pointsColour), greenOf(shot.pointsColour),
                                    redOf(shot.pointsColour)};
    auto put = [&](int dx, int dy) {
        std::uint8_t* p = image.pixel(px + dx, py + dy);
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
