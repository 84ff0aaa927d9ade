/*
 * Pure helpers that turn recording options into sensor and file figures: the capture mode number,
 * the checked step range, part file names, expected scan counts and a first size estimate per
 * scan.
 */
#include "plan_choices.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

int captureModeFor(bool intensity, bool multiEcho, bool handshake)
{
    // With handshake the modes are 1 to 4, and streaming adds 4. Intensity and several echoes with
    // handshake give 1+1+2 = 4, and without handshake 8.
    const int singleShot = 1 + (intensity ? 1 : 0) + (multiEcho ? 2 : 0);
    return handshake ? singleShot : singleShot + 4;
}

// An empty side keeps the sensor's limit. With first 0 and last 1080, "100," gives 100 to 1080.
// ",1080" is refused, because an end must lie below last.
RangeChoice chooseRange(const QString& text, int first, int last)
{
    RangeChoice choice;
    const QStringList parts = text.split(QLatin1Char(','));
    // Not exactly one comma: change stays false with no error, so the sensor's range is kept.
    if (parts.size() != 2)
        return choice;
    choice.start = first;
    choice.end = last;
    bool ok = true;
    if (!parts[0].isEmpty()) {
        choice.start = parts[0].toInt(&ok);
        if (!ok || choice.start < first || choice.start > last) {
            choice.error = QCoreApplication::translate("MainConsole", "Start step parameters is invalid.");
            return choice;
        }
    }
    if (!parts[1].isEmpty()) {
        // The last step itself is chosen by leaving the end empty.
        choice.end = parts[1].toInt(&ok);
        if (!ok || choice.end <= choice.start || choice.end >= last) {
            choice.error = QCoreApplication::translate("MainConsole", "End step parameters is invalid.");
            return choice;
        }
    }
    choice.change = true;
    return choice;
}

// Width example: 1440 minutes in 60-minute parts is 24 files, two digits, raised to 4, giving
// base_0003.qlf. A partMinutes of 0 also keeps width 4.
QString numberedFileName(const QString& base, qint64 durationMinutes, qint64 partMinutes, int index)
{
    if (durationMinutes != 0 && partMinutes >= durationMinutes)
        return base + QStringLiteral(".qlf");
    int width = 4;
    if (durationMinutes != 0 && partMinutes > 0) {
        const auto files = static_cast<qint64>(
            std::llround(static_cast<double>(durationMinutes) / static_cast<double>(partMinutes)));
        // At least four digits: retries add parts beyond the plan, and the names must still sort.
        width = std::max<int>(4, static_cast<int>(QString::number(files).size()));
    }
    return base + QStringLiteral("_%1.qlf").arg(index, width, 10, QLatin1Char('0'));
}

// With a skip period the count rounds up: 60 minutes with skip 7 gives 9. Otherwise 10 minutes at
// 25 ms gives 24000, and a scanMsec below 1 counts as 1.
qint64 expectedScans(qint64 minutes, int scanMsec, qint64 skipMinutes)
{
    if (minutes <= 0)
        return 0;
    if (skipMinutes > 0)
        return (minutes + skipMinutes - 1) / skipMinutes;
    return minutes * 60000 / std::max(1, scanMsec);
}

// An empty side skips toInt, so "," and "5," pass.
bool isRangeText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    for (const QString& part : parts) {
        bool ok = true;
        if (!part.isEmpty())
            part.toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Example: 1081 steps, mode 2, maxDistance 30000. That gives 5 digits and echo 11, so 12 per step
// and 63 + 12972 = 13035.
qint64 estimatedBytesPerScan(int steps, int captureMode, long maxDistance)
{
    // "[timestamp]\n" + 8 digits + "\n[logtime]\n" + 23 + "\n[scan]\n" ... "\n"
    constexpr qint64 kBlockOverhead = 12 + 9 + 10 + 24 + 7 + 1;
    constexpr qint64 kMultiEchoes = 2; // a guess until scans are measured
    const qint64 digits = QString::number(std::max(1L, maxDistance)).size();
    const bool withIntensity = captureMode == 2 || captureMode == 4 || captureMode == 6 || captureMode == 8;
    const bool multiEcho = captureMode == 3 || captureMode == 4 || captureMode == 7 || captureMode == 8;
    const qint64 echo = digits + (withIntensity ? 1 + digits : 0);
    const qint64 perStep = multiEcho ? kMultiEchoes * (echo + 1) : echo + 1; // with its separator
    return kBlockOverhead + std::max(0, steps) * perStep;
}
