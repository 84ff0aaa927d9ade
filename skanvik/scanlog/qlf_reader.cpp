#include "scanlog/qlf_reader.h"

#include "scanlog/qlf_format.h"

#include <QIODevice>
#include <QRegularExpression>

namespace {
QString quoted(const QByteArray& text)
{
    constexpr int maxShown = 40;
    QString shown = QString::fromUtf8(text.left(maxShown));
    if (text.size() > maxShown)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool isLogtime(const QByteArray& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}
} // namespace

zsd::Converter QlfHeader::converter() const
{
    return zsd::Converter(parameter.frontStep, parameter.totalSteps, startStep, endStep, 1);
}

QlfReader::QlfReader(QIODevice* device) : device_(device) {}

bool QlfReader::fail(const QString& what)
{
    error_ = QStringLiteral("line %1: %2").arg(line_).arg(what);
    return false;
}

bool QlfReader::failAtEnd(const QString& what)
{
    endedInsideBlock_ = true;
    return fail(what);
}

QlfReader::Line QlfReader::nextLine(QByteArray* text, int limit)
{
    ++line_;
    lineOpen_ = false;
    if (!device_ || !device_->isReadable() || device_->atEnd())
        return Line::End;
    // Read in pieces: a line costs what it holds, never much more than its limit.
    text->clear();
    char piece[8192];
    for (;;) {
        const qint64 n = device_->readLine(piece, sizeof piece);
        if (n <= 0 && device_->atEnd())
            break;
        if (n <= 0) {
            fail(QStringLiteral("read failed: %1").arg(device_->errorString()));
            return Line::Failed;
        }
        text->append(piece, static_cast<int>(n));
        const bool ended = text->endsWith('\n');
        if (text->size() - (ended ? 1 : 0) > limit) {
            lineOpen_ = !ended;
            text->clear();
            return Line::TooLong;
        }
        if (ended)
            break;
    }
    if (!text->endsWith('\n')) {
        failAtEnd(QStringLiteral("line not ended by a line feed (file cut short?)"));
        return Line::Failed;
    }
    text->chop(1);
    if (text->endsWith('\r')) {
        fail(QStringLiteral("carriage return before the line feed (lines end with a line feed only)"));
        return Line::Failed;
    }
    return Line::Ok;
}

bool QlfReader::skipRestOfLine()
{
    char piece[8192];
    while (lineOpen_) {
        const qint64 n = device_->readLine(piece, sizeof piece);
        if (n <= 0 && device_->atEnd())
            return failAtEnd(QStringLiteral("line not ended by a line feed (file cut short?)"));
        if (n <= 0)
            return fail(QStringLiteral("read failed: %1").arg(device_->errorString()));
        lineOpen_ = piece[n - 1] != '\n';
    }
    return true;
}

QlfReader::Line QlfReader::tooLong(Line line)
{
    if (line == Line::TooLong)
        fail(QStringLiteral("line longer than %1 bytes").arg(maxLineLength));
    return line == Line::TooLong ? Line::Failed : line;
}

bool QlfReader::expectTag(const char* tag)
{
    QByteArray text;
    switch (tooLong(nextLine(&text))) {
    case Line::TooLong:
    case Line::Failed: return false;
    case Line::End:
        return failAtEnd(QStringLiteral("expected \"%1\", found end of file").arg(QLatin1String(tag)));
    case Line::Ok: break;
    }
    if (text != tag)
        return fail(QStringLiteral("expected \"%1\", found %2").arg(QLatin1String(tag), quoted(text)));
    return true;
}

bool QlfReader::readValue(const char* tag, QByteArray* value)
{
    if (!expectTag(tag))
        return false;
    switch (tooLong(nextLine(value))) {
    case Line::TooLong:
    case Line::Failed: return false;
    case Line::End:
        return failAtEnd(
            QStringLiteral("expected the value of %1, found end of file").arg(QLatin1String(tag)));
    case Line::Ok: break;
    }
    return true;
}

bool QlfReader::readInt(const char* tag, int* value)
{
    QByteArray text;
    if (!readValue(tag, &text))
        return false;
    std::int64_t wide = 0;
    if (!qlf::parseInteger(text.constBegin(), text.constEnd(), &wide) || wide < INT32_MIN || wide > INT32_MAX)
        return fail(QStringLiteral("expected an integer value of %1, found %2")
                        .arg(QLatin1String(tag), quoted(text)));
    *value = static_cast<int>(wide);
    return true;
}

bool QlfReader::readHeader()
{
    QByteArray text;
    QlfHeader h;
    if (!readValue(qlf::appNameTag, &text))
        return false;
    h.appName = QString::fromUtf8(text);
    if (!readValue(qlf::appVersionTag, &text))
        return false;
    h.appVersion = QString::fromUtf8(text);
    if (!readValue(qlf::modelTag, &text))
        return false;
    h.parameter.model = QString::fromUtf8(text);
    if (!readInt(qlf::frontStepTag, &h.parameter.frontStep) ||
        !readInt(qlf::minDistanceTag, &h.parameter.minDistance) ||
        !readInt(qlf::maxDistanceTag, &h.parameter.maxDistance) ||
        !readInt(qlf::motorSpeedTag, &h.parameter.motorSpeed) ||
        !readInt(qlf::totalStepsTag, &h.parameter.totalSteps))
        return false;
    if (!readValue(qlf::captureModeTag, &text))
        return false;
    h.captureMode = qlf::captureModeFromName(text);
    if (h.captureMode == 0)
        return fail(QStringLiteral("expected a capture mode name (GD_Capture_mode .. "
                                   "NE_Capture_mode), found %1")
                        .arg(quoted(text)));
    if (!readInt(qlf::scanMsecTag, &h.scanMsec) || !readInt(qlf::startStepTag, &h.startStep) ||
        !readInt(qlf::endStepTag, &h.endStep))
        return false;
    // The range bounds every data line, so it must be one the scanner can have.
    const qint64 steps = static_cast<qint64>(h.endStep) - h.startStep + 1;
    if (steps < 1 || steps > qlf::maxSteps)
        return fail(QStringLiteral("expected a capture range of 1 to %1 steps, found [startStep] %2 "
                                   "and [endStep] %3")
                        .arg(qlf::maxSteps)
                        .arg(h.startStep)
                        .arg(h.endStep));
    if (!readValue(qlf::serialNumberTag, &text))
        return false;
    h.serialNumber = QString::fromUtf8(text);
    h.parameter.firstStep = h.startStep;
    h.parameter.lastStep = h.endStep;
    header_ = h;
    dataFields_ = static_cast<int>(steps);
    dataLimit_ = qlf::maxDataLineLength(h.captureMode, dataFields_);
    return true;
}

void QlfReader::skipScan()
{
    ++skipped_;
    if (static_cast<int>(skippedLines_.size()) < maxSkipsListed)
        skippedLines_.push_back(line_);
}

bool QlfReader::readScan(QlfScan* scan)
{
    for (;;) {
        if (hasError())
            return false;
        QByteArray text;
        switch (tooLong(nextLine(&text))) {
        case Line::TooLong:
        case Line::Failed: return false;
        case Line::End: return false;
        case Line::Ok: break;
        }
        if (text != qlf::timestampTag)
            return fail(QStringLiteral("expected \"%1\", found %2")
                            .arg(QLatin1String(qlf::timestampTag), quoted(text)));
        switch (tooLong(nextLine(&text))) {
        case Line::TooLong:
        case Line::Failed: return false;
        case Line::End:
            return failAtEnd(QStringLiteral("expected the value of %1, found end of file")
                                 .arg(QLatin1String(qlf::timestampTag)));
        case Line::Ok: break;
        }
        std::int64_t timestamp = 0;
        // The writer takes 32-bit time stamps.
        if (!qlf::parseInteger(text.constBegin(), text.constEnd(), &timestamp) || timestamp < INT32_MIN ||
            timestamp > INT32_MAX)
            return fail(QStringLiteral("expected an integer value of %1, found %2")
                            .arg(QLatin1String(qlf::timestampTag), quoted(text)));
        QByteArray logtime;
        if (!readValue(qlf::logtimeTag, &logtime))
            return false;
        if (!isLogtime(logtime))
            return fail(QStringLiteral("expected a time \"%1\", found %2")
                            .arg(QLatin1String(qlf::logtimeFormat), quoted(logtime)));
        if (!expectTag(qlf::scanTag))
            return false;
        switch (nextLine(&text, dataLimit_)) {
        case Line::Failed: return false;
        case Line::End:
            return failAtEnd(QStringLiteral("expected the value of %1, found end of file")
                                 .arg(QLatin1String(qlf::scanTag)));
        case Line::TooLong:
            // The framing holds: the next block starts after this line.
            if (!skipRestOfLine())
                return false;
            skipScan();
            continue;
        case Line::Ok: break;
        }
        QString what;
        scan->distances = zsd::SensorDataArray();
        scan->intensities = zsd::SensorDataArray();
        switch (qlf::parseDataLine(text, header_.captureMode, dataFields_, &scan->distances.steps,
                                   &scan->intensities.steps, &what)) {
        case qlf::DataLine::Damaged: return fail(what);
        case qlf::DataLine::TooLong: skipScan(); continue;
        case qlf::DataLine::Ok: break;
        }
        scan->timestamp = timestamp;
        scan->logtime = logtime;
        scan->distances.converter = header_.converter();
        scan->distances.timestamp = timestamp;
        scan->intensities.converter = header_.converter();
        scan->intensities.timestamp = timestamp;
        return true;
    }
}
