#pragma once

#include <QString>

// "05m 12s", "01h 00m 00s", "02w 01d 00h 00m 00s": the largest non-zero unit first.
QString formatElapsed(quint64 seconds);

// The progress line: "Progress : [" bar "] " tab, average, " Byte/scan" and a carriage return.
// Without a duration the bar shows the elapsed time in its middle; with one it fills with "="
// and shows the percentage in its middle.
QString progressLine(qint64 seconds, qint64 minutes, qint64 durationMinutes, unsigned average, int width);
