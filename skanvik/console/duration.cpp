/*
 * Converts duration texts such as "1h:30m" into minutes. Each ":"-separated component converts on
 * its own, and the components are summed with the total capped at the qint64 maximum.
 */
#include "duration.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Minutes of one component; nothing when no rule converts it.
std::optional<qint64> componentMinutes(const QString& component)
{
    bool ok = false;
    // A bare number counts as minutes: "90" gives 90.
    const qint64 plain = component.toLongLong(&ok);
    if (ok)
        return plain;
    // A unit needs something before it: "h" alone or an empty component does not convert.
    if (component.size() < 2)
        return std::nullopt;
    qint64 factor = 0;
    switch (component.back().toLower().unicode()) {
    case 'm': factor = 1; break;
    case 'h': factor = 60; break;
    case 'd': factor = 1440; break;
    case 'w': factor = 10080; break;
    default: return std::nullopt;
    }
    const qint64 number = component.left(component.size() - 1).toLongLong(&ok);
    qint64 minutes = 0;
    // A count too large for 64 bits does not convert.
    if (!ok || __builtin_mul_overflow(number, factor, &minutes))
        return std::nullopt;
    return minutes;
}

} // namespace

qint64 parseDurationMinutes(const QString& text)
{
    qint64 total = 0;
    for (const QString& component : text.split(QLatin1Char(':'))) {
        // A component that does not convert adds 0, so "2h:x" gives 120. A sum that would overflow
        // returns the maximum instead.
        if (__builtin_add_overflow(total, componentMinutes(component).value_or(0), &total))
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

bool durationConverts(const QString& text)
{
    const QStringList components = text.split(QLatin1Char(':'));
    // "x:5" passes because one component converts, while "abc" fails.
    return std::any_of(components.begin(), components.end(),
                       [](const QString& component) { return componentMinutes(component).has_value(); });
}
