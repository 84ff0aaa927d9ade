/*
 * Turns HealthFigures into the two published forms: a compact JSON object on one line for the
 * status file, and a comma-separated text for the notify protocol's STATUS=. It also decides
 * whether the watchdog gets a ping in a given state. A negative part, missed count or free-bytes
 * value, an empty file and an invalid time all mean unknown. They appear as JSON null in the file
 * and as words such as "none" in the line.
 */
#include "health_status.h"

#include "byte_size.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

QJsonValue utcText(const QDateTime& time)
{
    // An invalid time becomes JSON null rather than an empty string.
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

QString lineText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none");
}

} // namespace

const char* stateName(RecorderState state)
{
    switch (state) {
    case RecorderState::Waiting: return "waiting";
    case RecorderState::Recording: return "recording";
    case RecorderState::Retrying: return "retrying";
    case RecorderState::DiskGuard: return "disk_guard";
    case RecorderState::Stopped: return "stopped";
    }
    // Reached only by a value outside the enumerators.
    return "stopped";
}

QByteArray statusJson(const HealthFigures& figures)
{
    QJsonObject object;
    object.insert(QStringLiteral("state"), QLatin1String(stateName(figures.state)));
    object.insert(QStringLiteral("file"), figures.file.isEmpty() ? QJsonValue() : QJsonValue(figures.file));
    object.insert(QStringLiteral("part"), figures.part < 0 ? QJsonValue() : QJsonValue(figures.part));
    object.insert(QStringLiteral("scans"), figures.scans);
    object.insert(QStringLiteral("missed"), figures.missed < 0 ? QJsonValue() : QJsonValue(figures.missed));
    object.insert(QStringLiteral("last_scan_utc"), utcText(figures.lastScanUtc));
    object.insert(QStringLiteral("free_bytes"),
                  figures.freeBytes < 0 ? QJsonValue() : QJsonValue(figures.freeBytes));
    object.insert(QStringLiteral("started_utc"), utcText(figures.startedUtc));
    object.insert(QStringLiteral("version"), figures.version);
    // A new line follows the compact JSON, so the file ends with a line end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString statusLine(const HealthFigures& figures)
{
    QStringList items{QLatin1String(stateName(figures.state))};
    // File and part appear only together, and only while a part is open.
    if (!figures.file.isEmpty())
        items << QStringLiteral("file %1").arg(figures.file) << QStringLiteral("part %1").arg(figures.part);
    items << QStringLiteral("%1 scans").arg(figures.scans);
    items << (figures.missed < 0 ? QStringLiteral("missed not counted")
                                 : QStringLiteral("%1 missed").arg(figures.missed));
    items << QStringLiteral("last scan %1").arg(lineText(figures.lastScanUtc));
    items << (figures.freeBytes < 0 ? QStringLiteral("free space unknown")
                                    : QStringLiteral("%1 free").arg(formatByteSize(figures.freeBytes)));
    items << QStringLiteral("started %1").arg(lineText(figures.startedUtc));
    items << QStringLiteral("version %1").arg(figures.version);
    QString line = items.join(QLatin1String(", "));
    // A file name may hold a line feed; the protocol's assignments are one per line.
    for (QChar& c : line) {
        // Every control character, such as a line feed in a file name, becomes '?'.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return line;
}

bool watchdogAlive(RecorderState state, qint64 nowMs, qint64 lastActivityMs, qint64 watchdogMs,
                   qint64 scanGapMs)
{
    switch (state) {
    // A wait shows life by its steps: a loop hung in a connect or an open stops the pings.
    case RecorderState::Waiting:
    // Waiting and retrying need activity within half the watchdog period. With 20000 ms, activity
    // 9999 ms ago pings and activity 10000 ms ago does not.
    case RecorderState::Retrying: return nowMs - lastActivityMs < watchdogMs / 2;
    case RecorderState::Recording:
        // Recording also allows the planned gap between scans. With a 20000 ms watchdog and a
        // 30000 ms gap, up to 39999 ms without activity still pings. A negative gap counts as 0.
        return nowMs - lastActivityMs < watchdogMs / 2 + std::max<qint64>(0, scanGapMs);
    case RecorderState::DiskGuard:
    // These states never ping.
    case RecorderState::Stopped: return false;
    }
    return false;
}
