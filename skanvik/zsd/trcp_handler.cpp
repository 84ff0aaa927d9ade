#include "zsd/trcp_handler.h"

#include "zsd/connection.h"
#include "zsd/line_io.h"
#include "zsd/log_category.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace zsd {

namespace {
constexpr int RangeChecksumSkipByteMsec = 25;
constexpr int StatusTrcp1 = -14;
constexpr int StatusNotSupported = 14;  // 0E
constexpr int StatusNotSupported2 = 15; // 0F
constexpr int StatusAlreadyQuiet = 16;  // 10 / 0G
constexpr int RangeStatusQuit = 10;
// QT exchanges a connect makes in all while the echo is scan data of a stream still running.
// A scanner stops within a scan of reading QT, and every mismatch drops two replies, so the
// second attempt normally finds a quiet line; the rest cover a scanner slow to read its input.
constexpr int ConnectQuitAttempts = 4;

// Field texts of PP/VV/II lines start at the sixth character ("NAME:value;c").
constexpr int FieldOffset = 5;

// The field without its ";" and check character; lines shorter than shortLength keep their
// whole field. A line too short to reach the field gives an empty text.
QString fieldWithoutTail(const QByteArray& line, int shortLength = FieldOffset + 2)
{
    if (line.size() <= FieldOffset)
        return {};
    if (line.size() < shortLength)
        return QString::fromLatin1(line.mid(FieldOffset));
    return QString::fromLatin1(line.mid(FieldOffset, line.size() - FieldOffset - 2));
}

// Far above any distance, step or speed a scanner reports; a longer run of digits stops
// there, so that neither the reading nor sums such as lastStep + 1 overflow.
constexpr int MaxFieldNumber = 999999999;

int fieldNumber(const QByteArray& line)
{
    int value = 0;
    for (int i = FieldOffset; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value > (MaxFieldNumber - 9) / 10 ? MaxFieldNumber : value * 10 + (line[i] - '0');
    return value;
}
} // namespace

struct Exchange {
    int status = -1;
    bool echoRead = false;
    bool statusRead = false;
    bool echoMismatch = false; // the stream was resynchronised (clear, two replies dropped)
    QByteArray echo;
    QByteArray statusLine;
    std::vector<QByteArray> lines;
};

class TrcpHandler::Private {
public:
    QString error = QStringLiteral("no error.");
    Connection* connection = nullptr;
    LaserState laser = LaserState::Unknown;
    bool mdContinuous = false;
    bool ndContinuous = false;
    bool stopped = false;
    char buffer[LineBufferSize];
    trcp::StepPool stepPool; // lists of the caller's previous scan, reused for the next

    int readLine() { return readline(*connection, buffer, LineBufferSize, LineTimeoutMsec); }

    void quitSent()
    {
        mdContinuous = false;
        ndContinuous = false;
        stopped = false;
    }

    bool exchange(const QByteArray& command, std::initializer_list<int> accepted, Exchange& out)
    {
        if (!connection) {
            error = QStringLiteral("No connection defined.");
            return false;
        }
        if (!connection->isConnected()) {
            error = QStringLiteral("Sensor not connected.");
            return false;
        }
        const int sent = connection->send(command.constData(), command.size());
        if (command == "QT\n")
            quitSent();
        if (sent < command.size()) {
            error = QStringLiteral("Sending command failed.");
            return false;
        }
        int n = readLine();
        if (n < 0) {
            error = QStringLiteral("Sesponse timeout.");
            return false;
        }
        out.echo = QByteArray(buffer, n);
        out.echoRead = true;
        const QByteArray expected = command.endsWith('\n') ? command.chopped(1) : command;
        if (out.echo != expected) {
            error = QStringLiteral("mismatch response: ") + QString::fromLatin1(out.echo);
            out.echoMismatch = true;
            // The stream is out of step: drop what is queued and the next two replies.
            connection->clear();
            skipLines(*connection, LineTimeoutMsec, LineTimeoutMsec);
            skipLines(*connection, LineTimeoutMsec, LineTimeoutMsec);
            return false;
        }
        n = readLine();
        if (n < 0) {
            error = QStringLiteral("Response timeout.");
            return false;
        }
        out.statusLine = QByteArray(buffer, n);
        out.statusRead = true;
        if (n == 3) {
            if (!trcp::checksumValid(buffer, n)) {
                error = QStringLiteral("Checksum failed.");
                return false;
            }
            out.status = trcp::commandStatus(buffer, n);
        } else {
            out.status = trcp::commandStatus(buffer, n);
            if (n == 1)
                error = QStringLiteral("TRCP 1 response");
        }
        while ((n = readLine()) > 0)
            out.lines.emplace_back(buffer, n);
        return std::find(accepted.begin(), accepted.end(), out.status) != accepted.end();
    }

    bool exchange(const QByteArray& command, std::initializer_list<int> accepted)
    {
        Exchange ignored;
        return exchange(command, accepted, ignored);
    }
};

TrcpHandler::TrcpHandler() : d(std::make_unique<Private>()) {}

TrcpHandler::~TrcpHandler() = default;

void TrcpHandler::setConnection(Connection* connection)
{
    d->connection = connection;
}

Connection* TrcpHandler::connection() const
{
    return d->connection;
}

QString TrcpHandler::what() const
{
    return d->error;
}

bool TrcpHandler::connect(const QString& device, long baudrate)
{
    if (!d->connection) {
        d->error = QStringLiteral("No connection defined.");
        return false;
    }
    Connection& connection = *d->connection;
    if (!connection.connect(device, baudrate)) {
        d->error = connection.what();
        return false;
    }
    if (!connection.isNetworkDevice() && !connection.setBaudrate(baudrate)) {
        d->error = connection.what();
        return false;
    }
    connection.clear();

    // A scanner left streaming (its recorder was killed mid-scan) still sends scan bytes after
    // the clear; they come before the QT echo. The mismatch has resynchronised the line, so QT
    // is asked again rather than giving up on a scanner that is only busy.
    Exchange quit;
    for (int attempt = 0; attempt < ConnectQuitAttempts; ++attempt) {
        quit = Exchange{};
        if (d->exchange("QT\n", {0, StatusAlreadyQuiet}, quit)) {
            d->laser = LaserState::Off;
            return true;
        }
        if (!quit.echoMismatch)
            break;
    }
    if (quit.status == StatusTrcp1) {
        if (d->exchange("TRCP2.0\n", {0})) {
            d->laser = LaserState::Off;
            return true;
        }
        d->error = QStringLiteral(
            "TRCP1.1 protocol is not supported. Please update RZT firmware, or reconnect after "
            "a few seconds because sensor is booting.");
        return false;
    }
    if (quit.status == StatusNotSupported && d->exchange("TM2\n", {0})) {
        d->laser = LaserState::Off;
        return true;
    }
    connection.disconnect();
    d->error = QStringLiteral("Could not connect to sensor with supported speeds.");
    return false;
}

bool TrcpHandler::setLaser(bool on, bool force)
{
    if (on) {
        if (d->laser == LaserState::On && !force)
            return true;
        Exchange bm;
        if (d->exchange("BM\n", {0, 2}, bm)) {
            d->laser = LaserState::On;
            return true;
        }
        if (bm.status == 1)
            d->laser = LaserState::Off;
        d->error = QStringLiteral("BM fail.");
        return false;
    }
    if (d->laser == LaserState::Off && !force)
        return true;
    if (d->stopped)
        return false;
    if (d->exchange("QT\n", {0}) || d->exchange("QT\n", {0})) {
        d->laser = LaserState::Off;
        d->stopped = true;
        return true;
    }
    return false;
}

bool TrcpHandler::setTimeAdjust(bool on)
{
    if (d->exchange(on ? "TM0\n" : "TM2\n", {0})) {
        d->laser = LaserState::Off;
        return true;
    }
    d->error = on ? QStringLiteral("TM0 fail.") : QStringLiteral("TM2 fail.");
    return false;
}

bool TrcpHandler::readSensorTime(int& time)
{
    Exchange reply;
    if (!d->exchange("TM1\n", {0}, reply)) {
        d->error = QStringLiteral("TM1 fail.");
        return false;
    }
    if (reply.lines.size() != 1 || reply.lines[0].size() != 5) {
        d->error = QStringLiteral("response mismatch.");
        return false;
    }
    time = trcp::decode(reply.lines[0].constData(), 4);
    return true;
}

bool TrcpHandler::loadParameter(SensorParameter& parameter)
{
    Exchange reply;
    if (!d->exchange("PP\n", {0}, reply)) {
        d->error = QStringLiteral("Getting sensor information failed.");
        return false;
    }
    if (reply.lines.size() != 8) {
        d->error = QStringLiteral("Invalid PP response.");
        return false;
    }
    const QByteArray& model = reply.lines[0];
    parameter.model = fieldWithoutTail(model, FieldOffset + 3);
    int* const numbers[] = {&parameter.minDistance, &parameter.maxDistance, &parameter.totalSteps,
                            &parameter.firstStep,   &parameter.lastStep,    &parameter.frontStep,
                            &parameter.motorSpeed};
    for (int i = 0; i < 7; ++i)
        *numbers[i] = fieldNumber(reply.lines[static_cast<size_t>(i) + 1]);
    return true;
}

bool TrcpHandler::loadVersionInfo(VersionInfo& info)
{
    Exchange reply;
    if (!d->exchange("VV\n", {0}, reply)) {
        d->error = QStringLiteral("VV fail.");
        return false;
    }
    if (reply.lines.size() != 5) {
        d->error = QStringLiteral("Invalid VV response.");
        return false;
    }
    QString* const fields[] = {&info.vendor, &info.product, &info.firmware, &info.protocol,
                               &info.serialNumber};
    for (size_t i = 0; i < 5; ++i)
        *fields[i] = fieldWithoutTail(reply.lines[i]);
    return true;
}

bool TrcpHandler::loadInternalInfo(InternalInfo& info)
{
    Exchange reply;
    if (!d->exchange("II\n", {0}, reply)) {
        d->error = QStringLiteral("II fail.");
        return false;
    }
    if (reply.lines.size() == 7) {
        for (size_t i = 0; i < 7; ++i)
            info.fields[i] = fieldWithoutTail(reply.lines[i]);
        return true;
    }
    if (reply.lines.size() == 2) {
        info.fields[0] = fieldWithoutTail(reply.lines[0]);
        info.fields[6] = fieldWithoutTail(reply.lines[1]);
    }
    d->error = QStringLiteral("Invalid II Command response.");
    return false;
}

bool TrcpHandler::sendCommand(const QByteArray& command, QStringList* lines, bool recordEcho)
{
    const QByteArray text = command.endsWith('\n') ? command : command + '\n';
    Exchange reply;
    const bool ok = d->exchange(text, {0, StatusTrcp1}, reply);
    if (lines) {
        if (recordEcho && reply.echoRead)
            lines->append(QString::fromLatin1(reply.echo));
        if (recordEcho && reply.statusRead)
            lines->append(QString::fromLatin1(reply.statusLine));
        for (const QByteArray& line : reply.lines)
            lines->append(QString::fromLatin1(line));
    }
    return ok;
}

QStringList TrcpHandler::probeCommands()
{
    QStringList supported;
    static const char* const prefixes[] = {"", "%", "$", "#"};
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (char second = 'A'; second <= 'Z'; ++second) {
            for (const char* prefix : prefixes) {
                const QByteArray command = QByteArray(prefix) + first + second;
                Exchange reply;
                d->exchange(command + '\n', {0}, reply);
                if (reply.status == StatusNotSupported || reply.status == StatusNotSupported2)
                    supported.append(QString::fromLatin1(command));
            }
        }
    }
    return supported;
}

QStringList TrcpHandler::probeModes()
{
    QStringList supported;
    for (const char* mode : {"GD", "MD", "GE", "ME", "HD", "ND", "HE", "NE"}) {
        Exchange reply;
        d->exchange(QByteArray(mode) + '\n', {0}, reply);
        if (reply.status != StatusNotSupported && reply.status != StatusNotSupported2)
            supported.append(QString::fromLatin1(mode));
    }
    return supported;
}

int TrcpHandler::sendRangeCommand(const char* text, int length)
{
    if (length >= 2 && text[0] == 'M' && (text[1] == 'D' || text[1] == 'S' || text[1] == 'E')) {
        d->laser = LaserState::On;
        d->mdContinuous = true;
        d->stopped = false;
    } else if (length >= 2 && text[0] == 'N' && (text[1] == 'D' || text[1] == 'S' || text[1] == 'E')) {
        d->laser = LaserState::On;
        d->ndContinuous = true;
        d->stopped = false;
    }
    if (!d->connection)
        return 0;
    return d->connection->send(text, length);
}

bool TrcpHandler::isContinuous() const
{
    return d->mdContinuous || d->ndContinuous;
}

int TrcpHandler::receiveRangeData(SensorDataArray& distances, SensorDataArray& intensities, ReplyInfo& info,
                                  int& timestamp)
{
    d->stepPool.reclaim(distances, intensities);
    d->error = QStringLiteral("no response.");
    if (!d->connection)
        return NoReply;
    Connection& connection = *d->connection;

    int n = d->readLine();
    if (n < 1) {
        info.status = -1;
        return NoReply;
    }
    const trcp::EchoResult echo = trcp::classifyEcho(d->buffer, n, info);
    int kind = NoReply;
    switch (echo.cls) {
    case trcp::EchoResult::NotRange:
    case trcp::EchoResult::Invalid:
        d->error = echo.cls == trcp::EchoResult::NotRange ? QStringLiteral("Not range command")
                                                          : QStringLiteral("Echo back error.");
        info.status = -1;
        // Drop the rest of this reply; read line by line it would put every later reply
        // out of step and a stream would never recover.
        skipLines(connection, LineTimeoutMsec, LineTimeoutMsec);
        return NoReply;
    case trcp::EchoResult::Quit:
        d->laser = LaserState::Off;
        d->mdContinuous = false;
        d->ndContinuous = false;
        break;
    case trcp::EchoResult::Range:
        kind = echo.kind;
        if (echo.family != trcp::Family::None) {
            d->laser = LaserState::On;
            bool& flag = echo.family == trcp::Family::MD ? d->mdContinuous : d->ndContinuous;
            if (echo.flag == trcp::EchoResult::Set)
                flag = true;
            else if (echo.flag == trcp::EchoResult::Clear)
                flag = false;
        }
        break;
    }

    if (echo.cls == trcp::EchoResult::Range && info.grouping > 0) {
        // Room for the steps the echo announces; the bound keeps a damaged echo from
        // reserving more than a revolution of any scanner could report.
        constexpr int MaxReservedSteps = 10000;
        const int announced = (info.endStep - info.beginStep + info.grouping - 1) / info.grouping;
        const auto steps = static_cast<std::size_t>(std::clamp(announced, 0, MaxReservedSteps));
        distances.steps.reserve(steps);
        if (trcp::isIntensityKind(kind))
            intensities.steps.reserve(steps);
    }
    // Made at the first data line: a status of 0 turns a continuous kind into its
    // acknowledgement, which carries no intensities, and the data follows that kind.
    std::optional<trcp::DataLineDecoder> decoder;
    for (int number = 1; (n = d->readLine()) > 0; ++number) {
        if (!trcp::checksumValid(d->buffer, n)) {
            d->error = QStringLiteral("Checksum error");
            skipLines(connection, LineTimeoutMsec, RangeChecksumSkipByteMsec);
            decoder.reset(); // gives back its spare lists first
            d->stepPool.reclaim(distances, intensities);
            break;
        }
        if (number == 1) {
            info.status = trcp::rangeStatus(d->buffer, n);
            if (info.status == RangeStatusQuit) {
                d->laser = LaserState::Off;
                d->mdContinuous = false;
                d->ndContinuous = false;
            }
            if (info.status == 0) {
                if (kind == MD_Reply || kind == MS_Reply || kind == ME_Reply)
                    kind = MD_Acknowledge;
                else if (kind == ND_Reply || kind == NS_Reply || kind == NE_Reply)
                    kind = ND_Acknowledge;
            }
            if (n >= 2 && d->buffer[0] == '0' && d->buffer[1] == 'B') {
                // The scanner is not ready: whatever else it sent belongs to no scan.
                skipLines(connection, LineTimeoutMsec, LineTimeoutMsec);
                break;
            }
        } else if (number == 2) {
            timestamp = trcp::decode(d->buffer, std::min(n, 4));
        } else {
            if (!decoder)
                decoder.emplace(kind, info.charCount, distances, intensities, &d->stepPool);
            decoder->feed(d->buffer, n - 1);
        }
    }
    return kind;
}

LaserState TrcpHandler::laserState() const
{
    return d->laser;
}

bool TrcpHandler::mdContinuous() const
{
    return d->mdContinuous;
}

bool TrcpHandler::ndContinuous() const
{
    return d->ndContinuous;
}

bool TrcpHandler::stopped() const
{
    return d->stopped;
}

} // namespace zsd
