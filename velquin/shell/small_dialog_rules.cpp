/*
 * Holds the value rules behind the small setting dialogs: unit conversion and display of pipe
 * sizes, stepping and checking of the minimum range and the sound velocity, splitting and joining
 * of IP addresses, and reading of COM port entries. Values are held in metres or m/s; show turns
 * them into text, and parseOk reads back only a leading number from a fixed-length prefix of the
 * edit text.
 */
#include "shell/small_dialog_rules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFoot = 0.3048; // metres

// Reads a decimal number from the start of the text the way the C library does: leading
// blanks, then the longest number; no number reads as 0 with ok = false.
double leadingNumber(const QString& text, bool* ok)
{
    // strtod stops at the first character that cannot continue a number: "2.5 m" reads 2.5, while
    // "m" reads 0 and sets ok false because nothing was consumed.
    const QByteArray bytes = text.toLatin1();
    char* end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    if (ok)
        *ok = end != bytes.constData();
    return value;
}
} // namespace

namespace pipe_units {

QString unitLabel(int units)
{
    switch (units) {
    case 1: return QStringLiteral("Input in Feet");
    case 2: return QStringLiteral("Input in Inches");
    default: return QStringLiteral("Input in Meters");
    }
}

QString show(double metres, int units)
{
    switch (units) {
    // Example: 1.0 m shows as "3.28 '" in feet and "39.4 ''" in inches.
    case 1: return QString::asprintf("%.2f '", metres / kFoot);
    case 2: return QString::asprintf("%.1f ''", metres * 12.0 / kFoot);
    default: return QString::asprintf("%.2f m", metres);
    }
}

double toMetres(double typed, int units)
{
    switch (units) {
    case 1: return typed * kFoot;
    case 2: return typed * kFoot / 12.0;
    default: return typed;
    }
}

bool spinStep(double& metres, int delta, int units)
{
    // A delta of zero counts as a downward step.
    if (delta > 0 && metres >= 12.0)
        return false;
    if (delta <= 0 && metres <= 0.1)
        return false;
    // 0.01 in the display unit; inches step by a tenth, as they are shown with one decimal.
    const double step = units == 2 ? 0.1 * kFoot / 12.0 : toMetres(0.01, units);
    metres = std::clamp(metres + delta * step, 0.1, 12.0);
    return true;
}

double parseOk(const QString& text, int units)
{
    bool ok = false;
    const double metres = toMetres(leadingNumber(text.left(15), &ok), units);
    // The range is checked after conversion, so 40 feet (12.19 m) becomes 12; the negated test
    // also sends NaN to 12.
    if (!ok || !(metres >= 0.0 && metres <= 12.0))
        return 12.0;
    return metres;
}

int spinPosition(double metres, int low, int high)
{
    // The value is truncated, not rounded: 1.239 m gives 123 before it is limited to low..high.
    return std::clamp(static_cast<int>(metres * 100.0), low, high);
}

} // namespace pipe_units

namespace min_range_rules {

const char* const kWrongInput = "Wrong Input!!! Make sure the input is between 0.0 and 2.5   ";

bool spinStep(double& metres, int delta)
{
    if (delta > 0 && metres >= kMax)
        return false;
    if (delta < 1 && metres <= 0.0)
        return false;
    // Each step is 0.01 m, and the result stays within 0..2.5.
    metres = std::clamp(metres + delta * 0.01, 0.0, kMax);
    return true;
}

int commandByte(double metres)
{
    // Example: 1.257 m gives 125 cm; the limit 250 matches kMax of 2.5 m.
    return std::clamp(static_cast<int>(metres * 100.0), 0, 250);
}

bool parseOk(const QString& text, double& metres)
{
    bool ok = false;
    // Only four characters are read: "2.555" reads as 2.55.
    const double x = leadingNumber(text.left(4), &ok);
    if (!ok || !(x >= 0.0 && x <= kMax))
        return false;
    metres = x;
    return true;
}

QString show(double metres)
{
    return QString::asprintf("%.2f", metres);
}

} // namespace min_range_rules

namespace sound_velocity_rules {

const char* const kWrongInput = "Wrong Input!!! Make sure the input is between 1400.0 and 1600.0   ";

bool spinStep(double& speed, int delta)
{
    if (delta > 0 && speed >= kMax)
        return false;
    if (delta < 1 && speed <= kMin)
        return false;
    // Each step is 0.1 m/s, and the result stays within 1400..1600.
    speed = std::clamp(speed + delta * 0.1, kMin, kMax);
    return true;
}

bool parseOk(const QString& text, double& speed)
{
    bool ok = false;
    // Seven characters hold "1500.25"; any further digits are dropped.
    const double x = leadingNumber(text.left(7), &ok);
    if (!ok || !(x >= kMin && x <= kMax))
        return false;
    speed = x;
    return true;
}

QString show(double speed)
{
    return QString::asprintf("%.1f", speed);
}

int spinPosition(double speed)
{
    // Example: 1500.0 m/s gives position 1000 and 1600.0 gives 2000.
    return std::clamp(static_cast<int>((speed - kMin) * 10.0), 0, 2000);
}

} // namespace sound_velocity_rules

namespace ip_address_rules {

QVector<int> split(const QString& address)
{
    QVector<int> fields;
    if (address.size() <= 6)
        return fields;
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size() && i < 4; ++i)
        fields.push_back(std::clamp(parts.at(i).trimmed().toInt(), 0, 255));
    return fields;
}

QString join(int a, int b, int c, int d)
{
    return QString::asprintf("%d.%d.%d.%d", a, b, c, d);
}

} // namespace ip_address_rules

namespace com_port_rules {

const int kBaudList[6] = {4800, 9600, 19200, 38400, 57600, 115200};
const char* const kOutOfRange = "COM Port number is out of range (COM1 - COM32)";

int baudIndex(int baud)
{
    for (int i = 0; i < 6; ++i) {
        if (kBaudList[i] == baud)
            return i;
    }
    // The fallback index 0 selects 4800.
    return 0;
}

int portNumber(const QString& entry)
{
    if (!entry.startsWith(QLatin1String("COM")))
        return -1;
    bool ok = false;
    // "COM12" gives 12 and "COMx" gives -1; "COM0" gives 0, which portInRange rejects.
    const int number = entry.mid(3).toInt(&ok);
    return ok ? number : -1;
}

bool portInRange(int number)
{
    return number >= 1 && number <= 32;
}

} // namespace com_port_rules
