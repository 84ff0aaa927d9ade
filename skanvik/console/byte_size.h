#pragma once

#include <QString>

#include <optional>

// "256M", "2G", "1.5g", "500MB", "4096": a size in bytes with an optional unit K, M, G or T
// (powers of 1024, case-insensitive, "B" or "iB" may follow). No unit means bytes. Nothing
// for text that is not such a size.
std::optional<qint64> parseByteSize(const QString& text);

// "512 bytes", "3.7 KB", "256 MB", "1.5 GB": one decimal below 10 units, none above.
QString formatByteSize(qint64 bytes);
