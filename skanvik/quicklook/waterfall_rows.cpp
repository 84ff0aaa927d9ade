/*
 * Builds the waterfall rows one scan at a time. add passes each time stamp through ScanGaps,
 * doubles the row length whenever the scanner's elapsed time would need more than maxRows rows,
 * spreads missed time over the rows it covers, and gives a row the echoes of the first scan that
 * lands in it. For the top-down plot only the first scan's points and the last scan's echoes and
 * converter are kept.
 */
#include "quicklook/waterfall_rows.h"

#include <algorithm>

// At least two rows, and rows start one scan period long. m_gaps gets the raw period and clamps it
// itself.
WaterfallRows::WaterfallRows(int maxRows, int scanMsec)
    : m_maxRows(std::max(2, maxRows)), m_rowMs(std::max(1, scanMsec)), m_gaps(scanMsec)
{
}

std::vector<int> WaterfallRows::firstEchoes(const QlfScan& scan)
{
    std::vector<int> echoes;
    echoes.reserve(scan.distances.steps.size());
    for (const auto& step : scan.distances.steps)
        echoes.push_back(step.empty() ? 0 : std::max(0, step.front()));
    return echoes;
}

QVector<QPointF> WaterfallRows::pointsOf(const std::vector<int>& firstEchoes, const zsd::Converter& converter)
{
    QVector<QPointF> points;
    for (std::size_t i = 0; i < firstEchoes.size(); ++i) {
        if (firstEchoes[i] <= 0)
            continue;
        const QPointF p = converter.toPoint(converter.stepOf(static_cast<int>(i)), firstEchoes[i]);
        // Millimetres to metres.
        points.append(p / 1000.0);
    }
    return points;
}

void WaterfallRows::grow()
{
    // Pairs of rows become one row of twice the stretch; the earlier scan stands for both.
    std::vector<Row> merged((m_rows.size() + 1) / 2);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& into = merged[i / 2];
        Row& from = m_rows[i];
        // Row i folds into i / 2, so the earlier row's scan stays. An empty earlier row takes the
        // later one's. Missed time always adds up.
        if (into.scanIndex < 0 && from.scanIndex >= 0) {
            into.scanIndex = from.scanIndex;
            into.distances = std::move(from.distances);
        }
        into.missedMs += from.missedMs;
    }
    m_rows = std::move(merged);
    m_rowMs *= 2;
}

WaterfallRows::Row& WaterfallRows::rowAt(qint64 elapsedMs)
{
    // Rows between the last scan and this one are created empty, with scanIndex -1.
    const auto index = static_cast<std::size_t>(elapsedMs / m_rowMs);
    if (m_rows.size() <= index)
        m_rows.resize(index + 1);
    return m_rows[index];
}

void WaterfallRows::addMissed(qint64 fromMs, qint64 toMs)
{
    for (qint64 at = fromMs; at < toMs;) {
        // Splits the missed span at row boundaries. For example, with rowMs 4000, the span
        // 3601000..3602000 falls wholly in row 900.
        const qint64 rowEnd = (at / m_rowMs + 1) * m_rowMs;
        const qint64 end = std::min(rowEnd, toMs);
        rowAt(at).missedMs += end - at;
        at = end;
    }
}

void WaterfallRows::add(const QlfScan& scan)
{
    const qint64 index = m_scans++;
    const ScanGaps::Step step = m_gaps.add(scan.timestamp);
    m_lastElapsed = step.elapsedMs;
    // Doubling comes before addMissed and rowAt, so no row index reaches maxRows.
    while (step.elapsedMs >= m_maxRows * m_rowMs)
        grow();
    if (step.missed > 0)
        addMissed(step.missedFromMs, step.elapsedMs);

    m_lastEchoes = firstEchoes(scan);
    m_lastConverter = scan.distances.converter;
    m_maxSteps = std::max(m_maxSteps, static_cast<int>(m_lastEchoes.size()));
    if (index == 0) {
        m_firstPoints = pointsOf(m_lastEchoes, m_lastConverter);
        m_firstLogtime = scan.logtime;
    }
    m_lastLogtime = scan.logtime;
    for (int distance : m_lastEchoes)
        m_largest = std::max(m_largest, distance);
    Row& row = rowAt(step.elapsedMs);
    // A later scan in the same stretch only adds to the counts, extremes and last echoes above.
    if (row.scanIndex >= 0)
        return;
    row.scanIndex = index;
    row.distances = m_lastEchoes;
}
