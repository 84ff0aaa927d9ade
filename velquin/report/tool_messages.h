#pragma once

#include "document/vqk_reader.h"

#include <QList>
#include <QString>

// The texts the file tools share, so a file is refused in the same words by each.
namespace toolmsg {
inline const char* const kWrongType = vqk_texts::kWrongFileType;
inline const char* const kOpenError = "Error opening file !";
inline const char* const kNoData = vqk_texts::kNoData;
inline const char* const kSameFile = "Can't write in this file ... This file is used as playback!";
// A file shorter than the first part of one record is refused with kNoData.
constexpr qint64 kMinimumFileSize = 100;
} // namespace toolmsg

// The skipped records for the summary: "3 damaged or truncated records skipped, at byte 512, ..."
QString skippedRecordsSummary(const QList<qint64>& offsets);
