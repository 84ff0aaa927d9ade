#include "quicklook/waterfall_rows.h"

#include <algorithm>

WaterfallRows::WaterfallRows(int maxRows) : maxRows_(std::max(2, maxRows)) {}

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

void WaterfallRows::add(const QlfScan& scan)
{
    const qint64 index = scans_++;
    const auto& steps = scan.distances.steps;
    maxSteps_ = std::max(maxSteps_, static_cast<int>(steps.size()));
    if (index == 0) {
        firstPoints_ = pointsOf(scan);
        firstLogtime_ = scan.logtime;
    }
    lastPoints_ = pointsOf(scan);
    lastLogtime_ = scan.logtime;
    for (const auto& step : steps) {
        if (!step.empty())
            largest_ = std::max(largest_, step.front());
    }
    if (index % stride_ != 0)
        return;
    Row row;
    row.scanIndex = index;
    row.logtime = scan.logtime;
    row.distances.reserve(steps.size());
    for (const auto& step : steps)
        row.distances.push_back(step.empty() ? 0 : std::max(0, step.front()));
    rows_.push_back(std::move(row));
    if (static_cast<int>(rows_.size()) <= maxRows_)
        return;
    // Too many rows: keep every second one and take every second scan from now on.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); i += 2, ++kept) {
        if (kept != i)
            rows_[kept] = std::move(rows_[i]);
    }
    rows_.resize(kept);
    stride_ *= 2;
}
