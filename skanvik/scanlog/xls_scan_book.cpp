#include "scanlog/xls_scan_book.h"

#include <algorithm>
#include <cstring>

namespace {
std::int32_t valueAt(const std::vector<zsd::EchoList>& steps, std::size_t step, std::size_t echo)
{
    if (step >= steps.size() || echo >= steps[step].size())
        return 0;
    return steps[step][echo];
}

QByteArray echoSheetName(int set, int echo)
{
    QByteArray name = "Echo " + QByteArray::number(echo);
    if (set > 0)
        name += " (" + QByteArray::number(set + 1) + ")";
    return name;
}

// Steps read from the scratch file at a time, for every scan of a sheet: about 1 MB.
constexpr int bandSteps = 1024;
// A step of one echo: distance and intensity.
constexpr qint64 pairBytes = 2 * sizeof(std::int32_t);
} // namespace

// One echo sheet of one set, read back from the scratch file a band of steps at a time.
class XlsScanBook::EchoSheet : public Biff8Sheet {
public:
    EchoSheet(const XlsScanBook& book, int set, int echo) : book_(book), set_(set), echo_(echo) {}

    QByteArray name() const override { return echoSheetName(set_, echo_); }

    bool readCells(const CellVisitor& visit, QString* error) const override
    {
        // The scans of this set that were written, with their first column.
        struct Column {
            const ScanColumns* scan;
            int k;
        };
        std::vector<Column> columns;
        const int first = set_ * scansPerSheet;
        const int end = std::min(first + scansPerSheet, static_cast<int>(book_.scans_.size()));
        int steps = 0;
        for (int k = first; k < end; ++k) {
            const ScanColumns& scan = book_.scans_[static_cast<std::size_t>(k)];
            if (scan.offset < 0)
                continue;
            columns.push_back({&scan, k});
            steps = std::max(steps, scan.steps);
        }
        if (columns.empty())
            return true;

        Biff8Cell cell;
        const auto text = [&](int column, const QByteArray& value) {
            cell.column = column;
            cell.text = &value;
            visit(cell);
        };
        const auto number = [&](int column, double value) {
            cell.column = column;
            cell.text = nullptr;
            cell.number = value;
            visit(cell);
        };
        cell.row = 0;
        text(0, QByteArrayLiteral("Step N"));
        for (const Column& c : columns) {
            const int column = 2 * (c.k - first) + 1;
            text(column, "Distance" + QByteArray::number(c.k));
            text(column + 1, "Itensity" + QByteArray::number(c.k));
        }

        std::vector<std::int32_t> band(columns.size() * bandSteps * 2);
        for (int from = 0; from < steps; from += bandSteps) {
            const int to = std::min(from + bandSteps, steps);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const ScanColumns& scan = *columns[i].scan;
                const int count = std::min(to, scan.steps) - from;
                if (count <= 0)
                    continue;
                const qint64 pairs = static_cast<qint64>(echo_ - 1) * scan.steps + from;
                if (!book_.scratch_.readAt(scan.offset + pairs * pairBytes,
                                           reinterpret_cast<char*>(&band[i * bandSteps * 2]),
                                           count * pairBytes, error))
                    return false;
            }
            for (int s = from; s < to; ++s) {
                cell.row = s + 1;
                number(0, s);
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    if (s >= columns[i].scan->steps)
                        continue;
                    const std::int32_t* pair =
                        &band[(i * bandSteps + static_cast<std::size_t>(s - from)) * 2];
                    const int column = 2 * (columns[i].k - first) + 1;
                    number(column, pair[0]);
                    number(column + 1, pair[1]);
                }
            }
        }
        return true;
    }

private:
    const XlsScanBook& book_;
    int set_;
    int echo_;
};

void XlsScanBook::create(const QString& fileName)
{
    info_.newWorkbook(1);
    info_.renameSheet("Sheet1", "Info");
    scans_.clear();
    sheetSets_ = 1;
    fileName_ = fileName;
    scratch_.close();
    scratchError_.clear();
}

XlsCell XlsScanBook::nextInfoRow(const char* tag)
{
    XlsSheet* info = info_.sheet(0);
    if (!info)
        return info_.cell(nullptr, 0, 0);
    int row = 0;
    while (row < XlsSheet::maxRows && !info_.cell(info, row, 0).isEmpty())
        ++row;
    info_.cell(info, row, 0).setText(tag);
    return info_.cell(info, row, 1);
}

void XlsScanBook::addTextItem(const char* tag, const QByteArray& latin1)
{
    nextInfoRow(tag).setText(latin1);
}

void XlsScanBook::addIntegerItem(const char* tag, int value)
{
    nextInfoRow(tag).setInteger(value);
}

void XlsScanBook::addRealItem(const char* tag, double value)
{
    nextInfoRow(tag).setReal(value);
}

XlsScanBook::ScanResult XlsScanBook::writeScan(int k, const zsd::SensorDataArray& distances,
                                               const zsd::SensorDataArray& intensities)
{
    const auto& d = distances.steps;
    const auto& in = intensities.steps;
    if (k < 0 || k >= maxScans)
        return ScanResult::WorkbookFull;
    if (d.size() >= static_cast<std::size_t>(XlsSheet::maxRows))
        return ScanResult::TooManySteps;
    // Sets are added in order, so every set before this one exists as well.
    sheetSets_ = std::max(sheetSets_, k / scansPerSheet + 1);
    if (!scratchError_.isEmpty())
        return ScanResult::Written;
    if (!scratch_.isOpen() && !scratch_.open(fileName_, &scratchError_))
        return ScanResult::Written;

    std::vector<std::int32_t> values;
    values.reserve(d.size() * echoCount * 2);
    for (std::size_t echo = 0; echo < echoCount; ++echo) {
        for (std::size_t s = 0; s < d.size(); ++s) {
            values.push_back(valueAt(d, s, echo));
            values.push_back(valueAt(in, s, echo));
        }
    }
    ScanColumns scan;
    scan.steps = static_cast<int>(d.size());
    if (!scratch_.append(reinterpret_cast<const char*>(values.data()),
                         static_cast<qint64>(values.size() * sizeof(std::int32_t)), &scan.offset,
                         &scratchError_))
        return ScanResult::Written;
    if (scans_.size() <= static_cast<std::size_t>(k))
        scans_.resize(static_cast<std::size_t>(k) + 1);
    scans_[static_cast<std::size_t>(k)] = scan;
    return ScanResult::Written;
}

bool XlsScanBook::save(const QString& fileName, QString* error)
{
    if (!scratchError_.isEmpty()) {
        *error = scratchError_;
        return false;
    }
    std::vector<std::unique_ptr<Biff8Sheet>> sheets;
    sheets.push_back(info_.biff8Sheet(0));
    for (int set = 0; set < sheetSets_; ++set) {
        for (int e = 1; e <= echoCount; ++e)
            sheets.push_back(std::make_unique<EchoSheet>(*this, set, e));
    }
    std::vector<const Biff8Sheet*> order;
    for (const auto& sheet : sheets)
        order.push_back(sheet.get());
    const bool saved = saveBiff8Workbook(fileName.toUtf8(), order, error);
    scratch_.close();
    return saved;
}
