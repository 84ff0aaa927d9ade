#pragma once

#include <QString>

// "05m 12s", "01h 00m 00s", "02w 01d 00h 00m 00s": the largest non-zero unit first.
QString formatElapsed(quint64 seconds);

// The progress line: "Progress : [" bar "] " tab, average, " Byte/scan", then a tab and the
// scans missed so far unless `missed` is negative (not counted). Without a duration the bar
// shows the elapsed time in its middle; with one it fills with "=" and shows the percentage in
// its middle. A terminal gets a carriage return at the end, so the next line overwrites this
// one; a log gets a line feed.
enum class LineEnd { Overwrite, NewLine };
QString progressLine(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, int width,
                     qint64 missed = -1, LineEnd end = LineEnd::Overwrite);
