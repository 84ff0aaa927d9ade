/*
 * Parses and tests a daily time window given as two "H:m" times separated by a comma. Any
 * malformed input yields invalid times, which turns the window off, and then every moment counts
 * as inside.
 */
#include "time_window.h"

#include <QStringList>

namespace {

QTime parseTimeOfDay(const QString& text)
{
    // SkipEmptyParts makes "08::30" parse the same as "08:30".
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {};
    bool hourOk = false, minuteOk = false;
    const int hour = parts[0].toInt(&hourOk);
    const int minute = parts[1].toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        return {};
    return QTime(hour, minute, 0); // invalid for hour 24 or minute 60
}

} // namespace

TimeWindow TimeWindow::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {};
    return {parseTimeOfDay(parts[0]), parseTimeOfDay(parts[1])};
}

bool TimeWindow::active() const
{
    return start.isValid() && stop.isValid() && start != stop;
}

bool TimeWindow::contains(const QTime& t) const
{
    if (!active())
        return true;
    if (start < stop)
        return start <= t && t <= stop;
    // The window wraps past midnight, e.g. 22:00–06:00: 23:30 is inside because it is at or after
    // the start, 12:00 is outside because it satisfies neither test.
    return t >= start || t <= stop;
}
