#pragma once

#include "zsd/sensor_data_array.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

zsd::SensorDataArray scanOf(std::vector<zsd::EchoList> steps, const zsd::Converter& converter = {});
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

// A recording as the recorder writes it (.qlf, or .qlf.zst): the header sequence, then `scans`
// ME scans of `steps` steps whose values change from scan to scan. Returns the file's size
// after the header and after each scan, so a compressed log tells where each block ends.
std::vector<qint64> writeRecording(const QString& path, int scans, int steps = 181);

// Lowers this process's file size limit for its lifetime, with SIGXFSZ ignored, so writes past
// `bytes` fail as on a full disk; both are put back on the way out, even from a failed test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    unsigned long long m_previous = 0; // an rlim_t
    bool m_read = false;
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

// The text of a scan log with every [logtime] value blanked, for comparing two runs.
QByteArray withoutLogtimes(QByteArray log);

// A worksheet as a reader sees it: every cell as text, numbers in their shortest form.
struct SheetCells {
    QString name;
    QList<QStringList> rows;
};

// Cells read by xlrd, the strict reader; numbers prefixed with '#', texts as they are.
// Fails the current test and returns nothing when xlrd refuses the file.
QList<SheetCells> readWithXlrd(const QString& path);
// Cells read by gnumeric's ssconvert, the lenient reader, one CSV per sheet.
QList<SheetCells> readWithSsconvert(const QString& path, int sheetCount);
