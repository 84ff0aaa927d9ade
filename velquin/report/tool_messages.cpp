#include "report/tool_messages.h"

#include <QStringList>

QString skippedRecordsSummary(const QList<qint64>& offsets)
{
    constexpr int kListed = 10;
    QStringList listed;
    for (int i = 0; i < offsets.size() && i < kListed; ++i)
        listed << QString::number(offsets.at(i));
    if (offsets.size() > kListed)
        listed << QStringLiteral("...");
    return QStringLiteral("%1 damaged or truncated record%2 skipped, at byte %3")
        .arg(offsets.size())
        .arg(offsets.size() == 1 ? "" : "s")
        .arg(listed.join(QStringLiteral(", ")));
}
