/*
 * Builds the fixed-width date, time, millisecond and file-name texts from a local clock reading.
 * It uses the upper-case month names, and a month outside 1..12 yields an empty name.
 */
#include "time_stamp.h"

#include <array>

QString monthAbbreviation(int month)
{
    static const std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(kMonths[static_cast<std::size_t>(month - 1)]);
}

TimeStamp makeTimeStamp(const QDateTime& localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    const QString month = monthAbbreviation(d.month());
    TimeStamp s;
    // Zero padding keeps the widths fixed: 5 Jan 2026 becomes "05-JAN-2026".
    s.date = QString::asprintf("%02d-%s-%04d", d.day(), qPrintable(month), d.year());
    s.time = QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    s.milliseconds = QString::asprintf("%03d", t.msec());
    // The file name is the date and time without separators, for example "05JAN2026-090703".
    s.fileName = QString::asprintf("%02d%s%04d-%02d%02d%02d", d.day(), qPrintable(month), d.year(), t.hour(),
                                   t.minute(), t.second());
    return s;
}
