#pragma once

#include "quicklook/waterfall_rows.h"
#include "scanlog/qlf_reader.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

// Where the parts of the picture go, and the scales they use.
struct QuickLookLayout {
    QSize size;
    QRect waterfall; // one row per stretch of rows.rowMs() (rowHeight pixels), one column per step
    int rowHeight = 1;
    int columnWidth = 1;
    QRect colourBar;
    int fullScale = 1000; // mm: the far end of the colour scale
    QRect plot;           // square, the scanner at its centre
    double plotReach = 1; // metres from the centre to each edge of the plot
};
QuickLookLayout quickLookLayout(const WaterfallRows& rows);

// The quick look of a recording: a waterfall (time down, one column per step, colour =
// distance, missed stretches in gapColour, with a labelled colour bar, a time axis and a step
// axis) beside a top-down plot of the first and the last scan in metres from the scanner.
QImage renderQuickLook(const QlfHeader& header, const WaterfallRows& rows, const QString& title,
                       bool cutShort);
// The line under the title: scans, missed, "cut short" when the recording was cut off.
QString quickLookCaption(const QlfHeader& header, const WaterfallRows& rows, bool cutShort);

// The colour of a distance on a scale from 0 to `full` (mm); 0 (no echo) is dark grey.
QRgb distanceColour(int distance, int full);
// Stretches of time in which scans never arrived; apart from every distance colour.
inline constexpr QRgb kGapColour = 0xffe600b4;
// The far end of the colour scale for the farthest distance (mm): a round number of metres.
int fullScaleFor(int farthest);
// The waterfall at one pixel per row and step, gaps filled, rows without a scan of their own
// repeating the row above.
QImage waterfallRaster(const WaterfallRows& rows, int columns, int full);
