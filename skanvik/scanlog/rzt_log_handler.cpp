/*
 * Writes a recording to one file whose format is picked from the file name's suffix: a plain or
 * zstd-compressed scan log, .csv or .xy text, or an .xls workbook. Private holds all state:
 * create() parses the suffix and either opens outputFile or starts the workbook, the header
 * writers go through writeItem, writeScan dispatches on the suffix under writeLock, and close()
 * hands over or saves what is open and sets closed. Every failure passes through Private::fail, so
 * lastFailure and lastError always change together. The flags opened, closed and workbookPending
 * decide which calls still act after a failed create or a close.
 */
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
// These texts are only marked for translation here; each is passed through RztLogHandler::tr where
// a failure is reported, so the language in effect at that moment applies.
const char* const kNoErrors = QT_TRANSLATE_NOOP("RztLogHandler", "No errors");
const char* const kCannotCreate = QT_TRANSLATE_NOOP("RztLogHandler", "File could not be created.");
const char* const kNotSupported = QT_TRANSLATE_NOOP("RztLogHandler", "File format not supported.");
const char* const kCreateFirst = QT_TRANSLATE_NOOP("RztLogHandler", "Create log file first!");
const char* const kAlreadyClosed = QT_TRANSLATE_NOOP("RztLogHandler", "Log file is already closed");
const char* const kWriteFailed = QT_TRANSLATE_NOOP("RztLogHandler", "Could not write %1: %2");
const char* const kSaveFailed = QT_TRANSLATE_NOOP("RztLogHandler", "Could not save %1: %2");
const char* const kWorkbookFull =
    QT_TRANSLATE_NOOP("RztLogHandler", "Workbook is full: it holds at most %1 scans.");
const char* const kTooManySteps =
    QT_TRANSLATE_NOOP("RztLogHandler", "A worksheet holds at most %1 steps per scan.");

// Sensor texts come from the wire; a line break in one would break the tag/value pairing.
QByteArray valueText(const QString& text)
{
    // Replacing single bytes is sound because in UTF-8 the byte values of line feed and carriage
    // return never occur inside a multi-byte character.
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return bytes;
}

// One header item is two lines, the tag and then its value: tag "T" with value "42" gives
// "T\n42\n", 5 bytes, which is the count writeItem returns for it.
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

// Shared state behind the handler; every public method reads or changes it through m_d.
struct RztLogHandler::Private {
    QString createError; // the system's reason of the last CannotCreate of a scan log
    // A create() has opened a file at some time; only then is a capture mode taken.
    bool opened = false;
    QString fileName;
    LogOutputFile outputFile;
    int captureMode = 0;
    QString lastError = RztLogHandler::tr(kNoErrors);
    Failure lastFailure = Failure::None;
    bool flushEachWrite = false;
    int scansWritten = 0;
    QMutex writeLock;
    QString suffix;
    XlsScanBook workbook;
    bool workbookPending = false; // created and not yet saved
    // Set by close() and by a failed scan log create; while set, writeScan returns 0 and close()
    // returns false without touching anything.
    bool closed = false;

    // suffix is lowercased in create(), so these comparisons ignore the case of the file name.
    bool isXls() const { return suffix == QLatin1String("xls"); }
    bool isQlf() const { return suffix == QLatin1String("qlf"); }

    // Callers always pass the kind and its text together; close() passes None with an empty text
    // to clear the last error after success.
    void fail(Failure kind, const QString& text)
    {
        lastFailure = kind;
        lastError = text;
    }

    void setWriteError()
    {
        fail(Failure::WriteFailed, RztLogHandler::tr(kWriteFailed).arg(fileName, outputFile.errorString()));
    }

    // A header item: into the scan log, or into the workbook's Info sheet.
    enum class Kind { Text, Integer, Real };
    // Returns the bytes appended to a scan log, -1 when the append failed, and 0 otherwise:
    // workbook items, .csv and .xy files, which have no header, and a scan log that is not open.
    int writeItem(const char* tag, const QByteArray& text, int number, Kind kind)
    {
        if (isQlf()) {
            if (!outputFile.isOpen()) {
                fail(Failure::NotOpen, RztLogHandler::tr(kCreateFirst));
                return 0;
            }
            // Integer and Real items both reach the log as the decimal digits of the int number.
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
            // toLatin1 cannot keep characters outside Latin-1, so a workbook text item may differ
            // from the UTF-8 value a scan log would hold.
            case Kind::Text: workbook.addTextItem(tag, QString::fromUtf8(text).toLatin1()); break;
            case Kind::Integer: workbook.addIntegerItem(tag, number); break;
            case Kind::Real: workbook.addRealItem(tag, number); break;
            }
        }
        return 0;
    }

    // One scan is three items in a fixed order: timestamp, logtime and the data line, the order a
    // reader meets them in.
    int writeQlfScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                     qint32 timestamp)
    {
        if (!outputFile.isOpen()) {
            fail(Failure::NotOpen, RztLogHandler::tr(kCreateFirst));
            return 0;
        }
        QByteArray block;
        // Only a capacity hint: 64 bytes for the tags, timestamp and logtime, plus about 12 per
        // step of the data line.
        block.reserve(64 + static_cast<int>(distances.steps.size()) * 12);
        block.append(qlf::kTimestampTag).append('\n');
        qlf::appendNumber(block, timestamp);
        block.append('\n').append(qlf::kLogtimeTag).append('\n');
        qlf::appendLogtime(block);
        block.append('\n').append(qlf::kScanTag).append('\n');
        // The data line layout follows captureMode, as last set by setCaptureMode or
        // writeCaptureMode.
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
        // Unlike writeQlfScan, a file that is not open returns -1 here, not 0.
        if (!outputFile.isOpen()) {
            fail(Failure::NotOpen, RztLogHandler::tr(kCreateFirst));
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
        // A fixed 10, not the length of line.
        return 10;
    }
};

RztLogHandler::RztLogHandler(QObject* parent) : QObject(parent), m_d(new Private) {}

RztLogHandler::~RztLogHandler()
{
    // close() returns at once when the handler is already closed, so destroying a closed handler
    // touches no file.
    close();
}

bool RztLogHandler::create(const QString& fileName)
{
    // A file still open would otherwise be dropped unsaved (a workbook) or unclosed.
    if (!m_d->closed && (m_d->outputFile.isOpen() || m_d->workbookPending))
        close();

    m_d->fileName = fileName;
    QString base = QFileInfo(fileName).fileName();
    // NAME.qlf.zst is a scan log written through zstd.
    const bool compressed = base.endsWith(QLatin1String(".qlf.zst"), Qt::CaseInsensitive);
    if (compressed)
        base.chop(4);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // A name without a dot gives an empty suffix, which falls to FormatNotSupported below without
    // any file being touched.
    m_d->suffix = dot < 0 ? QString() : base.mid(dot + 1).toLower();

    if (m_d->isQlf()) {
        const auto compression =
            compressed ? LogOutputFile::Compression::Zstd : LogOutputFile::Compression::None;
        if (!m_d->outputFile.open(fileName, compression)) {
            qCWarning(scanLog) << "cannot create" << fileName << m_d->outputFile.errorString();
            m_d->fail(Failure::CannotCreate, tr(kCannotCreate));
            m_d->createError = m_d->outputFile.errorString();
            // Set even when no file was open before, so a failed scan log create leaves the
            // handler Closed rather than NotCreated.
            m_d->closed = true;
            return false;
        }
        m_d->opened = true;
        m_d->closed = false;
        m_d->scansWritten = 0;
        // Handed over at once, so a new scan log is never an empty file.
        const QByteArray items = item(qlf::kAppNameTag, valueText(QCoreApplication::applicationName())) +
                                 item(qlf::kAppVersionTag, valueText(QCoreApplication::applicationVersion()));
        // Flushed at once regardless of setFlush, so the new log holds its first two items on disk
        // before any scan.
        if (!m_d->outputFile.append(items, true)) {
            m_d->setWriteError();
            // The file stays on disk, empty; closed is set so later writes do nothing until the
            // next create.
            m_d->outputFile.close();
            m_d->closed = true;
            return false;
        }
        return true;
    }
    if (m_d->isXls()) {
        m_d->workbook.create(fileName);
        // The workbook file appears only when close() saves it; until then state() reports Open
        // through this flag.
        m_d->workbookPending = true;
    } else if (m_d->suffix == QLatin1String("csv") || m_d->suffix == QLatin1String("xy")) {
        // Unlike the scan log branch, a failure here leaves closed as it was.
        if (!m_d->outputFile.open(fileName)) {
            qCWarning(scanLog) << "cannot create" << fileName << m_d->outputFile.errorString();
            m_d->fail(Failure::CannotCreate, tr(kCannotCreate));
            return false;
        }
        // Only .csv gets a first line; .xy files begin with their first scan.
        if (m_d->suffix == QLatin1String("csv") && !m_d->outputFile.append(textout::csvFirstLine(), false)) {
            m_d->setWriteError();
            m_d->outputFile.close();
            return false;
        }
    } else {
        m_d->fail(Failure::FormatNotSupported, tr(kNotSupported));
        return false;
    }
    m_d->opened = true;
    m_d->closed = false;
    m_d->scansWritten = 0;
    return true;
}

void RztLogHandler::setFlush(bool flushEachWrite)
{
    m_d->flushEachWrite = flushEachWrite;
}

int RztLogHandler::setCaptureMode(int mode)
{
    if (m_d->opened)
        m_d->captureMode = mode;
    return mode;
}

int RztLogHandler::writeSensorParameters(const zsd::SensorParameter& p)
{
    using Kind = Private::Kind;
    int total = 0;
    // Once total is negative it stays so: items giving 10, -1, 12 end at -1. All six items are
    // still written after a failure.
    auto add = [&total](int n) {
        if (total >= 0)
            total = n < 0 ? n : total + n;
    };
    add(m_d->writeItem(qlf::kModelTag, valueText(p.model), 0, Kind::Text));
    add(m_d->writeItem(qlf::kFrontStepTag, {}, p.frontStep, Kind::Integer));
    add(m_d->writeItem(qlf::kMinDistanceTag, {}, p.minDistance, Kind::Real));
    add(m_d->writeItem(qlf::kMaxDistanceTag, {}, p.maxDistance, Kind::Real));
    add(m_d->writeItem(qlf::kMotorSpeedTag, {}, p.motorSpeed, Kind::Integer));
    add(m_d->writeItem(qlf::kTotalStepsTag, {}, p.totalSteps, Kind::Integer));
    return total;
}

int RztLogHandler::writeCaptureMode(int mode)
{
    const char* name = qlf::captureModeName(mode);
    // An unknown mode leaves captureMode and the file as they are.
    if (!name)
        return 0;
    // Taken before the write, so the mode applies to later scans even when the item write fails or
    // goes into a workbook.
    m_d->captureMode = mode;
    return m_d->writeItem(qlf::kCaptureModeTag, name, 0, Private::Kind::Text);
}

int RztLogHandler::writeScanMsec(int scanMsec)
{
    return m_d->writeItem(qlf::kScanMsecTag, {}, scanMsec, Private::Kind::Integer);
}

int RztLogHandler::writeStartStep(int step)
{
    return m_d->writeItem(qlf::kStartStepTag, {}, step, Private::Kind::Integer);
}

int RztLogHandler::writeEndStep(int step)
{
    return m_d->writeItem(qlf::kEndStepTag, {}, step, Private::Kind::Integer);
}

int RztLogHandler::writeSerialNumber(const QString& serialNumber)
{
    return m_d->writeItem(qlf::kSerialNumberTag, valueText(serialNumber), 0, Private::Kind::Text);
}

int RztLogHandler::writeScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                             qint32 timestamp)
{
    // Checked before taking the lock, so calls in the Closed state neither write nor count.
    if (m_d->closed)
        return 0;
    QMutexLocker lock(&m_d->writeLock);
    int result = 0;
    if (m_d->isQlf()) {
        result = m_d->writeQlfScan(distances, intensities, timestamp);
    } else if (m_d->suffix == QLatin1String("csv")) {
        result = m_d->writeTextScan(distances, intensities, timestamp, true);
    } else if (m_d->suffix == QLatin1String("xy")) {
        result = m_d->writeTextScan(distances, intensities, timestamp, false);
    } else if (m_d->isXls()) {
        // scansWritten serves as the scan's index in the workbook, so a refused scan still uses up
        // its slot.
        switch (m_d->workbook.writeScan(m_d->scansWritten, distances, intensities)) {
        case XlsScanBook::ScanResult::Written: break;
        case XlsScanBook::ScanResult::WorkbookFull:
            m_d->fail(Failure::WorkbookFull, tr(kWorkbookFull).arg(XlsScanBook::kMaxScans));
            result = -1;
            break;
        case XlsScanBook::ScanResult::TooManySteps:
            m_d->fail(Failure::TooManySteps, tr(kTooManySteps).arg(XlsSheet::kMaxRows - 1));
            result = -1;
            break;
        }
    }
    // Counts every call that got past the closed check, whether it wrote, failed or found no file
    // open.
    ++m_d->scansWritten;
    return result;
}

bool RztLogHandler::fileExists() const
{
    return QFileInfo::exists(m_d->fileName);
}

bool RztLogHandler::close()
{
    if (m_d->closed)
        return false;
    bool closedSomething = false;
    QString failure;
    Failure kind = Failure::None;
    // For .xls outputFile is not open, so only the workbook branch below acts.
    if (m_d->outputFile.isOpen()) {
        // A failed close still counts as closing something, so the handler ends Closed with
        // WriteFailed.
        if (!m_d->outputFile.close()) {
            failure = tr(kWriteFailed).arg(m_d->fileName, m_d->outputFile.errorString());
            kind = Failure::WriteFailed;
        }
        closedSomething = true;
    }
    if (m_d->isXls() && m_d->workbookPending) {
        QString error;
        if (!m_d->workbook.save(m_d->fileName, &error)) {
            failure = tr(kSaveFailed).arg(m_d->fileName, error);
            kind = Failure::SaveFailed;
        }
        m_d->workbookPending = false;
        closedSomething = true;
    }
    // Nothing was open: closed stays false, so state() remains NotCreated.
    if (!closedSomething) {
        m_d->fail(Failure::AlreadyClosed, tr(kAlreadyClosed));
        return false;
    }
    m_d->closed = true;
    // On success kind is None and failure empty, which empties lastError.
    m_d->fail(kind, failure);
    return failure.isEmpty();
}

QString RztLogHandler::createError() const
{
    return m_d->createError;
}

QString RztLogHandler::lastError() const
{
    return m_d->lastError;
}

RztLogHandler::Failure RztLogHandler::lastFailure() const
{
    return m_d->lastFailure;
}

QString RztLogHandler::fileName() const
{
    return m_d->fileName;
}

RztLogHandler::State RztLogHandler::state() const
{
    if (m_d->closed)
        return State::Closed;
    // Not closed and nothing open or pending means no create has yet produced a file.
    return m_d->outputFile.isOpen() || m_d->workbookPending ? State::Open : State::NotCreated;
}

int RztLogHandler::captureMode() const
{
    return m_d->captureMode;
}

int RztLogHandler::scansWritten() const
{
    return m_d->scansWritten;
}

bool RztLogHandler::isClosed() const
{
    return m_d->closed;
}
