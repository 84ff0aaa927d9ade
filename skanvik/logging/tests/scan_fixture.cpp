/*
 * Test helpers that build sensor arrays from step lists, read whole files, and read .xls workbooks
 * back through two outside readers (Python's xlrd and Gnumeric's ssconvert) into rows of text
 * cells. When a tool fails, both readers record a gtest failure and return an empty list, so the
 * test goes on and reports instead of stopping.
 */
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

zsd::SensorDataArray scanOf(std::vector<zsd::EchoList> steps, const zsd::Converter& converter)
{
    zsd::SensorDataArray a;
    a.steps = std::move(steps);
    a.converter = converter;
    return a;
}

// An unreadable file gives an empty array, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {
// Numbers come out as '#' followed by their repr, so a test can tell the number 3.0 ("#3.0") from
// the text "3.0". Cell types other than text and number become empty strings.
const char xlrdScript[] = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for s in book.sheets():
    rows = []
    for r in range(s.nrows):
        row = []
        for c in s.row(r):
            if c.ctype == xlrd.XL_CELL_TEXT:
                row.append(c.value)
            elif c.ctype == xlrd.XL_CELL_NUMBER:
                row.append('#' + repr(c.value))
            else:
                row.append('')
        rows.append(row)
    out.append({'name': s.name, 'rows': rows})
print(json.dumps(out))
)";
} // namespace

QList<SheetCells> readWithXlrd(const QString& path)
{
    QProcess p;
    // xlrd is installed for the system interpreter, which may not be first on PATH.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(xlrdScript), path});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "xlrd did not finish";
        return {};
    }
    if (p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd refused the file: " << p.readAllStandardError().toStdString();
        return {};
    }
    QList<SheetCells> sheets;
    // Output that is not a JSON array gives no sheets, and no failure is recorded here.
    const QJsonArray array = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    for (const auto& value : array) {
        const QJsonObject o = value.toObject();
        SheetCells sheet;
        sheet.name = o.value(QStringLiteral("name")).toString();
        for (const auto& row : o.value(QStringLiteral("rows")).toArray()) {
            QStringList cells;
            for (const auto& cell : row.toArray())
                cells << cell.toString();
            sheet.rows << cells;
        }
        sheets << sheet;
    }
    return sheets;
}

QList<SheetCells> readWithSsconvert(const QString& path, int sheetCount)
{
    QTemporaryDir dir;
    QProcess p;
    // -S writes each sheet to its own file, with %n replaced by the sheet index: sheet.0.csv,
    // sheet.1.csv and so on.
    p.start(QStringLiteral("ssconvert"),
            {QStringLiteral("-S"), QStringLiteral("--export-type=Gnumeric_stf:stf_csv"), path,
             dir.filePath(QStringLiteral("sheet.%n.csv"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "ssconvert failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray complaints = p.readAllStandardError().trimmed();
    // Anything on stderr fails the test even when the exit code is 0.
    EXPECT_TRUE(complaints.isEmpty()) << "ssconvert complained: " << complaints.toStdString();
    QList<SheetCells> sheets;
    for (int i = 0; i < sheetCount; ++i) {
        SheetCells sheet;
        // A missing sheet file reads as empty and gives a sheet with no rows.
        const QByteArray text = readBytes(dir.filePath(QStringLiteral("sheet.%1.csv").arg(i)));
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            // Each line is split at every comma, and then a cell wrapped in double quotes loses
            // that outer pair: "Info" in quotes becomes Info.
            QStringList cells = QString::fromUtf8(line).split(QLatin1Char(','));
            for (QString& c : cells) {
                if (c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
                    c = c.mid(1, c.size() - 2);
            }
            sheet.rows << cells;
        }
        sheets << sheet;
    }
    return sheets;
}
