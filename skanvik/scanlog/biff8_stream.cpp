/*
 * Writes a BIFF8 workbook stream from sheets that can replay their cells through readCells,
 * without holding the cells in memory. A first pass over each sheet gathers its bounds, the byte
 * size of its cell records and the shared strings, and builds its head and tail records, so each
 * sheet's size is known in advance. The globals are then built, with each BOUNDSHEET offset
 * patched in once the globals' own size is known, and handed to output. A second pass writes the
 * cells in pieces of about 1 MB. readCells must give the same cells in both passes: any change in
 * size is an error.
 */
#include "scanlog/biff8_stream.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each record is this 16-bit type, then a 16-bit body length, then the body, all written low byte
// first by putRecord.
enum RecordType : quint16 {
    BofRecord = 0x0809,
    EofRecord = 0x000A,
    CodepageRecord = 0x0042,
    DateModeRecord = 0x0022,
    Window1Record = 0x003D,
    FontRecord = 0x0031,
    XfRecord = 0x00E0,
    StyleRecord = 0x0293,
    BoundSheetRecord = 0x0085,
    SstRecord = 0x00FC,
    ExtSstRecord = 0x00FF,
    ContinueRecord = 0x003C,
    DimensionsRecord = 0x0200,
    Window2Record = 0x023E,
    NumberRecord = 0x0203,
    RkRecord = 0x027E,
    LabelSstRecord = 0x00FD,
};

// Record bodies longer than this must continue in CONTINUE records.
constexpr int kMaxRecordBody = 8224;
// Excel wants at least 15 style XFs before the first cell XF.
constexpr int kStyleXfCount = 15;
// Every cell points at the XF written right after the 15 style XFs in putGlobalsHead, so its index
// equals kStyleXfCount.
constexpr quint16 kCellXf = kStyleXfCount;
// Columns a sheet can have.
constexpr int kMaxColumns = 256;
// Strings per EXTSST bucket.
constexpr int kExtSstBucket = 8;

// All the put helpers append little-endian values: putU16(0x1234) appends 0x34 then 0x12.
void putU8(QByteArray& out, quint8 v)
{
    out.append(static_cast<char>(v));
}
void putU16(QByteArray& out, quint16 v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
void putU32(QByteArray& out, quint32 v)
{
    putU16(out, static_cast<quint16>(v & 0xFFFF));
    putU16(out, static_cast<quint16>(v >> 16));
}
// The double's IEEE bit pattern is copied out with memcpy and written as two 32-bit halves, the
// low half first.
void putDouble(QByteArray& out, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, static_cast<quint32>(bits & 0xFFFFFFFFu));
    putU32(out, static_cast<quint32>(bits >> 32));
}

// The length field is 16 bits, so a body must fit in it; putSharedStrings splits its bodies at
// kMaxRecordBody for this reason.
void putRecord(QByteArray& out, quint16 type, const QByteArray& body)
{
    putU16(out, type);
    putU16(out, static_cast<quint16>(body.size()));
    out.append(body);
}

// kind is 0x0005 for the globals and 0x0010 for each sheet, as called below.
QByteArray bof(quint16 kind)
{
    QByteArray b;
    putU16(b, 0x0600); // BIFF8
    putU16(b, kind);
    putU16(b, 0x0DBB); // build
    putU16(b, 0x07CC); // year
    putU32(b, 0);      // file history
    putU32(b, 0x0006); // lowest version that can read it
    return b;
}

// One byte of length and one flag byte of 0 for 8-bit characters, then the bytes as given.
QByteArray shortString(const QByteArray& latin1)
{
    QByteArray b;
    putU8(b, static_cast<quint8>(latin1.size()));
    putU8(b, 0); // 8-bit characters
    b.append(latin1);
    return b;
}

void putGlobalsHead(QByteArray& out)
{
    putRecord(out, BofRecord, bof(0x0005));
    QByteArray codepage;
    putU16(codepage, 1200); // UTF-16, the BIFF8 default
    putRecord(out, CodepageRecord, codepage);

    QByteArray window;
    for (quint16 v : {quint16(0x0168), quint16(0x010E), quint16(0x3A5C), quint16(0x2328), quint16(0x0038),
                      quint16(0), quint16(0), quint16(1), quint16(0x0258)})
        putU16(window, v);
    putRecord(out, Window1Record, window);

    QByteArray dateMode;
    putU16(dateMode, 0); // 1900 date system
    putRecord(out, DateModeRecord, dateMode);

    // Excel skips font index 4, so it expects at least five.
    QByteArray font;
    putU16(font, 200); // 10 pt in twips
    putU16(font, 0);
    putU16(font, 0x7FFF);
    putU16(font, 400);
    putU16(font, 0);
    putU8(font, 0);
    putU8(font, 0);
    putU8(font, 0);
    putU8(font, 0);
    font.append(shortString("Arial"));
    // Five identical font records, all of them 10 pt.
    for (int i = 0; i < 5; ++i)
        putRecord(out, FontRecord, font);

    auto xf = [](quint16 flags, quint8 usedAttributes) {
        QByteArray b;
        putU16(b, 0); // font
        putU16(b, 0); // number format "General"
        putU16(b, flags);
        putU8(b, 0x20); // bottom aligned
        putU8(b, 0);
        putU8(b, 0);
        putU8(b, usedAttributes);
        putU32(b, 0); // borders
        putU32(b, 0);
        putU16(b, 0x20C0); // default pattern colours
        return b;
    };
    // Fifteen style XFs come first, then the one cell XF that kCellXf points at. The order gives
    // that XF its index.
    const QByteArray styleXf = xf(0xFFF5, 0xF4);
    for (int i = 0; i < kStyleXfCount; ++i)
        putRecord(out, XfRecord, styleXf);
    putRecord(out, XfRecord, xf(0x0001, 0x00));

    QByteArray style;
    putU16(style, 0x8000); // built-in style of XF 0
    putU8(style, 0);       // "Normal"
    putU8(style, 0xFF);
    putRecord(out, StyleRecord, style);
}

// Shared strings in SST + CONTINUE records; a string's header never splits, its characters may.
void putSharedStrings(QByteArray& out, const std::vector<QByteArray>& strings, quint32 references)
{
    // stream is where the string's header starts in the whole globals stream; inRecord is its
    // offset within its record, counting the 4-byte record header. EXTSST needs both.
    struct Position {
        quint32 stream;
        quint16 inRecord;
    };
    std::vector<Position> starts;
    starts.reserve(strings.size());

    // The offset in out where the record now being filled will start once finish writes it.
    qsizetype recordStart = out.size();
    QByteArray body;
    putU32(body, references);
    putU32(body, static_cast<quint32>(strings.size()));
    quint16 type = SstRecord;
    // The first record written is the SST; every later one is a CONTINUE.
    auto finish = [&]() {
        putRecord(out, type, body);
        body.clear();
        type = ContinueRecord;
        recordStart = out.size();
    };
    for (const QByteArray& s : strings) {
        // A string's header is 3 bytes (length and flag), plus at least one character if it has
        // any, so a header never ends a record. For example, with the body at 8221 bytes, a
        // non-empty string needs 8225 and starts a new CONTINUE.
        if (body.size() + 3 + (s.isEmpty() ? 0 : 1) > kMaxRecordBody)
            finish();
        starts.push_back(
            {static_cast<quint32>(recordStart + 4 + body.size()), static_cast<quint16>(4 + body.size())});
        putU16(body, static_cast<quint16>(s.size()));
        putU8(body, 0);
        int done = 0;
        // Characters fill the record to kMaxRecordBody; the rest go on in a CONTINUE that begins
        // with its own flag byte.
        while (done < s.size()) {
            const int room = kMaxRecordBody - static_cast<int>(body.size());
            const int take = std::min(room, static_cast<int>(s.size()) - done);
            body.append(s.constData() + done, take);
            done += take;
            if (done < s.size()) {
                finish();
                putU8(body, 0); // the continued characters are 8-bit as well
            }
        }
    }
    // Writes the last record even when no strings were given, so the SST always exists with its
    // two counts.
    finish();

    QByteArray ext;
    putU16(ext, kExtSstBucket);
    // One EXTSST entry per bucket of eight strings, pointing at the first string of each bucket:
    // strings 0, 8, 16 and so on.
    for (std::size_t i = 0; i < starts.size(); i += kExtSstBucket) {
        putU32(ext, starts[i].stream);
        putU16(ext, starts[i].inRecord);
        putU16(ext, 0);
    }
    putRecord(out, ExtSstRecord, ext);
}

// Only whole numbers in the 30-bit signed range go into an RK value, shifted left by two with the
// 0x02 flag set. For example, 5 becomes 22. Fractions, infinities, NaN and larger numbers fall
// back to an 8-byte NUMBER record.
bool fitsRk(double v, qint32* rk)
{
    if (!std::isfinite(v) || v != std::floor(v) || v < -536870912.0 || v > 536870911.0)
        return false;
    *rk = static_cast<qint32>(static_cast<quint32>(static_cast<qint32>(v)) << 2) | 0x02;
    return true;
}

// Head and tail are built before any cell is written, so that size can go into the BOUNDSHEET
// offsets ahead of the cells.
struct SheetPlan {
    QByteArray head; // BOF and DIMENSIONS
    QByteArray tail; // WINDOW2 and EOF
    qint64 size = 0; // of the whole substream
};

// Every record of a cell takes 4 bytes of header, 6 of position and format, then its value.
constexpr int kLabelRecordSize = 4 + 6 + 4;
// The RK value takes 4 bytes and the NUMBER a full 8-byte double. The shared string index of a
// label takes 4 bytes too.
constexpr int kRkRecordSize = 4 + 6 + 4;
constexpr int kNumberRecordSize = 4 + 6 + 8;

// Must choose the same record kind as putCell, since the sizes planned here are compared with the
// bytes written.
int cellRecordSize(const Biff8Cell& cell)
{
    qint32 rk = 0;
    if (cell.text)
        return kLabelRecordSize;
    return fitsRk(cell.number, &rk) ? kRkRecordSize : kNumberRecordSize;
}

void putCell(QByteArray& out, const Biff8Cell& cell, const QHash<QByteArray, qint32>& sstIndex)
{
    // The length field excludes the 4-byte record header, so it is recordSize - 4.
    const auto putHead = [&](quint16 type, int recordSize) {
        putU16(out, type);
        putU16(out, static_cast<quint16>(recordSize - 4));
        putU16(out, static_cast<quint16>(cell.row));
        putU16(out, static_cast<quint16>(cell.column));
        putU16(out, kCellXf);
    };
    qint32 rk = 0;
    if (cell.text) {
        putHead(LabelSstRecord, kLabelRecordSize);
        // The index comes from the first pass, which entered every text a cell held.
        putU32(out, static_cast<quint32>(sstIndex.value(*cell.text)));
    } else if (fitsRk(cell.number, &rk)) {
        putHead(RkRecord, kRkRecordSize);
        putU32(out, static_cast<quint32>(rk));
    } else {
        putHead(NumberRecord, kNumberRecordSize);
        putDouble(out, cell.number);
    }
}

// firstRow below zero means the sheet had no cells, and then DIMENSIONS is all zeros. Otherwise it
// stores the last row and column plus one. The rows come from the first and last cell read, so
// cells are expected in row order.
SheetPlan planSheet(int firstRow, int lastRow, int firstCol, int lastCol, qint64 cellBytes, bool selected)
{
    SheetPlan plan;
    putRecord(plan.head, BofRecord, bof(0x0010));
    QByteArray dimensions;
    if (firstRow < 0) {
        putU32(dimensions, 0);
        putU32(dimensions, 0);
        putU16(dimensions, 0);
        putU16(dimensions, 0);
    } else {
        putU32(dimensions, static_cast<quint32>(firstRow));
        putU32(dimensions, static_cast<quint32>(lastRow + 1));
        putU16(dimensions, static_cast<quint16>(firstCol));
        putU16(dimensions, static_cast<quint16>(lastCol + 1));
    }
    putU16(dimensions, 0);
    putRecord(plan.head, DimensionsRecord, dimensions);

    QByteArray window;
    // Only the sheet passed with selected, the first one, gets the selected-tab flags.
    putU16(window, selected ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; selected tab
    putU16(window, 0);
    putU16(window, 0);
    putU16(window, 0x40); // automatic grid colour
    putU16(window, 0);
    putU16(window, 0);
    putU16(window, 0);
    putU32(window, 0);
    putRecord(plan.tail, Window2Record, window);
    putRecord(plan.tail, EofRecord, QByteArray());
    plan.size = plan.head.size() + cellBytes + plan.tail.size();
    return plan;
}

// Pieces handed to the output are about this big.
constexpr int kPieceSize = 1 << 20;
// The sheets' offsets are 32-bit, and the compound file's streams end at 2 GB.
constexpr qint64 kMaxStreamSize = 0x7FFFFFFF;

} // namespace

// Returns false when a sheet cannot be read, when the workbook would exceed kMaxStreamSize, when
// output refuses a piece, or when a sheet's cells differ between the two passes.
bool writeBiff8Stream(const std::vector<const Biff8Sheet*>& sheets, const Biff8Output& output, QString* error)
{
    // Only texts a cell holds go into the shared string table, in the order they are met.
    QHash<QByteArray, qint32> sstIndex;
    std::vector<QByteArray> strings;
    quint32 references = 0;
    std::vector<SheetPlan> plans;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // Starting values that the first cell's min and max always replace. A sheet with no cells
        // keeps firstRow at -1.
        int firstRow = -1, lastRow = -1, firstCol = kMaxColumns, lastCol = -1;
        qint64 cellBytes = 0;
        const bool read = sheets[s]->readCells(
            [&](const Biff8Cell& cell) {
                if (firstRow < 0)
                    firstRow = cell.row;
                lastRow = cell.row;
                firstCol = std::min(firstCol, cell.column);
                lastCol = std::max(lastCol, cell.column);
                // references counts every text cell and strings only the distinct texts, indexed
                // in the order first met. For example, the texts a, b, a give 3 references, 2
                // strings and indexes 0, 1, 0.
                cellBytes += cellRecordSize(cell);
                if (!cell.text)
                    return;
                ++references;
                if (!sstIndex.contains(*cell.text)) {
                    sstIndex.insert(*cell.text, static_cast<qint32>(strings.size()));
                    strings.push_back(*cell.text);
                }
            },
            error);
        // A failed read ends the write before any byte has gone to output.
        if (!read)
            return false;
        plans.push_back(planSheet(firstRow, lastRow, firstCol, lastCol, cellBytes, s == 0));
    }

    QByteArray globals;
    putGlobalsHead(globals);
    // BOUNDSHEET holds each sheet's stream offset, known only once the globals' size is.
    std::vector<qsizetype> offsetFields;
    for (const Biff8Sheet* sheet : sheets) {
        QByteArray body;
        putU32(body, 0);
        putU8(body, 0); // visible
        putU8(body, 0); // worksheet
        body.append(shortString(sheet->name()));
        offsetFields.push_back(globals.size() + 4);
        putRecord(globals, BoundSheetRecord, body);
    }
    putSharedStrings(globals, strings, references);
    putRecord(globals, EofRecord, QByteArray());

    // The first sheet starts right after the globals, and each later one right after the sheet
    // before it.
    qint64 offset = globals.size();
    for (std::size_t s = 0; s < plans.size(); ++s) {
        QByteArray field;
        putU32(field, static_cast<quint32>(offset));
        globals.replace(offsetFields[s], 4, field);
        offset += plans[s].size;
    }
    // Checked before the globals are output, so an oversized workbook writes nothing.
    if (offset > kMaxStreamSize) {
        *error = QStringLiteral("the workbook would take %1 MB; the file format holds at most 2048 MB")
                     .arg(offset >> 20);
        return false;
    }
    if (!output(globals))
        return false;

    QByteArray piece;
    // A piece is flushed only after it reaches kPieceSize, so it may overshoot by up to one cell
    // record.
    piece.reserve(kPieceSize + kNumberRecordSize);
    bool flowing = true;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // Counting head and tail up front means the comparison with plans[s].size tests only the
        // cell bytes.
        qint64 written = plans[s].head.size() + plans[s].tail.size();
        piece.append(plans[s].head);
        const bool read = sheets[s]->readCells(
            [&](const Biff8Cell& cell) {
                const int before = piece.size();
                putCell(piece, cell, sstIndex);
                written += piece.size() - before;
                // Once output refuses a piece, the rest of the sheet's cells are still read but no
                // longer sent. The write then fails after that sheet.
                if (flowing && piece.size() >= kPieceSize) {
                    flowing = output(piece);
                    piece.resize(0);
                }
            },
            error);
        if (!read || !flowing)
            return false;
        // A sheet whose cells changed in number or kind between the passes would make every later
        // BOUNDSHEET offset wrong.
        if (written != plans[s].size) {
            *error = QStringLiteral("the cells of sheet %1 changed while it was written")
                         .arg(QString::fromLatin1(sheets[s]->name()));
            return false;
        }
        piece.append(plans[s].tail);
    }
    // Flushes what is left. An empty piece, as with no sheets, needs no call.
    return piece.isEmpty() || output(piece);
}
