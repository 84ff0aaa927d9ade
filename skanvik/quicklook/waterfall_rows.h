#pragma once

#include "quicklook/scan_gaps.h"
#include "scanlog/qlf_reader.h"

#include <QByteArray>
#include <QPointF>
#include <QVector>

#include <vector>

// What a quick look shows of a recording of any length, gathered scan by scan in bounded
// memory: the scanner's time in at most maxRows rows of rowMs each (rowMs doubles whenever the
// recording outgrows the rows), each row with the first scan in its stretch and how much of it
// was missed, and the points of the first and the last scan.
class WaterfallRows {
public:
    struct Row {
        qint64 scanIndex = -1;      // the first scan in the row's stretch; -1: none
        std::vector<int> distances; // first echo per step, mm; 0 where the step has none
        qint64 missedMs = 0;        // of the stretch, where scans never arrived
    };

    WaterfallRows(int maxRows, int scanMsec);

    void add(const QlfScan& scan);

    const std::vector<Row>& rows() const { return rows_; }
    qint64 rowMs() const { return rowMs_; }
    // Mostly missed: drawn as a gap whatever scan it holds.
    bool isGap(const Row& row) const { return 2 * row.missedMs >= rowMs_; }
    qint64 scanCount() const { return scans_; }
    qint64 missedScans() const { return gaps_.missed(); }
    int clockResets() const { return gaps_.clockResets(); }
    qint64 spanMs() const { return lastElapsed_; } // the scanner's time from the first scan to the last
    int maxSteps() const { return maxSteps_; }
    int largestDistance() const { return largest_; } // mm, over the kept rows and both scans
    const QVector<QPointF>& firstPoints() const { return firstPoints_; }                  // metres
    QVector<QPointF> lastPoints() const { return pointsOf(lastEchoes_, lastConverter_); } // metres
    QByteArray firstLogtime() const { return firstLogtime_; }
    QByteArray lastLogtime() const { return lastLogtime_; }

private:
    static std::vector<int> firstEchoes(const QlfScan& scan);
    static QVector<QPointF> pointsOf(const std::vector<int>& firstEchoes, const zsd::Converter& converter);
    void grow();
    void addMissed(qint64 fromMs, qint64 toMs);
    Row& rowAt(qint64 elapsedMs);

    int maxRows_;
    qint64 rowMs_;
    ScanGaps gaps_;
    qint64 scans_ = 0;
    qint64 lastElapsed_ = 0;
    int maxSteps_ = 0;
    int largest_ = 0;
    std::vector<Row> rows_;
    QVector<QPointF> firstPoints_;
    // Only the last scan's first echoes: its points cost trigonometry, paid once at the end.
    std::vector<int> lastEchoes_;
    zsd::Converter lastConverter_;
    QByteArray firstLogtime_;
    QByteArray lastLogtime_;
};
