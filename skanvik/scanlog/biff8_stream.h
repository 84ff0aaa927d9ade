#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// One cell holding a value: a text or a number.
struct Biff8Cell {
    int row = 0;
    int column = 0;
    const QByteArray* text = nullptr; // Latin-1; none for a number
    double number = 0.0;
};

// A worksheet as the stream writer reads it. The cells are read twice, first for the sizes and
// strings that the globals hold, then to be written, and must read the same both times.
class Biff8Sheet {
public:
    using CellVisitor = std::function<void(const Biff8Cell&)>;
    virtual ~Biff8Sheet() = default;
    virtual QByteArray name() const = 0; // Latin-1
    // Every cell holding a value, row by row and by column within a row; false: error.
    virtual bool readCells(const CellVisitor& visit, QString* error) const = 0;
};

// Takes the stream piece by piece; false stops the writer (the output keeps its own error).
using Biff8Output = std::function<bool(const QByteArray& piece)>;

// The BIFF8 record stream of a workbook: globals, shared strings, then one substream per sheet.
// It is handed out in pieces of about a megabyte, so no sheet needs to be held whole.
bool writeBiff8Stream(const std::vector<const Biff8Sheet*>& sheets, const Biff8Output& output,
                      QString* error);
