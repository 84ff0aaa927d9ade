#include "quicklook/waterfall_rows.h"

#include <algorithm>

WaterfallRows::WaterfallRows(int maxRows, int scanMsec)
    : maxRows_(std::max(2, maxRows)), rowMs_(std::max(1, scanMsec)), gaps_(scanMsec)
{
}

QVector<QPointF> WaterfallRows::pointsOf(const QlfScan& scan)
{
    QVector<QPointF> points;
    const zsd::Converter& converter = scan.distances.converter;
    const auto& steps = scan.distances.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].empty() || steps[i].front() <= 0)
            continue;
        const QPointF p = converter.toPoint(converter.stepOf(static_cast<int>(i)), steps[i].front());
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

    const auto& steps = scan.distances.steps;
    maxSteps_ = std::max(maxSteps_, static_cast<int>(steps.size()));
    if (index == 0) {
        firstPoints_ = pointsOf(scan);
        firstLogtime_ = scan.logtime;
    }
    lastPoints_ = pointsOf(scan);
    lastLogtime_ = scan.logtime;
    for (const auto& s : steps) {
        if (!s.empty())
            largest_ = std::max(largest_, s.front());
    }
    Row& row = rowAt(step.elapsedMs);
    if (row.scanIndex >= 0)
        return;
    row.scanIndex = index;
    row.distances.reserve(steps.size());
    for (const auto& s : steps)
        row.distances.push_back(s.empty() ? 0 : std::max(0, s.front()));
}
