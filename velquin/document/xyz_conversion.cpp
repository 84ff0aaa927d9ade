#include "document/xyz_conversion.h"

#include "document/whole_block_append.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr double kPi = 3.1415926;
constexpr double kImageRadiusAtZoom1 = 250;   // pixels
constexpr double kNominalSpeedOfSound = 1500; // m/s the head ranges with
} // namespace

XyzPoint xyzForProfilePoint(const ProfilePoint& point, float depth)
{
    double d = point.angle - 90;
    if (d < 0)
        d += 360;
    if (d >= 360)
        d -= 360;
    const double theta = d * kPi / 180;
    const float r = float(point.pixelRadius / point.zoom * point.rangeMetres / kImageRadiusAtZoom1);
    const float corrected = float(r * point.speedOfSound / kNominalSpeedOfSound);
    XyzPoint xyz;
    xyz.correctedRange = corrected;
    xyz.x = float(std::cos(theta) * corrected);
    xyz.y = float(-(std::sin(theta) * corrected));
    xyz.z = depth;
    xyz.angle = point.angle;
    return xyz;
}

QByteArray xyzLabel(const QString& date, const QString& time, const QString& milliseconds)
{
    return date.toLatin1() + '\t' + time.toLatin1() + '.' + milliseconds.toLatin1();
}

QByteArray xyzLine(const QByteArray& label, const XyzPoint& point)
{
    char numbers[256]; // three floats of up to 39 digits each fit
    const int n = std::snprintf(numbers, sizeof numbers, "\t% 7.3f\t% 7.3f\t% 7.3f\r\n", double(point.x),
                                double(point.y), double(point.z));
    const int length = n < 0 ? 0 : std::min<int>(n, int(sizeof numbers) - 1);
    return label + QByteArray(numbers, length);
}

QString xyzFileName(const QString& playbackPath)
{
    return playbackPath.left(std::max(0, int(playbackPath.size()) - 3)) + QStringLiteral("xyz");
}

bool XyzConversion::create(const QString& path)
{
    discard();
    file_.setFileName(path);
    lines_ = 0;
    bytes_ = 0;
    failed_ = false;
    error_.clear();
    // Unbuffered: a full disk shows at the line that does not fit, not at the commit.
    if (file_.open(QIODevice::Unbuffered))
        return true;
    error_ = file_.errorString();
    return false;
}

bool XyzConversion::writeLine(const QByteArray& label, const XyzPoint& point)
{
    if (!file_.isOpen() || failed_)
        return false;
    const QByteArray line = xyzLine(label, point);
    if (!appendWholeBlock(file_.device(), line, bytes_, &error_)) {
        failed_ = true;
        return false;
    }
    bytes_ += line.size();
    ++lines_;
    return true;
}

bool XyzConversion::finish()
{
    if (!file_.isOpen())
        return false;
    if (failed_) {
        // The named file stays as it was: half a conversion must not replace a whole one.
        discard();
        return false;
    }
    if (!file_.commit()) {
        failed_ = true;
        error_ = file_.errorString();
    }
    return !failed_;
}

void XyzConversion::discard()
{
    file_.cancel(); // the temporary file is removed, the named one left alone
}

void ProfilePointOutput::profilePoint(const ProfilePoint& point)
{
    last_ = xyzForProfilePoint(point, depth_.load());
    if (conversion_ && conversion_->isOpen())
        conversion_->writeLine(label_, last_);
    if (hook_)
        hook_(point, last_);
}
