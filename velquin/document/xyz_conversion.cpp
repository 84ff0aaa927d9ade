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
    m_file.setFileName(path);
    m_lines = 0;
    m_bytes = 0;
    m_failed = false;
    m_error.clear();
    // Unbuffered: a full disk shows at the line that does not fit, not at the commit.
    if (m_file.open(QIODevice::Unbuffered))
        return true;
    m_error = m_file.errorString();
    return false;
}

bool XyzConversion::writeLine(const QByteArray& label, const XyzPoint& point)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    const QByteArray line = xyzLine(label, point);
    if (!appendWholeBlock(m_file.device(), line, m_bytes, &m_error)) {
        m_failed = true;
        return false;
    }
    m_bytes += line.size();
    ++m_lines;
    return true;
}

bool XyzConversion::finish()
{
    if (!m_file.isOpen())
        return false;
    if (m_failed) {
        // The named file stays as it was: half a conversion must not replace a whole one.
        discard();
        return false;
    }
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
    }
    return !m_failed;
}

void XyzConversion::discard()
{
    m_file.cancel(); // the temporary file is removed, the named one left alone
}

void ProfilePointOutput::profilePoint(const ProfilePoint& point)
{
    m_last = xyzForProfilePoint(point, m_depth.load());
    if (m_conversion && m_conversion->isOpen())
        m_conversion->writeLine(m_label, m_last);
    if (m_hook)
        m_hook(point, m_last);
}
