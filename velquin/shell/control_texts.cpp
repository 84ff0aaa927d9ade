/*
 * Formats the settings panel, mini bar and diagnostics numbers into display strings; every
 * function works from its arguments alone and keeps no state.
 */
#include "shell/control_texts.h"

#include <cmath>

namespace control_texts {

QString panelRange(int rangeIndex, double metres, int units)
{
    // Any units value of 1 or more takes the feet branch: index 0 at 0.125 m in feet reads "0.375
    // ft".
    const bool feet = units >= 1;
    const double value = feet ? metres * 3.0 : metres;
    const char* unit = feet ? "ft" : "m";
    // The smallest entry needs three decimals to be told apart from the next.
    return rangeIndex == 0 ? QString::asprintf("%.3f %s", value, unit)
                           : QString::asprintf("%.2f %s", value, unit);
}

QString miniBarRange(double metres, int units)
{
    return units >= 1 ? QString::asprintf("%.3f ft", metres * 3.0) : QString::asprintf("%.3f m", metres);
}

QString gain(int dB)
{
    return QString::asprintf("%d dB", dB);
}

QString degrees(int deg)
{
    return QString::asprintf("%d deg.", deg);
}

QString profileMode(int mode)
{
    static const char* const names[] = {"Off", "Points Only", "Low Mix", "Medium Mix", "High MIx"};
    // Outside 0..4 the result is an empty string.
    if (mode < 0 || mode > 4)
        return QString();
    return QString::fromLatin1(names[mode]);
}

QString shotRate(double t)
{
    // The negated test also catches NaN, so zero, negative and unset periods all read n/a.
    if (!(t > 0.0))
        return QStringLiteral(":   n/a");
    // Milliseconds round to nearest, hertz round down: t = 33.3 gives ":   33 ms (30 Hz)".
    return QString::asprintf(":   %d ms (%d Hz)", static_cast<int>(std::floor(t + 0.5)),
                             static_cast<int>(std::floor(1000.0 / t)));
}

QString loopTime(double u)
{
    if (!(u > 0.0))
        return QStringLiteral(":   n/a");
    return QString::asprintf(":   %d ms ", static_cast<int>(std::floor(u + 0.5)));
}

} // namespace control_texts
