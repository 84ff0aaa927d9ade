/*
 * Builds the recording's BIFF8 workbook. Header items fill an in-memory Info sheet, while each
 * scan's values are appended to a scratch file and only their offset and step count are kept. On
 * save, one EchoSheet per echo and set reads the scratch file back a band of steps at a time and
 * hands cells to the workbook writer, so the scans never sit in memory together. create must come
 * first. A scratch-file error is held in m_scratchError; later scans are accepted without being
 * stored, and save returns that error instead of writing.
 */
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

// Set 0 names its sheets "Echo 1" to "Echo 3"; later sets add a 1-based set number, so set 1, echo
// 2 is "Echo 2 (2)".
QByteArray echoSheetName(int set, int echo)
{
    QByteArray name = "Echo " + QByteArray::number(echo);
    if (set > 0)
        name += " (" + QByteArray::number(set + 1) + ")";
    return name;
}

// Steps read from the scratch file at a time, for every scan of a sheet: about 1 MB.
constexpr int kBandSteps = 1024;
// A step of one echo: distance and intensity.
constexpr qint64 kPairBytes = 2 * sizeof(std::int32_t);
} // namespace

// One echo sheet of one set, read back from the scratch file a band of steps at a time.
class XlsScanBook::EchoSheet : public Biff8Sheet {
public:
    // Holds a reference to the book, so it must not outlive it; save creates and drops these
    // sheets within one call.
    EchoSheet(const XlsScanBook& book, int set, int echo) : m_book(book), m_set(set), m_echo(echo) {}

    QByteArray name() const override { return echoSheetName(m_set, m_echo); }

    bool readCells(const CellVisitor& visit, QString* error) const override
    {
        // The scans of this set that were written, with their first column.
        struct Column {
            const ScanColumns* scan;
            int k;
        };
        std::vector<Column> columns;
        const int first = m_set * kScansPerSheet;
        // This set covers scans first to first + 126, with end clamped to the scans recorded; set
        // 1, for example, spans scans 127 to 253.
        const int end = std::min(first + kScansPerSheet, static_cast<int>(m_book.m_scans.size()));
        int steps = 0;
        for (int k = first; k < end; ++k) {
            const ScanColumns& scan = m_book.m_scans[static_cast<std::size_t>(k)];
            // Scans never written (offset -1), including gaps left by resize, get no columns.
            if (scan.offset < 0)
                continue;
            columns.push_back({&scan, k});
            // steps is the longest scan of the set; shorter scans leave their columns empty in the
            // lower rows.
            steps = std::max(steps, scan.steps);
        }
        // A set whose scans were all lost makes a sheet with no cells.
        if (columns.empty())
            return true;

        Biff8Cell cell;
        // Both lambdas reuse one cell; number() sets text to null so the writer sees a number.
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
            // A column follows the scan's position in the set, not how many scans were written.
            // Scan k sits at 2*(k - first) + 1, so k = 130 in set 1 lands in column 7, and a lost
            // scan leaves its two columns blank.
            const int column = 2 * (c.k - first) + 1;
            text(column, "Distance" + QByteArray::number(c.k));
            text(column + 1, "Itensity" + QByteArray::number(c.k));
        }

        // One slot of kBandSteps pairs per scan; for 127 scans that is 127*1024*8 bytes, about 1
        // MB.
        std::vector<std::int32_t> band(columns.size() * kBandSteps * 2);
        for (int from = 0; from < steps; from += kBandSteps) {
            const int to = std::min(from + kBandSteps, steps);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const ScanColumns& scan = *columns[i].scan;
                // A scan shorter than this band reads only its own steps, and nothing at all once
                // from is past its end.
                const int count = std::min(to, scan.steps) - from;
                if (count <= 0)
                    continue;
                // The scratch data is echo-major, with echo 1's pairs for every step first, so
                // echo m_echo starts (m_echo - 1)*steps pairs in. For echo 2 of a 181-step scan
                // and a band starting at 0, that is 181 pairs, or 1448 bytes, after scan.offset.
                const qint64 pairs = static_cast<qint64>(m_echo - 1) * scan.steps + from;
                // A failed read stops the sheet, with error set by readAt.
                if (!m_book.m_scratch.readAt(scan.offset + pairs * kPairBytes,
                                             reinterpret_cast<char*>(&band[i * kBandSteps * 2]),
                                             count * kPairBytes, error))
                    return false;
            }
            for (int s = from; s < to; ++s) {
                cell.row = s + 1;
                number(0, s);
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    // Rows past a scan's length get no cells for that scan.
                    if (s >= columns[i].scan->steps)
                        continue;
                    const std::int32_t* pair =
                        &band[(i * kBandSteps + static_cast<std::size_t>(s - from)) * 2];
                    const int column = 2 * (columns[i].k - first) + 1;
                    number(column, pair[0]);
                    number(column + 1, pair[1]);
                }
            }
        }
        return true;
    }

private:
    const XlsScanBook& m_book;
    int m_set;
    int m_echo;
};

// Resets to a single Info sheet and one set; the scratch file is closed here and opened again only
// on the next scan.
void XlsScanBook::create(const QString& fileName)
{
    m_info.newWorkbook(1);
    m_info.renameSheet("Sheet1", "Info");
    m_scans.clear();
    m_sheetSets = 1;
    m_fileName = fileName;
    m_scratch.close();
    m_scratchError.clear();
}

XlsCell XlsScanBook::nextInfoRow(const char* tag)
{
    // If the sheet is missing, the cell returned has no sheet, and writes to it are dropped.
    XlsSheet* info = m_info.sheet(0);
    if (!info)
        return m_info.cell(nullptr, 0, 0);
    int row = 0;
    // Finds the first empty row by walking down from the top, so each item costs a pass over the
    // rows before it. At kMaxRows, cell() gives a cell with no sheet, and both writes below are
    // ignored.
    while (row < XlsSheet::kMaxRows && !m_info.cell(info, row, 0).isEmpty())
        ++row;
    m_info.cell(info, row, 0).setText(tag);
    return m_info.cell(info, row, 1);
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
    // A k outside 0..kMaxScans-1 (1270 scans, 10 sets of 127) is refused before anything changes.
    if (k < 0 || k >= kMaxScans)
        return ScanResult::WorkbookFull;
    // A scan needs one row per step plus the title row, so d.size() must stay below kMaxRows.
    if (d.size() >= static_cast<std::size_t>(XlsSheet::kMaxRows))
        return ScanResult::TooManySteps;
    // Sets are added in order, so every set before this one exists as well.
    m_sheetSets = std::max(m_sheetSets, k / kScansPerSheet + 1);
    // Once an error is held, scans are dropped but still reported as Written, and save returns the
    // error.
    if (!m_scratchError.isEmpty())
        return ScanResult::Written;
    // The scratch file opens on the first scan, given the workbook's file name.
    if (!m_scratch.isOpen() && !m_scratch.open(m_fileName, &m_scratchError))
        return ScanResult::Written;

    std::vector<std::int32_t> values;
    values.reserve(d.size() * kEchoCount * 2);
    // Echo-major order, which is the layout EchoSheet::readCells reads back.
    for (std::size_t echo = 0; echo < kEchoCount; ++echo) {
        for (std::size_t s = 0; s < d.size(); ++s) {
            values.push_back(valueAt(d, s, echo));
            values.push_back(valueAt(in, s, echo));
        }
    }
    ScanColumns scan;
    scan.steps = static_cast<int>(d.size());
    if (!m_scratch.append(reinterpret_cast<const char*>(values.data()),
                          static_cast<qint64>(values.size() * sizeof(std::int32_t)), &scan.offset,
                          &m_scratchError))
        return ScanResult::Written;
    // Growing the vector fills skipped indexes with offset -1, so scans may arrive out of order or
    // with gaps.
    if (m_scans.size() <= static_cast<std::size_t>(k))
        m_scans.resize(static_cast<std::size_t>(k) + 1);
    // A repeated k replaces the earlier entry; the earlier bytes stay unused in the scratch file.
    m_scans[static_cast<std::size_t>(k)] = scan;
    return ScanResult::Written;
}

bool XlsScanBook::save(const QString& fileName, QString* error)
{
    if (!m_scratchError.isEmpty()) {
        *error = m_scratchError;
        return false;
    }
    std::vector<std::unique_ptr<Biff8Sheet>> sheets;
    sheets.push_back(m_info.biff8Sheet(0));
    // Sheets go out as Info first, then Echo 1 to 3 for each set in order.
    for (int set = 0; set < m_sheetSets; ++set) {
        for (int e = 1; e <= kEchoCount; ++e)
            sheets.push_back(std::make_unique<EchoSheet>(*this, set, e));
    }
    std::vector<const Biff8Sheet*> order;
    for (const auto& sheet : sheets)
        order.push_back(sheet.get());
    const bool saved = saveBiff8Workbook(fileName.toUtf8(), order, error);
    // The scratch file is closed whether or not the save succeeded.
    m_scratch.close();
    return saved;
}
