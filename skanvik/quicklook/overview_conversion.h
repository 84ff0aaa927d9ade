#pragma once

#include "quicklook/overview_picture.h"
#include "scanlog/qlf_conversion.h"

#include <QSize>
#include <QString>
#include <QStringList>

// Reads one part scan by scan; only the summary stays.
PartSummary readPart(const QString& path, QSize thumbnail);

// qlf-convert --overview: reads the parts one after another and writes the overview as PNG.
// Damage or an unreadable part is reported (ok false) and the overview shows the rest.
ConversionResult convertToOverview(const QStringList& parts, const QString& outputFile);
