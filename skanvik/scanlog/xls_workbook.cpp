/*
 * Holds a workbook in memory and writes it out in BIFF8 form. XlsWorkbook owns the sheets and a
 * table of unique texts. XlsCell is a handle of book, sheet, row and column; its setters grow the
 * sheet's rows on demand and store text as an index into that table. On save, each sheet is
 * wrapped in a MemorySheet that walks its non-empty cells in row order for writeBiff8Stream, and
 * saveBiff8Workbook puts that stream into a compound file. A handle made out of bounds, or for no
 * sheet, ignores writes and reads as empty.
 */
#include "scanlog/xls_workbook.h"

#include "scanlog/compound_file.h"
#include "scanlog/log_category.h"

namespace {
// Excel shows at most this many characters in a cell.
constexpr int kMaxTextLength = 32767;
// Sheet names longer than this are refused by Excel.
constexpr int kMaxSheetNameLength = 31;
} // namespace

// With create false, nothing is allocated, and a cell beyond the stored rows or columns returns
// null. With create true, the rows and the row's cells grow to reach it: row 5, column 2 of an
// empty sheet makes 6 rows and 3 cells in row 5.
XlsCellValue* XlsSheet::slot(int row, int column, bool create)
{
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        return nullptr;
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (r >= m_rows.size()) {
        if (!create)
            return nullptr;
        // resize can move the rows, so a pointer from an earlier call must not be kept across
        // calls.
        m_rows.resize(r + 1);
    }
    auto& cells = m_rows[r];
    if (c >= cells.size()) {
        if (!create)
            return nullptr;
        cells.resize(c + 1);
    }
    return &cells[c];
}

bool XlsCell::isEmpty() const
{
    if (!m_sheet)
        return true;
    const XlsCellValue* value = m_sheet->slot(m_row, m_column, false);
    return !value || value->kind == XlsCellValue::Kind::Empty;
}

void XlsCell::setText(const QByteArray& latin1)
{
    if (!m_sheet)
        return;
    XlsCellValue* value = m_sheet->slot(m_row, m_column, true);
    value->kind = XlsCellValue::Kind::Text;
    // Text longer than kMaxTextLength bytes is cut before interning, so the stored text can differ
    // from what was passed in.
    value->text = m_book->internText(latin1.left(kMaxTextLength));
    // Zeroing the number stops a reused slot from keeping its old value.
    value->number = 0.0;
}

void XlsCell::setInteger(int number)
{
    if (!m_sheet)
        return;
    XlsCellValue* value = m_sheet->slot(m_row, m_column, true);
    value->kind = XlsCellValue::Kind::Integer;
    value->number = number;
    // -1 marks no text, so a cell that used to hold text no longer points into the table.
    value->text = -1;
}

void XlsCell::setReal(double number)
{
    if (!m_sheet)
        return;
    XlsCellValue* value = m_sheet->slot(m_row, m_column, true);
    value->kind = XlsCellValue::Kind::Real;
    value->number = number;
    value->text = -1;
}

XlsWorkbook::XlsWorkbook() = default;
XlsWorkbook::~XlsWorkbook() = default;

void XlsWorkbook::newWorkbook(int count)
{
    m_sheets.clear();
    // Texts are cleared along with the sheets, because their indexes would no longer match
    // anything.
    m_texts.clear();
    m_textIndex.clear();
    m_error.clear();
    for (int i = 1; i <= count; ++i)
        addSheet("Sheet" + QByteArray::number(i));
}

bool XlsWorkbook::renameSheet(const QByteArray& oldName, const QByteArray& newName)
{
    if (newName.isEmpty() || newName.size() > kMaxSheetNameLength)
        return false;
    XlsSheet* found = nullptr;
    for (const auto& s : m_sheets) {
        // Renaming a sheet to its own name is allowed; any other sheet already called newName
        // makes the rename fail, which keeps names unique.
        if (s->m_name == newName && newName != oldName)
            return false;
        if (s->m_name == oldName)
            found = s.get();
    }
    // The rename also fails when no sheet is called oldName.
    if (!found)
        return false;
    found->m_name = newName;
    return true;
}

XlsSheet* XlsWorkbook::sheet(int index)
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return m_sheets[static_cast<std::size_t>(index)].get();
}

const XlsSheet* XlsWorkbook::sheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return m_sheets[static_cast<std::size_t>(index)].get();
}

XlsSheet* XlsWorkbook::addSheet(const QByteArray& name)
{
    // The same rules as renameSheet: names must be 1 to 31 bytes long and not already used.
    if (name.isEmpty() || name.size() > kMaxSheetNameLength)
        return nullptr;
    for (const auto& s : m_sheets) {
        if (s->m_name == name)
            return nullptr;
    }
    m_sheets.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(name)));
    return m_sheets.back().get();
}

XlsCell XlsWorkbook::cell(XlsSheet* sheet, int row, int column)
{
    const bool inside =
        sheet && row >= 0 && row < XlsSheet::kMaxRows && column >= 0 && column < XlsSheet::kMaxColumns;
    // A cell outside the limits or without a sheet gets a null sheet, so its setters do nothing
    // and isEmpty returns true.
    return XlsCell(this, inside ? sheet : nullptr, row, column);
}

// Equal texts share one index, so the table holds each text once. Indexes follow first use: "a",
// "b", "a" get 0, 1, 0.
std::int32_t XlsWorkbook::internText(const QByteArray& latin1)
{
    const auto it = m_textIndex.constFind(latin1);
    if (it != m_textIndex.constEnd())
        return it.value();
    const auto index = static_cast<std::int32_t>(m_texts.size());
    m_texts.push_back(latin1);
    m_textIndex.insert(latin1, index);
    return index;
}

namespace {
// A sheet of the workbook as the stream writer reads it.
class MemorySheet : public Biff8Sheet {
public:
    // Keeps references to the sheet and the text table, so a MemorySheet must not outlive its
    // workbook.
    MemorySheet(const XlsSheet& sheet, const std::vector<QByteArray>& texts) : m_sheet(sheet), m_texts(texts)
    {
    }
    QByteArray name() const override { return m_sheet.name(); }
    bool readCells(const CellVisitor& visit, QString* error) const override
    {
        (void)error;
        Biff8Cell cell;
        for (int r = 0; r < m_sheet.rowCount(); ++r) {
            const auto& cells = m_sheet.row(r);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const XlsCellValue& v = cells[c];
                if (v.kind == XlsCellValue::Kind::Empty)
                    continue;
                cell.row = r;
                cell.column = static_cast<int>(c);
                // Only text cells carry a pointer; numeric cells are passed with text null.
                cell.text =
                    v.kind == XlsCellValue::Kind::Text ? &m_texts[static_cast<std::size_t>(v.text)] : nullptr;
                cell.number = v.number;
                visit(cell);
            }
        }
        return true;
    }

private:
    const XlsSheet& m_sheet;
    const std::vector<QByteArray>& m_texts;
};
} // namespace

std::unique_ptr<Biff8Sheet> XlsWorkbook::biff8Sheet(int index) const
{
    const XlsSheet* s = sheet(index);
    if (!s)
        return nullptr;
    return std::make_unique<MemorySheet>(*s, m_texts);
}

bool XlsWorkbook::saveAs(const QByteArray& utf8FileName)
{
    // m_error is cleared first, so afterwards it holds only this save's failure.
    m_error.clear();
    std::vector<std::unique_ptr<Biff8Sheet>> sheets;
    std::vector<const Biff8Sheet*> order;
    for (int i = 0; i < sheetCount(); ++i) {
        // Every index below sheetCount has a sheet, so no null goes into order.
        sheets.push_back(biff8Sheet(i));
        order.push_back(sheets.back().get());
    }
    return saveBiff8Workbook(utf8FileName, order, &m_error);
}

bool saveBiff8Workbook(const QByteArray& utf8FileName, const std::vector<const Biff8Sheet*>& sheets,
                       QString* error)
{
    CompoundFileWriter file;
    if (!file.open(utf8FileName, "Workbook", error))
        return false;
    // written counts every byte passed to the compound file, padding included.
    qint64 written = 0;
    const auto output = [&](const QByteArray& piece) {
        written += piece.size();
        return file.write(piece, error);
    };
    bool ok = writeBiff8Stream(sheets, output, error);
    // Streams under 4096 bytes would sit in the compound file's mini stream, which some Excel
    // versions refuse for the workbook; zeros after the last EOF record are ignored by readers.
    constexpr qint64 kMiniStreamCutoff = 4096;
    // A 1500-byte stream, for example, gets 2596 zero bytes, which brings it to exactly 4096.
    if (ok && written < kMiniStreamCutoff)
        ok = output(QByteArray(static_cast<int>(kMiniStreamCutoff - written), '\0'));
    // A file not finished is dropped.
    ok = ok && file.finish(error);
    // By now *error holds the reason, set by whichever step failed.
    if (!ok)
        qCWarning(scanLog) << "workbook not saved:" << *error;
    return ok;
}
