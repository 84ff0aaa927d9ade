/*
 * Serialises an XlsWorkbook into one BIFF8 record stream, little-endian throughout.
 * buildBiff8Stream first gathers the texts that cells use into a shared string table. It then
 * renders every sheet substream, so their sizes are known before the globals are written. The
 * globals are a fixed head of fonts, XFs and a style, then one BOUNDSHEET per sheet, then
 * SST/EXTSST. Finally each BOUNDSHEET's placeholder offset is patched and the sheet substreams are
 * appended in order.
 */
#include "logging/biff8_stream.h"

#include "logging/xls_workbook.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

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
constexpr int maxRecordBody = 8224;
// Excel wants at least 15 style XFs before the first cell XF.
constexpr int styleXfCount = 15;
// Index 15 is the one cell XF that putGlobalsHead writes after the fifteen style XFs. Every cell
// record refers to it.
constexpr quint16 cellXf = styleXfCount;
// Strings per EXTSST bucket.
constexpr int extSstBucket = 8;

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
void putDouble(QByteArray& out, double v)
{
    quint64 bits = 0;
    // The IEEE bits are copied unchanged and written low 32 bits first, which gives the
    // little-endian double BIFF expects.
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, static_cast<quint32>(bits & 0xFFFFFFFFu));
    putU32(out, static_cast<quint32>(bits >> 32));
}

void putRecord(QByteArray& out, quint16 type, const QByteArray& body)
{
    putU16(out, type);
    // Each record header is the type followed by a 16-bit body length. putSharedStrings splits its
    // output so that each body stays at or below maxRecordBody.
    putU16(out, static_cast<quint16>(body.size()));
    out.append(body);
}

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

QByteArray shortString(const QByteArray& latin1)
{
    QByteArray b;
    // One byte of character count, then an option byte of 0, then the bytes exactly as given.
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
    // Five identical FONT records, so index 4 exists whichever index Excel skips.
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
    // Fifteen style XFs share one body; the single cell XF that follows them becomes index 15.
    const QByteArray styleXf = xf(0xFFF5, 0xF4);
    for (int i = 0; i < styleXfCount; ++i)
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
    // stream is the absolute offset of a string's header within out. inRecord is its offset inside
    // its record, counting the 4-byte record header. EXTSST needs both.
    struct Position {
        quint32 stream;
        quint16 inRecord;
    };
    std::vector<Position> starts;
    starts.reserve(strings.size());

    // This is the offset in out where the pending record's header will land once finish writes it.
    qsizetype recordStart = out.size();
    QByteArray body;
    putU32(body, references);
    putU32(body, static_cast<quint32>(strings.size()));
    quint16 type = SstRecord;
    // Flushes the pending body. Every record after the first SST becomes a CONTINUE.
    auto finish = [&]() {
        putRecord(out, type, body);
        body.clear();
        type = ContinueRecord;
        recordStart = out.size();
    };
    for (const QByteArray& s : strings) {
        // The 3-byte string header and, for a non-empty string, at least one character must fit in
        // the current record, so a header is never split. Example: with 8221 bytes already in the
        // body, "abc" needs 8221+3+1 = 8225 > 8224, so a new CONTINUE is started first.
        if (body.size() + 3 + (s.isEmpty() ? 0 : 1) > maxRecordBody)
            finish();
        starts.push_back(
            {static_cast<quint32>(recordStart + 4 + body.size()), static_cast<quint16>(4 + body.size())});
        putU16(body, static_cast<quint16>(s.size()));
        putU8(body, 0);
        int done = 0;
        while (done < s.size()) {
            // Characters fill what is left of the record. Example: a body of 8203 bytes after the
            // header leaves room 21, so a 50-character string puts 21 characters here. The next
            // CONTINUE gets the flag byte plus the other 29.
            const int room = maxRecordBody - static_cast<int>(body.size());
            const int take = std::min(room, static_cast<int>(s.size()) - done);
            body.append(s.constData() + done, take);
            done += take;
            if (done < s.size()) {
                finish();
                putU8(body, 0); // the continued characters are 8-bit as well
            }
        }
    }
    // This final flush always runs, so even with no strings an SST carrying just its two counts is
    // written.
    finish();

    QByteArray ext;
    putU16(ext, extSstBucket);
    // One 8-byte EXTSST entry is written per bucket, for the first string of each group of
    // extSstBucket (0, 8, 16, …). The trailing u16 is written as zero.
    for (std::size_t i = 0; i < starts.size(); i += extSstBucket) {
        putU32(ext, starts[i].stream);
        putU16(ext, starts[i].inRecord);
        putU16(ext, 0);
    }
    putRecord(out, ExtSstRecord, ext);
}

bool fitsRk(double v, qint32* rk)
{
    // Only whole numbers within the 30-bit signed range −2^29…2^29−1 fit an RK integer. Fractions,
    // NaN and infinities go to a NUMBER record instead.
    if (!std::isfinite(v) || v != std::floor(v) || v < -536870912.0 || v > 536870911.0)
        return false;
    *rk = static_cast<qint32>(static_cast<quint32>(static_cast<qint32>(v)) << 2) | 0x02;
    return true;
}

QByteArray sheetStream(const XlsSheet& sheet, bool selected, const std::vector<qint32>& sstIndex)
{
    QByteArray out;
    putRecord(out, BofRecord, bof(0x0010));

    // firstCol starts at maxColumns so that std::min takes the first real column.
    int firstRow = -1, lastRow = -1, firstCol = XlsSheet::maxColumns, lastCol = -1;
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const auto& cells = sheet.row(r);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].kind == XlsCellValue::Kind::Empty)
                continue;
            if (firstRow < 0)
                firstRow = r;
            lastRow = r;
            firstCol = std::min(firstCol, static_cast<int>(c));
            lastCol = std::max(lastCol, static_cast<int>(c));
        }
    }
    QByteArray dimensions;
    // A sheet with no non-empty cell gets all-zero bounds.
    if (firstRow < 0) {
        putU32(dimensions, 0);
        putU32(dimensions, 0);
        putU16(dimensions, 0);
        putU16(dimensions, 0);
    } else {
        putU32(dimensions, static_cast<quint32>(firstRow));
        // The last row and column are stored one past the end. Example: cells only at row 2,
        // columns 1 and 3, give rows 2–3 and columns 1–4.
        putU32(dimensions, static_cast<quint32>(lastRow + 1));
        putU16(dimensions, static_cast<quint16>(firstCol));
        putU16(dimensions, static_cast<quint16>(lastCol + 1));
    }
    putU16(dimensions, 0);
    putRecord(out, DimensionsRecord, dimensions);

    for (int r = 0; r < sheet.rowCount(); ++r) {
        const auto& cells = sheet.row(r);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const XlsCellValue& v = cells[c];
            if (v.kind == XlsCellValue::Kind::Empty)
                continue;
            QByteArray body;
            putU16(body, static_cast<quint16>(r));
            putU16(body, static_cast<quint16>(c));
            putU16(body, cellXf);
            qint32 rk = 0;
            if (v.kind == XlsCellValue::Kind::Text) {
                // LABELSST stores the cell's position in the shared string table, not the
                // workbook's text index. buildBiff8Stream has mapped every text cell before any
                // sheet is rendered.
                putU32(body, static_cast<quint32>(sstIndex[static_cast<std::size_t>(v.text)]));
                putRecord(out, LabelSstRecord, body);
            } else if (fitsRk(v.number, &rk)) {
                putU32(body, static_cast<quint32>(rk));
                putRecord(out, RkRecord, body);
            } else {
                putDouble(body, v.number);
                putRecord(out, NumberRecord, body);
            }
        }
    }

    QByteArray window;
    // Only the sheet passed selected=true, which buildBiff8Stream makes the first one, gets the
    // selected-tab bits.
    putU16(window, selected ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; selected tab
    putU16(window, 0);
    putU16(window, 0);
    putU16(window, 0x40); // automatic grid colour
    putU16(window, 0);
    putU16(window, 0);
    putU16(window, 0);
    putU32(window, 0);
    putRecord(out, Window2Record, window);
    putRecord(out, EofRecord, QByteArray());
    return out;
}

} // namespace

QByteArray buildBiff8Stream(const XlsWorkbook& book)
{
    // Only texts still referenced by a cell go into the shared string table.
    std::vector<qint32> sstIndex(book.texts().size(), -1);
    std::vector<QByteArray> strings;
    quint32 references = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const XlsSheet& sheet = *book.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (const XlsCellValue& v : sheet.row(r)) {
                if (v.kind != XlsCellValue::Kind::Text)
                    continue;
                // references counts every text cell, including repeats, while strings keeps each
                // text once in first-use order. Example: cells "a", "b", "a" give references 3,
                // strings [a, b] and SST indices 0, 1, 0.
                ++references;
                auto& index = sstIndex[static_cast<std::size_t>(v.text)];
                if (index < 0) {
                    index = static_cast<qint32>(strings.size());
                    strings.push_back(book.texts()[static_cast<std::size_t>(v.text)]);
                }
            }
        }
    }

    std::vector<QByteArray> sheets;
    // Sheet substreams are built before the globals because their sizes decide the offsets patched
    // in later.
    for (int s = 0; s < book.sheetCount(); ++s)
        sheets.push_back(sheetStream(*book.sheet(s), s == 0, sstIndex));

    QByteArray globals;
    putGlobalsHead(globals);
    // BOUNDSHEET holds each sheet's stream offset, known only once the globals' size is.
    std::vector<qsizetype> offsetFields;
    for (int s = 0; s < book.sheetCount(); ++s) {
        QByteArray body;
        // This zero is a placeholder for the sheet's absolute stream offset, filled in once the
        // globals are complete.
        putU32(body, 0);
        putU8(body, 0); // visible
        putU8(body, 0); // worksheet
        body.append(shortString(book.sheet(s)->name()));
        // The +4 skips the record header to reach the 4-byte offset field that starts the body.
        offsetFields.push_back(globals.size() + 4);
        putRecord(globals, BoundSheetRecord, body);
    }
    putSharedStrings(globals, strings, references);
    putRecord(globals, EofRecord, QByteArray());

    // The first sheet starts right after the globals' EOF, and each later one starts after the
    // previous sheet. Example: 1200 bytes of globals and a 500-byte first sheet give offsets 1200
    // and 1700.
    quint32 offset = static_cast<quint32>(globals.size());
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        QByteArray field;
        putU32(field, offset);
        globals.replace(offsetFields[s], 4, field);
        offset += static_cast<quint32>(sheets[s].size());
    }
    QByteArray stream = globals;
    for (const QByteArray& sheet : sheets)
        stream.append(sheet);
    return stream;
}
