#pragma once

#include <QString>

// Capture mode number for the recording flags: G/H (request per scan) with handshake,
// M/N (streamed) without; E with intensities; H/N with several echoes.
int captureModeFor(bool intensity, bool multiEcho, bool handshake);

// The step interval "start,end" checked against the sensor's current capture range.
struct RangeChoice {
    bool change = false; // false: keep the sensor's range
    int start = 0;
    int end = 0;
    QString error; // not empty: refused
};
RangeChoice chooseRange(const QString& text, int first, int last);

// Name of file `index` of a recording with a base name: base.qlf when one part covers the
// whole duration, else base_<index>.qlf with the index padded to the width the plan needs
// (4 without a duration).
QString numberedFileName(const QString& base, qint64 durationMinutes, qint64 partMinutes, int index);

// Scans a recording of `minutes` is expected to hold: one per scan period, or one per skip
// period when there is one.
qint64 expectedScans(qint64 minutes, int scanMsec, qint64 skipMinutes);

// "start,end" where each side is empty or a whole number; the sensor's limits are checked
// later, once they are known.
bool isRangeText(const QString& text);

// Characters one scan block of a scan log is expected to take before any is measured: the
// block's tags and times, and per step a distance as wide as the longest the scanner measures,
// with an intensity as wide in the E modes and two echoes a step in the multi-echo modes.
qint64 estimatedBytesPerScan(int steps, int captureMode, long maxDistance);
