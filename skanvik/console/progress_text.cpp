/*
 * Text for the console's progress display: elapsed times split into units, and one bar line with
 * the byte average and the missed count.
 */
#include "progress_text.h"

#include <cmath>

QString formatElapsed(quint64 seconds)
{
    // Weeks are not capped. 90061 s splits into 1 d, 1 h, 1 m, 1 s and gives "01d 01h 01m 01s".
    const quint64 s = seconds % 60, m = (seconds / 60) % 60, h = (seconds / 3600) % 24,
                  d = (seconds / 86400) % 7, w = seconds / (7 * 86400);
    if (w > 0)
        return QString::asprintf("%02lluw %02llud %02lluh %02llum %02llus", w, d, h, m, s);
    if (d > 0)
        return QString::asprintf("%02llud %02lluh %02llum %02llus", d, h, m, s);
    if (h > 0)
        return QString::asprintf("%02lluh %02llum %02llus", h, m, s);
    if (m > 0)
        return QString::asprintf("%02llum %02llus", m, s);
    return QString::asprintf("%02llus", s);
}

QString progressLine(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, int width,
                     qint64 missed, LineEnd end)
{
    const qint64 total = minutes * 60 + seconds;
    QString line = QStringLiteral("Progress : [");
    // k spaces, with the elapsed text replacing the one at k/2. When the text is as wide as the
    // bar or wider, k is not positive and the bar stays empty.
    if (durationMinutes == 0) {
        const QString text = formatElapsed(static_cast<quint64>(std::max<qint64>(0, total)));
        const int k = width - text.size();
        for (int i = 0; i < k; ++i)
            line += i == k / 2 ? text : QStringLiteral(" ");
    } else {
        // Example: width 40 and 15 of 60 minutes give x 0.25, so 10 "=", ">" in cell 10, and "
        // 25%" after cell 20. At 100% or past it, every cell is "=".
        const double x = static_cast<double>(total) / static_cast<double>(durationMinutes * 60);
        const qint64 n = static_cast<qint64>(std::floor(width * x));
        const qint64 p = static_cast<qint64>(std::floor(x * 100));
        for (int i = 0; i < width; ++i) {
            line += i < n ? QLatin1Char('=') : i == n ? QLatin1Char('>') : QLatin1Char(' ');
            if (i == width / 2) {
                if (p < 10)
                    line += QLatin1Char(' ');
                line += QString::number(p) + QLatin1Char('%');
            }
        }
    }
    line += QStringLiteral("] \t") + QString::number(average) + QStringLiteral(" Byte/scan");
    if (missed >= 0)
        line += QStringLiteral("\t%1 missed").arg(missed);
    // LineEnd::Overwrite ends the line with "\r", any other LineEnd with "\n".
    return line + (end == LineEnd::Overwrite ? QLatin1Char('\r') : QLatin1Char('\n'));
}
