#pragma once

#include "logging/qlf_reader.h"
#include "quicklook/waterfall_rows.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

// Where the parts of the picture go, and the scales they use.
struct QuickLookLayout {
    QSize size;
    QRect waterfall; // one row per kept scan (rowHeight pixels), one column per step
    int rowHeight = 1;
    int columnWidth = 1;
    QRect colourBar;
    int fullScale = 1000; // mm: the far end of the colour scale
    QRect plot;           // square, the scanner at its centre
    double plotReach = 1; // metres from the centre to each edge of the plot
};
QuickLookLayout quickLookLayout(const WaterfallRows& rows);

// The quick look of a recording: a waterfall (one row per kept scan, one column per step,
// colour = distance, with a labelled colour bar, a time axis and a step axis) beside a top-down
// plot of the first and the last scan in metres from the scanner.
QImage renderQuickLook(const QlfHeader& header, const WaterfallRows& rows, const QString& title);

// The colour of a distance on a scale from 0 to `full` (mm); 0 (no echo) is dark grey.
QRgb distanceColour(int distance, int full);
