#include "udp_datagrams.h"

namespace {

// Text up to the first line feed, at most max characters, then CR LF: a label taken from
// a damaged file can hold anything, but a datagram is always one line.
QByteArray oneLine(const QString& text, int max)
{
    QByteArray bytes = text.toLatin1();
    const int lineFeed = bytes.indexOf('\n');
    if (lineFeed >= 0)
        bytes.truncate(lineFeed);
    bytes.truncate(max);
    bytes.append("\r\n");
    return bytes;
}

} // namespace

QString datagramLabel(const QString& date, const QString& time, const QString& milliseconds)
{
    return date + QLatin1Char(',') + time + QLatin1Char('.') + milliseconds;
}

QByteArray xyzDatagram(const QString& label, double x, double y, double z)
{
    return oneLine(label + QString::asprintf(",%-.3f,%-.3f,%-.3f", x, y, z), kXyzDatagramMax);
}

QByteArray rangeBearingDatagram(const QString& label, double averagePitch, double averageRoll, double depth,
                                double range, double bearing)
{
    if (bearing >= 360.0)
        bearing -= 360.0;
    return oneLine(label + QString::asprintf(",%-.3f,%-.3f,%-.3f,%-.3f,%-.3f", averagePitch, averageRoll,
                                             depth, range, bearing),
                   kRangeBearingDatagramMax);
}
