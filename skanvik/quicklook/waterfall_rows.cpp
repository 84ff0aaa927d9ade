#include "quicklook/waterfall_rows.h"

#include <algorithm>

WaterfallRows::WaterfallRows(int maxRows, int scanMsec)
    : maxRows_(std::max(2, maxRows)), rowMs_(std::max(1, scanMsec)), gaps_(scanMsec)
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
        points.append(p / 1000.0);
    }
    return points;
}

void WaterfallRows::grow()
{
    // Pairs of rows become one row of twice the stretch; the earlier scan stands for both.
    std::vector<Row> merged((rows_.size() + 1) / 2);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& into = merged[i / 2];
        Row& from = rows_[i];
        if (into.scanIndex < 0 && from.scanIndex >= 0) {
            into.scanIndex = from.scanIndex;
            into.distances = std::move(from.distances);
        }
        into.missedMs += from.missedMs;
    }
    rows_ = std::move(merged);
    rowMs_ *= 2;
}

WaterfallRows::Row& WaterfallRows::rowAt(qint64 elapsedMs)
{
    const auto index = static_cast<std::size_t>(elapsedMs / rowMs_);
    if (rows_.size() <= index)
        rows_.resize(index + 1);
    return rows_[index];
}

void WaterfallRows::addMissed(qint64 fromMs, qint64 toMs)
{
    for (qint64 at = fromMs; at < toMs;) {
        const qint64 rowEnd = (at / rowMs_ + 1) * rowMs_;
        const qint64 end = std::min(rowEnd, toMs);
        rowAt(at).missedMs += end - at;
        at = end;
    }
}

void WaterfallRows::add(const QlfScan& scan)
{
    const qint64 index = scans_++;
    const ScanGaps::Step step = gaps_.add(scan.timestamp);
    lastElapsed_ = step.elapsedMs;
    while (step.elapsedMs >= maxRows_ * rowMs_)
        grow();
    if (step.missed > 0)
        addMissed(step.missedFromMs, step.elapsedMs);

    lastEchoes_ = firstEchoes(scan);
    lastConverter_ = scan.distances.converter;
    maxSteps_ = std::max(maxSteps_, static_cast<int>(lastEchoes_.size()));
    if (index == 0) {
        firstPoints_ = pointsOf(lastEchoes_, lastConverter_);
        firstLogtime_ = scan.logtime;
    }
    lastLogtime_ = scan.logtime;
    for (int distance : lastEchoes_)
        largest_ = std::max(largest_, distance);
    Row& row = rowAt(step.elapsedMs);
    if (row.scanIndex >= 0)
        return;
    row.scanIndex = index;
    row.distances = lastEchoes_;
}
