/*
 * Helpers shared by the scan-log tests: they build scan arrays, read and write whole files, record
 * a complete log through RztLogHandler, blank log times, and read spreadsheets back through two
 * external readers. writeRecording gives the handler the header items and then the scans, and
 * samples the file size after each step, so the compressed-log tests can cut the file at block
 * boundaries. FileSizeLimit changes process-wide state (the RLIMIT_FSIZE soft limit and the
 * SIGXFSZ disposition) in its constructor and restores both in its destructor, so its scope bounds
 * the effect. The two spreadsheet readers run child processes and turn what they print into
 * SheetCells rows of text.
 */
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include "scanlog/rzt_log_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

// The steps are moved in and the converter is copied, so the caller's vector is left moved-from.
zsd::SensorDataArray scanOf(std::vector<zsd::EchoList> steps, const zsd::Converter& converter)
{
    zsd::SensorDataArray a;
    a.steps = std::move(steps);
    a.converter = converter;
    return a;
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    // Only rlim_cur is lowered below; rlim_max goes back to setrlimit exactly as getrlimit
    // reported it.
    struct rlimit limit {};
    // If the limit cannot be read, nothing is changed. m_read stays false, so the destructor also
    // does nothing, and isSet() reports false.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_previous = limit.rlim_cur;
    m_read = true;
    // SIGXFSZ is ignored before the limit drops. Under the default action, a write past the limit
    // would end the whole test process; ignored, the write fails with EFBIG ("File too large")
    // instead.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // m_set only records whether the new limit took effect; the old handler and limit are restored
    // either way, because m_read is already true.
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_read)
        return;
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The hard limit is read again here rather than saved, and only the soft limit is returned to
    // its saved value.
    limit.rlim_cur = static_cast<rlim_t>(m_previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT here returns from this helper only; the calling test goes on with the file
    // as it was left.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// When every write works, the vector holds scans + 1 sizes: sizes[0] after the header and sizes[n
// + 1] after scan n. If create fails, it comes back empty.
std::vector<qint64> writeRecording(const QString& path, int scans, int steps)
{
    std::vector<qint64> sizes;
    RztLogHandler log;
    if (!log.create(path)) {
        ADD_FAILURE() << log.lastError().toStdString();
        return sizes;
    }
    zsd::SensorParameter p;
    p.model = QStringLiteral("RZT-K7");
    p.minDistance = 20;
    p.maxDistance = 30000;
    p.totalSteps = 1440;
    p.frontStep = 540;
    p.motorSpeed = 2400;
    constexpr int kMode = 6; // ME
    // Flushing after each write lets QFileInfo below see the bytes of each item, and the block
    // offsets depend on that.
    log.setFlush(true);
    log.setCaptureMode(kMode);
    log.writeSensorParameters(p);
    log.writeCaptureMode(kMode);
    log.writeScanMsec(25);
    log.writeStartStep(0);
    // The end step is the last index, so the header covers exactly `steps` steps; for the default
    // 181, that is steps 0 to 180.
    log.writeEndStep(steps - 1);
    log.writeSerialNumber(QStringLiteral("H0000001"));
    sizes.push_back(QFileInfo(path).size());
    const zsd::Converter converter(540, 1440, 0, steps - 1, 1);
    for (int n = 0; n < scans; ++n) {
        std::vector<zsd::EchoList> d, i;
        for (int k = 0; k < steps; ++k) {
            // Distances rise by 7 per step, plus a wobble in -11..11 that shifts with n, so
            // consecutive scans differ without being random. For example, k = 0 and n = 0 give
            // 2000 + 0 - 11 = 1989.
            d.push_back({2000 + 7 * k + ((k * 31 + n * 17) % 23) - 11});
            // Intensities are 1000 plus (k*n) mod 97, so every intensity in scan 0 is 1000.
            i.push_back({1000 + (k * n) % 97});
        }
        // The timestamp n*25 follows the 25 ms scan period written in the header. A result of zero
        // or less counts as a failure, but the size is still sampled.
        if (log.writeScan(scanOf(d, converter), scanOf(i, converter), n * 25) <= 0)
            ADD_FAILURE() << log.lastError().toStdString();
        sizes.push_back(QFileInfo(path).size());
    }
    if (!log.close())
        ADD_FAILURE() << log.lastError().toStdString();
    return sizes;
}

QByteArray withoutLogtimes(QByteArray log)
{
    // Compiled once. Each line after a "[logtime]" tag becomes "-", which keeps the tag and the
    // line count; the byte count can change.
    static const QRegularExpression logtime(QStringLiteral("\\[logtime\\]\n[^\n]*\n"));
    // The Latin-1 round trip maps each byte to one character and back, so bytes outside ASCII pass
    // through unchanged.
    return QString::fromLatin1(log).replace(logtime, QStringLiteral("[logtime]\n-\n")).toLatin1();
}

namespace {
// Prints a JSON list of sheets, each with its name and rows. Text cells go out as they are and
// numbers as '#' plus Python's repr of the float, so 3 comes out as "#3.0"; any other cell type
// becomes an empty string.
const char kXlrdScript[] = R"(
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
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(kXlrdScript), path});
    // A timeout or a non-zero exit fails the test and returns an empty list.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "xlrd did not finish";
        return {};
    }
    if (p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd refused the file: " << p.readAllStandardError().toStdString();
        return {};
    }
    QList<SheetCells> sheets;
    // Output that is not a JSON array parses to an empty array, which gives no sheets without a
    // further failure.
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
    // With -S, ssconvert writes one CSV per sheet and replaces %n in the output name with the
    // sheet index from 0. The loop below rebuilds those names as sheet.0.csv, sheet.1.csv and so
    // on.
    p.start(QStringLiteral("ssconvert"),
            {QStringLiteral("-S"), QStringLiteral("--export-type=Gnumeric_stf:stf_csv"), path,
             dir.filePath(QStringLiteral("sheet.%n.csv"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "ssconvert failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    // Warnings on stderr after a zero exit still fail this check.
    const QByteArray complaints = p.readAllStandardError().trimmed();
    EXPECT_TRUE(complaints.isEmpty()) << "ssconvert complained: " << complaints.toStdString();
    QList<SheetCells> sheets;
    // The CSV files carry no sheet count, so the caller supplies it; a missing file reads as empty
    // and gives a sheet with no rows.
    for (int i = 0; i < sheetCount; ++i) {
        SheetCells sheet;
        const QByteArray text = readBytes(dir.filePath(QStringLiteral("sheet.%1.csv").arg(i)));
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            // Splits on every comma and then strips one pair of surrounding quotes, so "\"Info\""
            // becomes Info.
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
