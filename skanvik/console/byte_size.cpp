/*
 * Turns size texts with binary unit letters into byte counts, and byte counts back into text in KB
 * to PB. The paired formatter adds decimals until two different sizes read differently; after
 * three decimals it falls back to exact byte counts.
 */
#include "byte_size.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

std::optional<qint64> parseByteSize(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*([KMGT]?)(?:I?B)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2).toUpper();
    // The unit's place in "KMGT" plus one is the power of 1024, e.g. "1.5g" gives power 3 and
    // floor(1.5 × 1024³) = 1610612736 bytes.
    const int power = unit.isEmpty() ? 0 : QStringLiteral("KMGT").indexOf(unit) + 1;
    const double bytes = std::floor(number * std::pow(1024.0, power));
    // Written as a negated comparison, so values at or above the qint64 maximum are refused, and
    // so is a NaN result.
    if (!(bytes < static_cast<double>(std::numeric_limits<qint64>::max())))
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

namespace {

// decimals < 0: one below 10 units, none above
QString formatIn(qint64 bytes, int decimals)
{
    if (bytes < 1024 && bytes > -1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (std::abs(value) >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    if (decimals < 0)
        decimals = std::abs(value) < 9.95 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

} // namespace

QString formatByteSize(qint64 bytes)
{
    return formatIn(bytes, -1);
}

std::pair<QString, QString> formatByteSizesApart(qint64 a, qint64 b)
{
    std::pair<QString, QString> texts{formatIn(a, -1), formatIn(b, -1)};
    // Only runs while the sizes differ but their texts match. The first pass uses one decimal,
    // which can repeat the default text, and each further pass adds a decimal.
    for (int decimals = 1; a != b && texts.first == texts.second; ++decimals) {
        if (decimals > 3)
            return {QStringLiteral("%1 bytes").arg(a), QStringLiteral("%1 bytes").arg(b)};
        texts = {formatIn(a, decimals), formatIn(b, decimals)};
    }
    return texts;
}
