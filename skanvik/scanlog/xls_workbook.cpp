#include "scanlog/xls_workbook.h"

#include "scanlog/compound_file.h"
#include "scanlog/log_category.h"

namespace {
// Excel shows at most this many characters in a cell.
constexpr int maxTextLength = 32767;
// Sheet names longer than this are refused by Excel.
constexpr int maxSheetNameLength = 31;
} // namespace

XlsCellValue* XlsSheet::slot(int row, int column, bool create)
{
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
        return nullptr;
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    if (r >= rows_.size()) {
        if (!create)
            return nullptr;
        rows_.resize(r + 1);
    }
    auto& cells = rows_[r];
    if (c >= cells.size()) {
        if (!create)
            return nullptr;
        cells.resize(c + 1);
    }
    return &cells[c];
}

bool XlsCell::isEmpty() const
{
    if (!sheet_)
        return true;
    const XlsCellValue* value = sheet_->slot(row_, column_, false);
    return !value || value->kind == XlsCellValue::Kind::Empty;
}

void XlsCell::setText(const QByteArray& latin1)
{
    if (!sheet_)
        return;
    XlsCellValue* value = sheet_->slot(row_, column_, true);
    value->kind = XlsCellValue::Kind::Text;
    value->text = book_->internText(latin1.left(maxTextLength));
    value->number = 0.0;
}

void XlsCell::setInteger(int number)
{
    if (!sheet_)
        return;
    XlsCellValue* value = sheet_->slot(row_, column_, true);
    value->kind = XlsCellValue::Kind::Integer;
    value->number = number;
    value->text = -1;
}

void XlsCell::setReal(double number)
{
    if (!sheet_)
        return;
    XlsCellValue* value = sheet_->slot(row_, column_, true);
    value->kind = XlsCellValue::Kind::Real;
    value->number = number;
    value->text = -1;
}

XlsWorkbook::XlsWorkbook() = default;
XlsWorkbook::~XlsWorkbook() = default;

void XlsWorkbook::newWorkbook(int count)
{
    sheets_.clear();
    texts_.clear();
    textIndex_.clear();
    error_.clear();
    for (int i = 1; i <= count; ++i)
        addSheet("Sheet" + QByteArray::number(i));
}

bool XlsWorkbook::renameSheet(const QByteArray& oldName, const QByteArray& newName)
{
    if (newName.isEmpty() || newName.size() > maxSheetNameLength)
        return false;
    XlsSheet* found = nullptr;
    for (const auto& s : sheets_) {
        if (s->name_ == newName && newName != oldName)
            return false;
        if (s->name_ == oldName)
            found = s.get();
    }
    if (!found)
        return false;
    found->name_ = newName;
    return true;
}

XlsSheet* XlsWorkbook::sheet(int index)
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return sheets_[static_cast<std::size_t>(index)].get();
}

const XlsSheet* XlsWorkbook::sheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        return nullptr;
    return sheets_[static_cast<std::size_t>(index)].get();
}

XlsSheet* XlsWorkbook::addSheet(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > maxSheetNameLength)
        return nullptr;
    for (const auto& s : sheets_) {
        if (s->name_ == name)
            return nullptr;
    }
    sheets_.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(name)));
    return sheets_.back().get();
}

XlsCell XlsWorkbook::cell(XlsSheet* sheet, int row, int column)
{
    const bool inside =
        sheet && row >= 0 && row < XlsSheet::maxRows && column >= 0 && column < XlsSheet::maxColumns;
    return XlsCell(this, inside ? sheet : nullptr, row, column);
}

std::int32_t XlsWorkbook::internText(const QByteArray& latin1)
{
    const auto it = textIndex_.constFind(latin1);
    if (it != textIndex_.constEnd())
        return it.value();
    const auto index = static_cast<std::int32_t>(texts_.size());
    texts_.push_back(latin1);
    textIndex_.insert(latin1, index);
    return index;
}

namespace {
// A sheet of the workbook as the stream writer reads it.
class MemorySheet : public Biff8Sheet {
public:
    MemorySheet(const XlsSheet& sheet, const std::vector<QByteArray>& texts) : sheet_(sheet), texts_(texts) {}
    QByteArray name() const override { return sheet_.name(); }
    bool readCells(const CellVisitor& visit, QString* error) const override
    {
        (void)error;
        Biff8Cell cell;
        for (int r = 0; r < sheet_.rowCount(); ++r) {
            const auto& cells = sheet_.row(r);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const XlsCellValue& v = cells[c];
                if (v.kind == XlsCellValue::Kind::Empty)
                    continue;
                cell.row = r;
                cell.column = static_cast<int>(c);
                cell.text =
                    v.kind == XlsCellValue::Kind::Text ? &texts_[static_cast<std::size_t>(v.text)] : nullptr;
                cell.number = v.number;
                visit(cell);
            }
        }
        return true;
    }

private:
    const XlsSheet& sheet_;
    const std::vector<QByteArray>& texts_;
};
} // namespace

std::unique_ptr<Biff8Sheet> XlsWorkbook::biff8Sheet(int index) const
{
    const XlsSheet* s = sheet(index);
    if (!s)
        return nullptr;
    return std::make_unique<MemorySheet>(*s, texts_);
}

bool XlsWorkbook::saveAs(const QByteArray& utf8FileName)
{
    error_.clear();
    std::vector<std::unique_ptr<Biff8Sheet>> sheets;
    std::vector<const Biff8Sheet*> order;
    for (int i = 0; i < sheetCount(); ++i) {
        sheets.push_back(biff8Sheet(i));
        order.push_back(sheets.back().get());
    }
    return saveBiff8Workbook(utf8FileName, order, &error_);
}

bool saveBiff8Workbook(const QByteArray& utf8FileName, const std::vector<const Biff8Sheet*>& sheets,
                       QString* error)
{
    CompoundFileWriter file;
    if (!file.open(utf8FileName, "Workbook", error))
        return false;
    qint64 written = 0;
    const auto output = [&](const QByteArray& piece) {
        written += piece.size();
        return file.write(piece, error);
    };
    bool ok = writeBiff8Stream(sheets, output, error);
    // Streams under 4096 bytes would sit in the compound file's mini stream, which some Excel
    // versions refuse for the workbook; zeros after the last EOF record are ignored by readers.
    constexpr qint64 miniStreamCutoff = 4096;
    if (ok && written < miniStreamCutoff)
        ok = output(QByteArray(static_cast<int>(miniStreamCutoff - written), '\0'));
    // A file not finished is dropped.
    ok = ok && file.finish(error);
    if (!ok)
        qCWarning(scanLog) << "workbook not saved:" << *error;
    return ok;
}
