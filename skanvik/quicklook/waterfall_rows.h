#pragma once

#include "logging/qlf_reader.h"

#include <QByteArray>
#include <QPointF>
#include <QVector>

#include <vector>

// What a quick look shows of a recording of any length, gathered scan by scan in bounded
// memory: at most maxRows evenly spaced scans (every stride-th), and the points of the first
// and the last scan.
class WaterfallRows {
public:
    struct Row {
        qint64 scanIndex = 0;
        QByteArray logtime;         // "yyyy-MM-dd HH:mm:ss.zzz"
        std::vector<int> distances; // first echo per step, mm; 0 where the step has none
    };

    explicit WaterfallRows(int maxRows);

    void add(const QlfScan& scan);

    const std::vector<Row>& rows() const { return rows_; }
    qint64 scanCount() const { return scans_; }
    int stride() const { return stride_; }
    int maxSteps() const { return maxSteps_; }
    int largestDistance() const { return largest_; } // mm, over the kept rows and both scans
    const QVector<QPointF>& firstPoints() const { return firstPoints_; } // metres
    const QVector<QPointF>& lastPoints() const { return lastPoints_; }   // metres
    QByteArray firstLogtime() const { return firstLogtime_; }
    QByteArray lastLogtime() const { return lastLogtime_; }

private:
    static QVector<QPointF> pointsOf(const QlfScan& scan);

    int maxRows_;
    int stride_ = 1;
    qint64 scans_ = 0;
    int maxSteps_ = 0;
    int largest_ = 0;
    std::vector<Row> rows_;
    QVector<QPointF> firstPoints_;
    QVector<QPointF> lastPoints_;
    QByteArray firstLogtime_;
    QByteArray lastLogtime_;
};
