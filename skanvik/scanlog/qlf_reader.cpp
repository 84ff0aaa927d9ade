/*
 * Reads a .qlf scan log line by line from a QIODevice. readHeader must come first and checks each
 * header tag in a fixed order; then each readScan call returns one scan block ([timestamp],
 * [logtime], [scan]). nextLine reads in bounded pieces and gives up on an overlong line without
 * storing it, setting m_lineOpen for the unread rest that skipRestOfLine consumes. Damage in a
 * file that goes on is recorded and passed over by resync, which looks for the next [timestamp]
 * line and sets m_tagPending so readBlock does not read that tag again. An end of file inside a
 * block, or a failing device, ends the reading instead.
 */
#include "scanlog/qlf_reader.h"

#include "scanlog/qlf_format.h"

#include <QIODevice>
#include <QRegularExpression>

namespace {
QString quoted(const QByteArray& text)
{
    constexpr int kMaxShown = 40;
    QString shown;
    // Control characters (a NUL would end the message where it is printed) are shown as codes.
    for (const char c : text.left(kMaxShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            shown += QLatin1Char(c);
    }
    // Each byte went in as one Latin-1 character; the trip through toLatin1 and fromUtf8 turns
    // multi-byte UTF-8 back into its characters.
    shown = QString::fromUtf8(shown.toLatin1());
    if (text.size() > kMaxShown)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool isLogtime(const QByteArray& text)
{
    // Checks the shape only: digits and separators in the positions of kLogtimeFormat.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}
} // namespace

zsd::Converter QlfHeader::converter() const
{
    return zsd::Converter(parameter.frontStep, parameter.totalSteps, startStep, endStep, 1);
}

QlfReader::QlfReader(QIODevice* device) : m_device(device) {}

bool QlfReader::fail(const QString& what)
{
    // Returns false so callers can return fail(...) directly. The line prefix is what readScan
    // strips when it records damage.
    m_error = QStringLiteral("line %1: %2").arg(m_line).arg(what);
    return false;
}

bool QlfReader::failAtEnd(const QString& what)
{
    // Marks that the file ended inside a block. readScan then ends the reading instead of
    // resyncing, and convertScans treats the input as ended mid-recording.
    m_endedInsideBlock = true;
    return fail(what);
}

QlfReader::Line QlfReader::nextLine(QByteArray* text, int limit)
{
    // m_line grows on every call, including one that finds the end. m_lineOpen is cleared here and
    // set again only by an overlong line.
    ++m_line;
    m_lineOpen = false;
    if (!m_device || !m_device->isReadable() || m_device->atEnd())
        return Line::End;
    // Read in pieces: a line costs what it holds, never much more than its limit.
    text->clear();
    // readLine stops at a line feed or after sizeof piece minus one bytes, so a long line arrives
    // over several pieces and is dropped as soon as it passes the limit.
    char piece[8192];
    for (;;) {
        const qint64 n = m_device->readLine(piece, sizeof piece);
        if (n <= 0 && m_device->atEnd())
            break;
        if (n <= 0) {
            m_readFailed = true;
            fail(QStringLiteral("read failed: %1").arg(m_device->errorString()));
            return Line::Failed;
        }
        text->append(piece, static_cast<int>(n));
        const bool ended = text->endsWith('\n');
        // The line feed does not count toward the limit. If it has not been read yet, m_lineOpen
        // records that the rest of the line is still in the device.
        if (text->size() - (ended ? 1 : 0) > limit) {
            m_lineOpen = !ended;
            text->clear();
            return Line::TooLong;
        }
        if (ended)
            break;
    }
    // Reaching the end without a line feed means the last line was cut, so failAtEnd marks the
    // reading as ended inside a block.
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

// Consumes the rest of an overlong line without keeping it. An end before its line feed counts as
// a cut, and a failed read sets m_readFailed. m_line stays put, since those bytes belong to the
// line already counted.
bool QlfReader::skipRestOfLine()
{
    char piece[8192];
    while (m_lineOpen) {
        const qint64 n = m_device->readLine(piece, sizeof piece);
        if (n <= 0 && m_device->atEnd())
            return failAtEnd(QStringLiteral("line not ended by a line feed (file cut short?)"));
        if (n <= 0) {
            m_readFailed = true;
            return fail(QStringLiteral("read failed: %1").arg(m_device->errorString()));
        }
        m_lineOpen = piece[n - 1] != '\n';
    }
    return true;
}

// Turns TooLong into Failed with a message for the tag and header lines. Only the data line in
// readBlock bypasses this, keeping TooLong so its scan can be skipped.
QlfReader::Line QlfReader::tooLong(Line line)
{
    if (line == Line::TooLong)
        fail(QStringLiteral("line longer than %1 bytes").arg(kMaxLineLength));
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
    // The value line may hold any text, including nothing.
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
    // Values beyond int, such as "3000000000", are refused instead of wrapped.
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
    if (!readValue(qlf::kAppNameTag, &text))
        return false;
    h.appName = QString::fromUtf8(text);
    if (!readValue(qlf::kAppVersionTag, &text))
        return false;
    h.appVersion = QString::fromUtf8(text);
    if (!readValue(qlf::kModelTag, &text))
        return false;
    h.parameter.model = QString::fromUtf8(text);
    if (!readInt(qlf::kFrontStepTag, &h.parameter.frontStep) ||
        !readInt(qlf::kMinDistanceTag, &h.parameter.minDistance) ||
        !readInt(qlf::kMaxDistanceTag, &h.parameter.maxDistance) ||
        !readInt(qlf::kMotorSpeedTag, &h.parameter.motorSpeed) ||
        !readInt(qlf::kTotalStepsTag, &h.parameter.totalSteps))
        return false;
    if (!readValue(qlf::kCaptureModeTag, &text))
        return false;
    h.captureMode = qlf::captureModeFromName(text);
    if (h.captureMode == 0)
        return fail(QStringLiteral("expected a capture mode name (GD_Capture_mode .. "
                                   "NE_Capture_mode), found %1")
                        .arg(quoted(text)));
    if (!readInt(qlf::kScanMsecTag, &h.scanMsec) || !readInt(qlf::kStartStepTag, &h.startStep) ||
        !readInt(qlf::kEndStepTag, &h.endStep))
        return false;
    // The range bounds every data line, so it must be one the scanner can have.
    const qint64 steps = static_cast<qint64>(h.endStep) - h.startStep + 1;
    if (steps < 1 || steps > qlf::kMaxSteps)
        return fail(QStringLiteral("expected a capture range of 1 to %1 steps, found [startStep] %2 "
                                   "and [endStep] %3")
                        .arg(qlf::kMaxSteps)
                        .arg(h.startStep)
                        .arg(h.endStep));
    if (!readValue(qlf::kSerialNumberTag, &text))
        return false;
    h.serialNumber = QString::fromUtf8(text);
    h.parameter.firstStep = h.startStep;
    h.parameter.lastStep = h.endStep;
    // m_header is set only after every tag is read, so a failed header leaves it untouched.
    m_header = h;
    m_dataFields = static_cast<int>(steps);
    // Mode 1 with 3 steps gives 3 fields and a 36-byte limit for each data line.
    m_dataLimit = qlf::maxDataLineLength(h.captureMode, m_dataFields);
    return true;
}

void QlfReader::skipScan()
{
    // Every skip is counted, but only the first kMaxSkipsListed lines are kept. m_line is then the
    // data line of the skipped scan.
    ++m_skipped;
    if (static_cast<int>(m_skippedLines.size()) < kMaxSkipsListed)
        m_skippedLines.push_back(m_line);
}

// Loops so that skipped scans and passed-over damage stay hidden: the caller sees whole scans or
// the end. Once an error stays set, later calls return false at once.
bool QlfReader::readScan(QlfScan* scan)
{
    for (;;) {
        if (hasError())
            return false;
        switch (readBlock(scan)) {
        case Block::Scan: return true;
        case Block::Skipped: continue;
        case Block::Stopped: break;
        }
        // The end, a failing device or a file cut off inside a block end the reading; damage
        // inside a file that goes on is passed over to the next scan.
        if (!hasError() || m_readFailed || m_endedInsideBlock)
            return false;
        Damage damage{m_line, 0, m_error.section(QStringLiteral(": "), 1)};
        m_error.clear();
        // An overlong line was left open: the search starts after it.
        const bool resumed = (!m_lineOpen || skipRestOfLine()) && resync();
        if (resumed)
            damage.resumedAt = m_line;
        ++m_damagedStretches;
        if (static_cast<int>(m_damages.size()) < kMaxSkipsListed)
            m_damages.push_back(damage);
        if (!resumed) {
            // A read failure met while looking stays the error; the plain end does not.
            if (!m_readFailed)
                m_error.clear();
            return false;
        }
    }
}

// Reads until a line is exactly [timestamp], skipping overlong lines whole because they cannot be
// that tag. A line cut by the file's end ends the search as a plain end.
bool QlfReader::resync()
{
    QByteArray text;
    for (;;) {
        switch (nextLine(&text)) {
        case Line::TooLong:
            if (!skipRestOfLine()) {
                m_error.clear();
                return false;
            }
            continue;
        case Line::Failed:
            // A line cut off by the end of the file is no scan either.
            if (!m_readFailed)
                m_error.clear();
            return false;
        case Line::End: return false;
        case Line::Ok: break;
        }
        if (text == qlf::kTimestampTag) {
            // Hands the tag to the next readBlock call, which then reads the timestamp value
            // directly.
            m_tagPending = true;
            return true;
        }
    }
}

QlfReader::Block QlfReader::readBlock(QlfScan* scan)
{
    const Block stopped = Block::Stopped;
    // Records the error with fail or failAtEnd as given, so the caller can tell damage from a cut.
    const auto stop = [this](bool (QlfReader::*report)(const QString&), const QString& what) {
        (this->*report)(what);
        return Block::Stopped;
    };
    {
        QByteArray text;
        if (m_tagPending) {
            m_tagPending = false;
        } else {
            // An end before the [timestamp] tag is the normal end. After the tag, any end is a cut
            // inside the block.
            switch (tooLong(nextLine(&text))) {
            case Line::TooLong:
            case Line::Failed: return stopped;
            case Line::End: return stopped;
            case Line::Ok: break;
            }
            if (text != qlf::kTimestampTag) {
                fail(QStringLiteral("expected \"%1\", found %2")
                         .arg(QLatin1String(qlf::kTimestampTag), quoted(text)));
                return stopped;
            }
        }
        switch (tooLong(nextLine(&text))) {
        case Line::TooLong:
        case Line::Failed: return stopped;
        case Line::End:
            return stop(&QlfReader::failAtEnd, QStringLiteral("expected the value of %1, found end of file")
                                                   .arg(QLatin1String(qlf::kTimestampTag)));
        case Line::Ok: break;
        }
        std::int64_t timestamp = 0;
        // The writer takes 32-bit time stamps.
        if (!qlf::parseInteger(text.constBegin(), text.constEnd(), &timestamp) || timestamp < INT32_MIN ||
            timestamp > INT32_MAX)
            return stop(&QlfReader::fail, QStringLiteral("expected an integer value of %1, found %2")
                                              .arg(QLatin1String(qlf::kTimestampTag), quoted(text)));
        QByteArray logtime;
        if (!readValue(qlf::kLogtimeTag, &logtime))
            return stopped;
        if (!isLogtime(logtime))
            return stop(&QlfReader::fail, QStringLiteral("expected a time \"%1\", found %2")
                                              .arg(QLatin1String(qlf::kLogtimeFormat), quoted(logtime)));
        if (!expectTag(qlf::kScanTag))
            return stopped;
        // Only the data line gets the header's length limit and skips tooLong, so an overlong data
        // line skips its scan instead of counting as damage.
        switch (nextLine(&text, m_dataLimit)) {
        case Line::Failed: return stopped;
        case Line::End:
            return stop(&QlfReader::failAtEnd, QStringLiteral("expected the value of %1, found end of file")
                                                   .arg(QLatin1String(qlf::kScanTag)));
        case Line::TooLong:
            // The framing holds: the next block starts after this line.
            if (!skipRestOfLine())
                return stopped;
            skipScan();
            return Block::Skipped;
        case Line::Ok: break;
        }
        QString what;
        scan->distances = zsd::SensorDataArray();
        scan->intensities = zsd::SensorDataArray();
        switch (qlf::parseDataLine(text, m_header.captureMode, m_dataFields, &scan->distances.steps,
                                   &scan->intensities.steps, &what)) {
        case qlf::DataLine::Damaged: return stop(&QlfReader::fail, what);
        // A line within the byte limit can still hold more fields than steps when its numbers are
        // short, such as "1;2;3;4" for a 3-step range, and that scan is skipped too.
        case qlf::DataLine::TooLong: skipScan(); return Block::Skipped;
        case qlf::DataLine::Ok: break;
        }
        scan->timestamp = timestamp;
        scan->logtime = logtime;
        // Both arrays get the same timestamp and a converter built from the header's step range.
        scan->distances.converter = m_header.converter();
        scan->distances.timestamp = timestamp;
        scan->intensities.converter = m_header.converter();
        scan->intensities.timestamp = timestamp;
        return Block::Scan;
    }
}
