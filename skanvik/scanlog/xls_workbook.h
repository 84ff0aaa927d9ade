#pragma once

#include "scanlog/biff8_stream.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// An in-memory Excel 97-2003 workbook: sheets of cells holding text, integers or reals.
// Nothing touches the disk before saveAs.

class XlsWorkbook;

struct XlsCellValue {
    enum class Kind : std::uint8_t { Empty, Text, Integer, Real };
    double number = 0.0;    // Integer and Real
    std::int32_t text = -1; // index into the workbook's text pool
    Kind kind = Kind::Empty;
};

class XlsSheet {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    const QByteArray& name() const { return m_name; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<XlsCellValue>& row(int r) const { return m_rows[static_cast<std::size_t>(r)]; }

private:
    friend class XlsWorkbook;
    friend class XlsCell;
    explicit XlsSheet(QByteArray name) : m_name(std::move(name)) {}
    XlsCellValue* slot(int row, int column, bool create);

    QByteArray m_name; // Latin-1
    std::vector<std::vector<XlsCellValue>> m_rows;
};

// A handle to one cell; a handle outside the sheet's limits is invalid and ignores writes.
class XlsCell {
public:
    bool isValid() const { return m_sheet != nullptr; }
    bool isEmpty() const;
    void setText(const QByteArray& latin1);
    void setInteger(int value);
    void setReal(double value);

private:
    friend class XlsWorkbook;
    XlsCell(XlsWorkbook* book, XlsSheet* sheet, int row, int column)
        : m_book(book), m_sheet(sheet), m_row(row), m_column(column)
    {
    }
    XlsWorkbook* m_book = nullptr;
    XlsSheet* m_sheet = nullptr;
    int m_row = 0;
    int m_column = 0;
};

class XlsWorkbook {
public:
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Drops everything and starts over with sheets "Sheet1" .. "Sheet<count>".
    void newWorkbook(int count);
    bool renameSheet(const QByteArray& oldName, const QByteArray& newName);
    XlsSheet* sheet(int index);
    const XlsSheet* sheet(int index) const;
    XlsSheet* addSheet(const QByteArray& name);
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    XlsCell cell(XlsSheet* sheet, int row, int column);

    const std::vector<QByteArray>& texts() const { return m_texts; }
    // The sheet at a 0-based index as the stream writer reads it, or none; valid while the
    // workbook is unchanged.
    std::unique_ptr<Biff8Sheet> biff8Sheet(int index) const;

    // Writes the workbook as a compound document; the name is a UTF-8 path.
    bool saveAs(const QByteArray& utf8FileName);
    QString errorString() const { return m_error; }

private:
    friend class XlsCell;
    std::int32_t internText(const QByteArray& latin1);

    std::vector<std::unique_ptr<XlsSheet>> m_sheets;
    std::vector<QByteArray> m_texts;
    QHash<QByteArray, std::int32_t> m_textIndex;
    QString m_error;
};

// Writes sheets as an Excel 97-2003 workbook file; the name is a UTF-8 path. Nothing is left
// under the name when it fails.
bool saveBiff8Workbook(const QByteArray& utf8FileName, const std::vector<const Biff8Sheet*>& sheets,
                       QString* error);
