#pragma once

#include "quicklook/overview_picture.h"
#include "scanlog/qlf_conversion.h"

#include <QSize>
#include <QString>
#include <QStringList>

class PartJournal;
// Reads one part scan by scan; only the summary stays. journal: the recorder's list of the
// series' parts beside it, whose missed counts (gaps before a part included) then hold.
PartSummary readPart(const QString& path, QSize thumbnail, const PartJournal* journal = nullptr);

// qlf-convert --overview: reads the parts one after another and writes the overview as PNG.
// Damage or an unreadable part is reported (ok false) and the overview shows the rest.
ConversionResult convertToOverview(const QStringList& parts, const QString& outputFile);
