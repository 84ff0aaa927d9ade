#include "scanlog/rzt_log_handler.h"

#include "scanlog/log_category.h"
#include "scanlog/log_output_file.h"
#include "scanlog/qlf_format.h"
#include "scanlog/text_scan_lines.h"
#include "scanlog/xls_scan_book.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
const char* const noErrors = QT_TRANSLATE_NOOP("RztLogHandler", "No errors");
const char* const cannotCreate = QT_TRANSLATE_NOOP("RztLogHandler", "File could not be created.");
const char* const notSupported = QT_TRANSLATE_NOOP("RztLogHandler", "File format not supported.");
const char* const createFirst = QT_TRANSLATE_NOOP("RztLogHandler", "Create log file first!");
const char* const alreadyClosed = QT_TRANSLATE_NOOP("RztLogHandler", "Log file is already closed");
const char* const writeFailed = QT_TRANSLATE_NOOP("RztLogHandler", "Could not write %1: %2");
const char* const saveFailed = QT_TRANSLATE_NOOP("RztLogHandler", "Could not save %1: %2");
const char* const workbookFull =
    QT_TRANSLATE_NOOP("RztLogHandler", "Workbook is full: it holds at most %1 scans.");
const char* const tooManySteps =
    QT_TRANSLATE_NOOP("RztLogHandler", "A worksheet holds at most %1 steps per scan.");

// Sensor texts come from the wire; a line break in one would break the tag/value pairing.
QByteArray valueText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return bytes;
}

QByteArray item(const char* tag, const QByteArray& value)
{
    QByteArray block;
    block.reserve(static_cast<int>(qstrlen(tag)) + value.size() + 2);
    block.append(tag);
    block.append('\n');
    block.append(value);
    block.append('\n');
    return block;
}
} // namespace

struct RztLogHandler::Private {
    // A create() has opened a file at some time; only then is a capture mode taken.
    bool opened = false;
    QString fileName;
    LogOutputFile outputFile;
    int captureMode = 0;
    QString lastError = RztLogHandler::tr(noErrors);
    Failure lastFailure = Failure::None;
    bool flushEachWrite = false;
    int scansWritten = 0;
    QMutex writeLock;
    QString suffix;
    XlsScanBook workbook;
    bool workbookPending = false; // created and not yet saved
    bool closed = false;

    bool isXls() const { return suffix == QLatin1String("xls"); }
    bool isQlf() const { return suffix == QLatin1String("qlf"); }

    void fail(Failure kind, const QString& text)
    {
        lastFailure = kind;
        lastError = text;
    }

    void setWriteError()
    {
        fail(Failure::WriteFailed, RztLogHandler::tr(writeFailed).arg(fileName, outputFile.errorString()));
    }

    // A header item: into the scan log, or into the workbook's Info sheet.
    enum class Kind { Text, Integer, Real };
    int writeItem(const char* tag, const QByteArray& text, int number, Kind kind)
    {
        if (isQlf()) {
            if (!outputFile.isOpen()) {
                fail(Failure::NotOpen, RztLogHandler::tr(createFirst));
                return 0;
            }
            const QByteArray value = kind == Kind::Text ? text : QByteArray::number(number);
            const QByteArray block = item(tag, value);
            if (!outputFile.append(block, flushEachWrite)) {
                setWriteError();
                return -1;
            }
            return block.size();
        }
        if (isXls()) {
            switch (kind) {
            case Kind::Text: workbook.addTextItem(tag, QString::fromUtf8(text).toLatin1()); break;
            case Kind::Integer: workbook.addIntegerItem(tag, number); break;
            case Kind::Real: workbook.addRealItem(tag, number); break;
            }
        }
        return 0;
    }

    int writeQlfScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                     qint32 timestamp)
    {
        if (!outputFile.isOpen()) {
            fail(Failure::NotOpen, RztLogHandler::tr(createFirst));
            return 0;
        }
        QByteArray block;
        block.reserve(64 + static_cast<int>(distances.steps.size()) * 12);
        block.append(qlf::timestampTag).append('\n');
        qlf::appendNumber(block, timestamp);
        block.append('\n').append(qlf::logtimeTag).append('\n');
        qlf::appendLogtime(block);
        block.append('\n').append(qlf::scanTag).append('\n');
        qlf::appendDataLine(block, captureMode, distances, intensities);
        block.append('\n');
        if (!outputFile.append(block, flushEachWrite)) {
            setWriteError();
            return -1;
        }
        return block.size();
    }

    int writeTextScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                      qint32 timestamp, bool csv)
    {
        if (!outputFile.isOpen()) {
            fail(Failure::NotOpen, RztLogHandler::tr(createFirst));
            return -1;
        }
        QByteArray line;
        if (csv)
            textout::appendCsvScan(line, timestamp, distances, intensities);
        else
            textout::appendXyScan(line, timestamp, distances, intensities);
        // These outputs are gathered and reach the disk at the latest on close.
        if (!outputFile.append(line, false)) {
            setWriteError();
            return -1;
        }
        return 10;
    }
};

RztLogHandler::RztLogHandler(QObject* parent) : QObject(parent), d(new Private) {}

RztLogHandler::~RztLogHandler()
{
    close();
}

bool RztLogHandler::create(const QString& fileName)
{
    // A file still open would otherwise be dropped unsaved (a workbook) or unclosed.
    if (!d->closed && (d->outputFile.isOpen() || d->workbookPending))
        close();

    d->fileName = fileName;
    QString base = QFileInfo(fileName).fileName();
    // NAME.qlf.zst is a scan log written through zstd.
    const bool compressed = base.endsWith(QLatin1String(".qlf.zst"), Qt::CaseInsensitive);
    if (compressed)
        base.chop(4);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    d->suffix = dot < 0 ? QString() : base.mid(dot + 1).toLower();

    if (d->isQlf()) {
        const auto compression =
            compressed ? LogOutputFile::Compression::Zstd : LogOutputFile::Compression::None;
        if (!d->outputFile.open(fileName, compression)) {
            qCWarning(scanLog) << "cannot create" << fileName << d->outputFile.errorString();
            d->fail(Failure::CannotCreate, tr(cannotCreate));
            d->closed = true;
            return false;
        }
        d->opened = true;
        d->closed = false;
        d->scansWritten = 0;
        // Handed over at once, so a new scan log is never an empty file.
        const QByteArray items = item(qlf::appNameTag, valueText(QCoreApplication::applicationName())) +
                                 item(qlf::appVersionTag, valueText(QCoreApplication::applicationVersion()));
        if (!d->outputFile.append(items, true)) {
            d->setWriteError();
            d->outputFile.close();
            d->closed = true;
            return false;
        }
        return true;
    }
    if (d->isXls()) {
        d->workbook.create(fileName);
        d->workbookPending = true;
    } else if (d->suffix == QLatin1String("csv") || d->suffix == QLatin1String("xy")) {
        if (!d->outputFile.open(fileName)) {
            qCWarning(scanLog) << "cannot create" << fileName << d->outputFile.errorString();
            d->fail(Failure::CannotCreate, tr(cannotCreate));
            return false;
        }
        if (d->suffix == QLatin1String("csv") && !d->outputFile.append(textout::csvFirstLine(), false)) {
            d->setWriteError();
            d->outputFile.close();
            return false;
        }
    } else {
        d->fail(Failure::FormatNotSupported, tr(notSupported));
        return false;
    }
    d->opened = true;
    d->closed = false;
    d->scansWritten = 0;
    return true;
}

void RztLogHandler::setFlush(bool flushEachWrite)
{
    d->flushEachWrite = flushEachWrite;
}

int RztLogHandler::setCaptureMode(int mode)
{
    if (d->opened)
        d->captureMode = mode;
    return mode;
}

int RztLogHandler::writeSensorParameters(const zsd::SensorParameter& p)
{
    using Kind = Private::Kind;
    int total = 0;
    auto add = [&total](int n) {
        if (total >= 0)
            total = n < 0 ? n : total + n;
    };
    add(d->writeItem(qlf::modelTag, valueText(p.model), 0, Kind::Text));
    add(d->writeItem(qlf::frontStepTag, {}, p.frontStep, Kind::Integer));
    add(d->writeItem(qlf::minDistanceTag, {}, p.minDistance, Kind::Real));
    add(d->writeItem(qlf::maxDistanceTag, {}, p.maxDistance, Kind::Real));
    add(d->writeItem(qlf::motorSpeedTag, {}, p.motorSpeed, Kind::Integer));
    add(d->writeItem(qlf::totalStepsTag, {}, p.totalSteps, Kind::Integer));
    return total;
}

int RztLogHandler::writeCaptureMode(int mode)
{
    const char* name = qlf::captureModeName(mode);
    if (!name)
        return 0;
    d->captureMode = mode;
    return d->writeItem(qlf::captureModeTag, name, 0, Private::Kind::Text);
}

int RztLogHandler::writeScanMsec(int scanMsec)
{
    return d->writeItem(qlf::scanMsecTag, {}, scanMsec, Private::Kind::Integer);
}

int RztLogHandler::writeStartStep(int step)
{
    return d->writeItem(qlf::startStepTag, {}, step, Private::Kind::Integer);
}

int RztLogHandler::writeEndStep(int step)
{
    return d->writeItem(qlf::endStepTag, {}, step, Private::Kind::Integer);
}

int RztLogHandler::writeSerialNumber(const QString& serialNumber)
{
    return d->writeItem(qlf::serialNumberTag, valueText(serialNumber), 0, Private::Kind::Text);
}

int RztLogHandler::writeScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                             qint32 timestamp)
{
    if (d->closed)
        return 0;
    QMutexLocker lock(&d->writeLock);
    int result = 0;
    if (d->isQlf()) {
        result = d->writeQlfScan(distances, intensities, timestamp);
    } else if (d->suffix == QLatin1String("csv")) {
        result = d->writeTextScan(distances, intensities, timestamp, true);
    } else if (d->suffix == QLatin1String("xy")) {
        result = d->writeTextScan(distances, intensities, timestamp, false);
    } else if (d->isXls()) {
        switch (d->workbook.writeScan(d->scansWritten, distances, intensities)) {
        case XlsScanBook::ScanResult::Written: break;
        case XlsScanBook::ScanResult::WorkbookFull:
            d->fail(Failure::WorkbookFull, tr(workbookFull).arg(XlsScanBook::maxScans));
            result = -1;
            break;
        case XlsScanBook::ScanResult::TooManySteps:
            d->fail(Failure::TooManySteps, tr(tooManySteps).arg(XlsSheet::maxRows - 1));
            result = -1;
            break;
        }
    }
    ++d->scansWritten;
    return result;
}

bool RztLogHandler::fileExists() const
{
    return QFileInfo::exists(d->fileName);
}

bool RztLogHandler::close()
{
    if (d->closed)
        return false;
    bool closedSomething = false;
    QString failure;
    Failure kind = Failure::None;
    if (d->outputFile.isOpen()) {
        if (!d->outputFile.close()) {
            failure = tr(writeFailed).arg(d->fileName, d->outputFile.errorString());
            kind = Failure::WriteFailed;
        }
        closedSomething = true;
    }
    if (d->isXls() && d->workbookPending) {
        QString error;
        if (!d->workbook.save(d->fileName, &error)) {
            failure = tr(saveFailed).arg(d->fileName, error);
            kind = Failure::SaveFailed;
        }
        d->workbookPending = false;
        closedSomething = true;
    }
    if (!closedSomething) {
        d->fail(Failure::AlreadyClosed, tr(alreadyClosed));
        return false;
    }
    d->closed = true;
    d->fail(kind, failure);
    return failure.isEmpty();
}

QString RztLogHandler::lastError() const
{
    return d->lastError;
}

RztLogHandler::Failure RztLogHandler::lastFailure() const
{
    return d->lastFailure;
}

QString RztLogHandler::fileName() const
{
    return d->fileName;
}

RztLogHandler::State RztLogHandler::state() const
{
    if (d->closed)
        return State::Closed;
    return d->outputFile.isOpen() || d->workbookPending ? State::Open : State::NotCreated;
}

int RztLogHandler::captureMode() const
{
    return d->captureMode;
}

int RztLogHandler::scansWritten() const
{
    return d->scansWritten;
}

bool RztLogHandler::isClosed() const
{
    return d->closed;
}
