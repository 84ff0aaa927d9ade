#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <vector>

// One part of a run as the overview keeps it once the part is read: its counts, where it lies
// in time, how much of each stretch was missed, and its thumbnail waterfall.
struct PartSummary {
    QString path;
    QString problem; // why reading stopped early (damage, unreadable); empty when it did not
    bool cutShort = false;
    qint64 scans = 0;
    qint64 missed = 0;        // the recorder's count when its list of parts knew the part
    qint64 missedBefore = 0;  // of those, the gap just before the first scan
    bool afterWindow = false; // the time before it was the window's closed hours (planned)
    qint64 periodMs = 1;
    qint64 startMs = 0; // wall clock of the first scan, ms since the epoch; 0 without scans
    qint64 spanMs = 0;  // the scanner's time from the first scan to the last
    qint64 rowMs = 1;
    std::vector<qint64> missedMs; // per stretch of rowMs from the first scan
    QImage thumbnail;             // time down, steps across; null without scans
    int fullScale = 1000;         // mm, the thumbnail's far colour

    bool hasScans() const { return scans > 0 && startMs != 0; }
    qint64 endMs() const { return startMs + spanMs + periodMs; }
};

struct OverviewLayout {
    QSize size;
    QRect timeline;
    qint64 startMs = 0; // the run's first scan, wall clock
    qint64 endMs = 1;   // the end of its last scan
    QSize thumbnail;
    std::vector<QRect> cells; // the thumbnail of each part, in the order given
};
// Thumbnails shrink as parts grow in number, so the picture stays of bounded size.
QSize thumbnailSize(int parts);
OverviewLayout overviewLayout(const std::vector<PartSummary>& parts);

inline constexpr QRgb kRecordedColour = 0xff3c9650;
inline constexpr QRgb kNotRecordingColour = 0xffcdcdcd;
inline constexpr QRgb kWindowClosedColour = 0xffa9c4e4; // planned: outside the daily window
// The coverage timeline (recorded, missed, not recording) over the whole run, and a thumbnail
// waterfall per part.
QImage renderOverview(const std::vector<PartSummary>& parts);
