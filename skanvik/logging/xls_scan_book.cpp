/*
 * Lays a recording out in an XlsWorkbook. Sheet 0, "Info", takes tag and value rows. The sheets
 * after it hold echoes 1 to 3 in sets of three, with one set per 127 scans. create must run first,
 * because nextInfoRow and echoSheet use the sheets it makes. As writeScan reaches higher scan
 * numbers, echoSheet appends further sets on demand.
 */
#include "logging/xls_scan_book.h"

namespace {
// A step past the end, or with fewer echoes than asked for, reads as 0; this is how missing
// intensities become zeros.
std::int32_t valueAt(const std::vector<zsd::EchoList>& steps, std::size_t step, std::size_t echo)
{
    if (step >= steps.size() || echo >= steps[step].size())
        return 0;
    return steps[step][echo];
}

// Set 0 gives "Echo 2", and set 2 gives "Echo 2 (3)", because sets are numbered from 1 in the
// name.
QByteArray echoSheetName(int set, int echo)
{
    QByteArray name = "Echo " + QByteArray::number(echo);
    if (set > 0)
        name += " (" + QByteArray::number(set + 1) + ")";
    return name;
}
} // namespace

void XlsScanBook::create()
{
    book_.newWorkbook(1 + echoCount);
    book_.renameSheet("Sheet1", "Info");
    for (int i = 1; i <= echoCount; ++i)
        book_.renameSheet("Sheet" + QByteArray::number(i + 1), echoSheetName(0, i));
}

XlsCell XlsScanBook::nextInfoRow(const char* tag)
{
    XlsSheet* info = book_.sheet(0);
    if (!info)
        return book_.cell(nullptr, 0, 0);
    int row = 0;
    // Column 0 is scanned for its first empty cell each time, so the items appear in the order
    // they were added.
    while (row < XlsSheet::maxRows && !book_.cell(info, row, 0).isEmpty())
        ++row;
    book_.cell(info, row, 0).setText(tag);
    return book_.cell(info, row, 1);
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

XlsSheet* XlsScanBook::echoSheet(int set, int echo)
{
    // Echo sheets come after Info, so set 1, echo 2 is sheet index 1*3+2 = 5.
    const int index = set * echoCount + echo;
    // Sets are added in order, so a missing set is always the next one.
    while (book_.sheetCount() <= index && book_.sheetCount() >= 1 + echoCount) {
        // With 7 sheets (Info plus two sets), the next set is (7-1)/3 = 2.
        const int nextSet = (book_.sheetCount() - 1) / echoCount;
        for (int e = 1; e <= echoCount; ++e)
            book_.addSheet(echoSheetName(nextSet, e));
    }
    return book_.sheet(index);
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
    // Scan 130 goes to set 1 (130/127), columns 7 and 8 (2*3+1).
    const int set = k / scansPerSheet;
    const int column = 2 * (k % scansPerSheet) + 1;
    for (int e = 1; e <= echoCount; ++e) {
        XlsSheet* sheet = echoSheet(set, e);
        if (!sheet)
            continue;
        // Row 0 holds the headers, so step s sits in row s+1; this is why d.size() must stay below
        // maxRows.
        book_.cell(sheet, 0, 0).setText("Step N");
        book_.cell(sheet, 0, column).setText("Distance" + QByteArray::number(k));
        book_.cell(sheet, 0, column + 1).setText("Itensity" + QByteArray::number(k));
        const auto echo = static_cast<std::size_t>(e - 1);
        for (std::size_t s = 0; s < d.size(); ++s) {
            const int row = static_cast<int>(s) + 1;
            book_.cell(sheet, row, 0).setReal(static_cast<double>(s));
            book_.cell(sheet, row, column).setReal(valueAt(d, s, echo));
            book_.cell(sheet, row, column + 1).setReal(valueAt(in, s, echo));
        }
    }
    return ScanResult::Written;
}

bool XlsScanBook::save(const QString& fileName, QString* error)
{
    if (book_.saveAs(fileName.toUtf8()))
        return true;
    *error = book_.errorString();
    return false;
}
