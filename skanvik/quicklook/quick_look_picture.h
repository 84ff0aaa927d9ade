#pragma once

#include "logging/qlf_reader.h"
#include "quicklook/waterfall_rows.h"

#include <QImage>
#include <QRgb>
#include <QString>

// The quick look of a recording: a waterfall (one row per kept scan, one column per step,
// colour = distance, with a labelled colour bar, a time axis and a step axis) beside a top-down
// plot of the first and the last scan in metres from the scanner.
QImage renderQuickLook(const QlfHeader& header, const WaterfallRows& rows, const QString& title);

// The colour of a distance on a scale from 0 to `full` (mm); 0 (no echo) is dark grey.
QRgb distanceColour(int distance, int full);
