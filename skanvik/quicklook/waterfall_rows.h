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

    const std::vector<Row>& rows() const { return m_rows; }
    qint64 rowMs() const { return m_rowMs; }
    // Mostly missed: drawn as a gap whatever scan it holds.
    bool isGap(const Row& row) const { return 2 * row.missedMs >= m_rowMs; }
    qint64 scanCount() const { return m_scans; }
    qint64 missedScans() const { return m_gaps.missed(); }
    int clockResets() const { return m_gaps.clockResets(); }
    qint64 spanMs() const { return m_lastElapsed; } // the scanner's time from the first scan to the last
    int maxSteps() const { return m_maxSteps; }
    int largestDistance() const { return m_largest; } // mm, over the kept rows and both scans
    const QVector<QPointF>& firstPoints() const { return m_firstPoints; }                   // metres
    QVector<QPointF> lastPoints() const { return pointsOf(m_lastEchoes, m_lastConverter); } // metres
    QByteArray firstLogtime() const { return m_firstLogtime; }
    QByteArray lastLogtime() const { return m_lastLogtime; }

private:
    static std::vector<int> firstEchoes(const QlfScan& scan);
    static QVector<QPointF> pointsOf(const std::vector<int>& firstEchoes, const zsd::Converter& converter);
    void grow();
    void addMissed(qint64 fromMs, qint64 toMs);
    Row& rowAt(qint64 elapsedMs);

    int m_maxRows;
    qint64 m_rowMs;
    ScanGaps m_gaps;
    qint64 m_scans = 0;
    qint64 m_lastElapsed = 0;
    int m_maxSteps = 0;
    int m_largest = 0;
    std::vector<Row> m_rows;
    QVector<QPointF> m_firstPoints;
    // Only the last scan's first echoes: its points cost trigonometry, paid once at the end.
    std::vector<int> m_lastEchoes;
    zsd::Converter m_lastConverter;
    QByteArray m_firstLogtime;
    QByteArray m_lastLogtime;
};
