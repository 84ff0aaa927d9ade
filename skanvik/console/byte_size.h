#pragma once

#include <QString>

#include <optional>
#include <utility>

// "256M", "2G", "1.5g", "500MB", "4096": a size in bytes with an optional unit K, M, G or T
// (powers of 1024, case-insensitive, "B" or "iB" may follow). No unit means bytes. Nothing
// for text that is not such a size.
std::optional<qint64> parseByteSize(const QString& text);

// "512 bytes", "3.7 KB", "256 MB", "1.5 GB": one decimal below 10 units, none above.
QString formatByteSize(qint64 bytes);

// Both sizes as formatByteSize shows them, with more decimals (or in bytes) when they would
// otherwise read the same although they differ.
std::pair<QString, QString> formatByteSizesApart(qint64 a, qint64 b);
