/*
 * Runs the scanner's TRCP exchanges over a Connection. Private::exchange does the command path: it
 * sends a command, checks the echo, reads and decodes the status line, and then collects the
 * remaining lines until an empty line or a read failure. The public load and probe methods parse
 * those collected lines. Range data takes a separate path: sendRangeCommand only sends, and
 * receiveRangeData later reads one reply and passes its data lines to a DataLineDecoder that
 * reuses the StepPool's lists. Both paths update the laser state, the two continuous flags and the
 * stopped flag kept in Private.
 */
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
// Passed as skipLines' second timeout after a damaged data line; every other skipLines call passes
// kLineTimeoutMsec there.
constexpr int kRangeChecksumSkipByteMsec = 25;
// What commandStatus returns for a one-character status line.
constexpr int kStatusTrcp1 = -14;
constexpr int kStatusNotSupported = 14;  // 0E
constexpr int kStatusNotSupported2 = 15; // 0F
// "0G", which commandStatus maps to 16.
constexpr int kStatusAlreadyQuiet = 16;  // 10 / 0G
// Compared with rangeStatus, which reads decimal digits, so it matches a status line starting
// "10".
constexpr int kRangeStatusQuit = 10;
// QT exchanges a connect makes in all while the echo is scan data of a stream still running.
// A scanner stops within a scan of reading QT, and every mismatch drops two replies, so the
// second attempt normally finds a quiet line; the rest cover a scanner slow to read its input.
constexpr int kConnectQuitAttempts = 4;

// Field texts of PP/VV/II lines start at the sixth character ("NAME:value;c").
constexpr int kFieldOffset = 5;

// The field without its ";" and check character; lines shorter than shortLength keep their
// whole field. A line too short to reach the field gives an empty text.
QString fieldWithoutTail(const QByteArray& line, int shortLength = kFieldOffset + 2)
{
    // Example: "NAME:" has size 5 and gives an empty text.
    if (line.size() <= kFieldOffset)
        return {};
    // With the default shortLength of 7, the six-character line "NAME:x" keeps "x".
    if (line.size() < shortLength)
        return QString::fromLatin1(line.mid(kFieldOffset));
    // Example: "MODL:ABC;x" has size 10, so mid(5, 3) gives "ABC".
    return QString::fromLatin1(line.mid(kFieldOffset, line.size() - kFieldOffset - 2));
}

// Far above any distance, step or speed a scanner reports; a longer run of digits stops
// there, so that neither the reading nor sums such as lastStep + 1 overflow.
constexpr int kMaxFieldNumber = 999999999;

// Reads the decimal digits from offset 5 and stops at the first non-digit, so "DMIN:20;x" gives 20
// and a field with no leading digit gives 0.
int fieldNumber(const QByteArray& line)
{
    int value = 0;
    for (int i = kFieldOffset; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value > (kMaxFieldNumber - 9) / 10 ? kMaxFieldNumber : value * 10 + (line[i] - '0');
    return value;
}
} // namespace

// Records how far one exchange got. Fields not reached keep their defaults, so status stays -1
// when no status line was read.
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
    // Set by setLaser(false) after a successful QT. Cleared by any QT send and by MD/ND-family
    // range commands. While it is set, a forced setLaser(false) returns false without sending.
    bool stopped = false;
    // readLine overwrites this buffer, so each line is copied out before the next read.
    char buffer[kLineBufferSize];
    trcp::StepPool stepPool; // lists of the caller's previous scan, reused for the next

    int readLine() { return readline(*connection, buffer, kLineBufferSize, kLineTimeoutMsec); }

    // Runs for every QT sent, whatever its outcome, because the scanner may act on the command
    // even when the reply fails.
    void quitSent()
    {
        mdContinuous = false;
        ndContinuous = false;
        stopped = false;
    }

    // Returns true only when the decoded status is in accepted. out is filled as far as the
    // exchange got, even on false. A status outside accepted leaves error as it was, so callers
    // set their own text.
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
        // The flags are cleared before the send result is checked, so even a partial send of QT
        // counts as sent.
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
        // The echo is the command without its line feed: "QT\n" must echo as "QT".
        const QByteArray expected = command.endsWith('\n') ? command.chopped(1) : command;
        if (out.echo != expected) {
            error = QStringLiteral("mismatch response: ") + QString::fromLatin1(out.echo);
            out.echoMismatch = true;
            // The stream is out of step: drop what is queued and the next two replies.
            connection->clear();
            skipLines(*connection, kLineTimeoutMsec, kLineTimeoutMsec);
            skipLines(*connection, kLineTimeoutMsec, kLineTimeoutMsec);
            return false;
        }
        n = readLine();
        if (n < 0) {
            error = QStringLiteral("Response timeout.");
            return false;
        }
        out.statusLine = QByteArray(buffer, n);
        out.statusRead = true;
        // Only a three-character status line (two characters plus check) is checksum-tested. Other
        // lengths go straight to commandStatus, which gives -14 for length 1 and -1 for the rest.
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
        // An empty line ends the reply; a timeout also stops the loop, keeping the lines read so
        // far.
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

TrcpHandler::TrcpHandler() : m_d(std::make_unique<Private>()) {}

TrcpHandler::~TrcpHandler() = default;

void TrcpHandler::setConnection(Connection* connection)
{
    m_d->connection = connection;
}

Connection* TrcpHandler::connection() const
{
    return m_d->connection;
}

QString TrcpHandler::what() const
{
    return m_d->error;
}

// Order: open the device, set the bit rate on serial lines only, clear the input, then ask QT. If
// QT reports TRCP1, it falls back to TRCP2.0; if QT reports status 14, it falls back to TM2. Only
// the final failure path disconnects.
bool TrcpHandler::connect(const QString& device, long baudrate)
{
    if (!m_d->connection) {
        m_d->error = QStringLiteral("No connection defined.");
        return false;
    }
    Connection& connection = *m_d->connection;
    if (!connection.connect(device, baudrate)) {
        m_d->error = connection.what();
        return false;
    }
    if (!connection.isNetworkDevice() && !connection.setBaudrate(baudrate)) {
        m_d->error = connection.what();
        return false;
    }
    // Drops bytes queued before this session so that the first read is QT's echo.
    connection.clear();

    // A scanner left streaming (its recorder was killed mid-scan) still sends scan bytes after
    // the clear; they come before the QT echo. The mismatch has resynchronised the line, so QT
    // is asked again rather than giving up on a scanner that is only busy.
    Exchange quit;
    for (int attempt = 0; attempt < kConnectQuitAttempts; ++attempt) {
        // Reset on each attempt, so the checks after the loop see only the last attempt.
        quit = Exchange{};
        if (m_d->exchange("QT\n", {0, kStatusAlreadyQuiet}, quit)) {
            m_d->laser = LaserState::Off;
            return true;
        }
        // Only an echo mismatch is retried; a timeout or a rejected status ends the loop. Example:
        // attempt 0 reads scan data and mismatches, then attempt 1 reads "QT" and status 0 and
        // succeeds.
        if (!quit.echoMismatch)
            break;
    }
    if (quit.status == kStatusTrcp1) {
        if (m_d->exchange("TRCP2.0\n", {0})) {
            m_d->laser = LaserState::Off;
            return true;
        }
        m_d->error = QStringLiteral(
            "TRCP1.1 protocol is not supported. Please update RZT firmware, or reconnect after "
            "a few seconds because sensor is booting.");
        return false;
    }
    // Status 14 ("0E") to QT gets one more try with TM2.
    if (quit.status == kStatusNotSupported && m_d->exchange("TM2\n", {0})) {
        m_d->laser = LaserState::Off;
        return true;
    }
    // Over TCP there is no speed to try: what failed is the scanner's answer.
    const bool network = connection.isNetworkDevice();
    connection.disconnect();
    m_d->error = network ? QStringLiteral("The scanner took the connection but did not answer.")
                         : QStringLiteral("Could not connect to sensor with supported speeds.");
    return false;
}

bool TrcpHandler::setLaser(bool on, bool force)
{
    if (on) {
        if (m_d->laser == LaserState::On && !force)
            return true;
        Exchange bm;
        // BM is accepted with status 0 or 2. Status 1 marks the laser Off; other failures leave
        // the state as it was.
        if (m_d->exchange("BM\n", {0, 2}, bm)) {
            m_d->laser = LaserState::On;
            return true;
        }
        if (bm.status == 1)
            m_d->laser = LaserState::Off;
        m_d->error = QStringLiteral("BM fail.");
        return false;
    }
    // This early return comes before the stopped check, so an unforced call with the laser already
    // Off succeeds without sending anything.
    if (m_d->laser == LaserState::Off && !force)
        return true;
    if (m_d->stopped)
        return false;
    // The second QT is sent only if the first exchange fails.
    if (m_d->exchange("QT\n", {0}) || m_d->exchange("QT\n", {0})) {
        m_d->laser = LaserState::Off;
        m_d->stopped = true;
        return true;
    }
    return false;
}

bool TrcpHandler::setTimeAdjust(bool on)
{
    // Both TM0 and TM2 leave the laser Off on success.
    if (m_d->exchange(on ? "TM0\n" : "TM2\n", {0})) {
        m_d->laser = LaserState::Off;
        return true;
    }
    m_d->error = on ? QStringLiteral("TM0 fail.") : QStringLiteral("TM2 fail.");
    return false;
}

bool TrcpHandler::readSensorTime(int& time)
{
    Exchange reply;
    if (!m_d->exchange("TM1\n", {0}, reply)) {
        m_d->error = QStringLiteral("TM1 fail.");
        return false;
    }
    // Needs exactly one line of five characters: four encoded characters plus the check character.
    if (reply.lines.size() != 1 || reply.lines[0].size() != 5) {
        m_d->error = QStringLiteral("response mismatch.");
        return false;
    }
    // Four six-bit characters give a 24-bit value. For example, '1' followed by three '0'
    // characters gives 1 << 18 = 262144.
    time = trcp::decode(reply.lines[0].constData(), 4);
    return true;
}

bool TrcpHandler::loadParameter(SensorParameter& parameter)
{
    Exchange reply;
    if (!m_d->exchange("PP\n", {0}, reply)) {
        m_d->error = QStringLiteral("Getting sensor information failed.");
        return false;
    }
    // Expects the model line followed by seven numeric lines, in the order of the numbers array
    // below.
    if (reply.lines.size() != 8) {
        m_d->error = QStringLiteral("Invalid PP response.");
        return false;
    }
    const QByteArray& model = reply.lines[0];
    // A shortLength of 8 lets a seven-character line such as "MODL:ab" keep "ab"; the default of 7
    // would cut it to an empty text.
    parameter.model = fieldWithoutTail(model, kFieldOffset + 3);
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
    if (!m_d->exchange("VV\n", {0}, reply)) {
        m_d->error = QStringLiteral("VV fail.");
        return false;
    }
    if (reply.lines.size() != 5) {
        m_d->error = QStringLiteral("Invalid VV response.");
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
    if (!m_d->exchange("II\n", {0}, reply)) {
        m_d->error = QStringLiteral("II fail.");
        return false;
    }
    // Seven lines fill every field. A two-line reply fills fields 0 and 6 but still counts as a
    // failure.
    if (reply.lines.size() == 7) {
        for (size_t i = 0; i < 7; ++i)
            info.fields[i] = fieldWithoutTail(reply.lines[i]);
        return true;
    }
    if (reply.lines.size() == 2) {
        info.fields[0] = fieldWithoutTail(reply.lines[0]);
        info.fields[6] = fieldWithoutTail(reply.lines[1]);
    }
    m_d->error = QStringLiteral("Invalid II Command response.");
    return false;
}

bool TrcpHandler::sendCommand(const QByteArray& command, QStringList* lines, bool recordEcho)
{
    const QByteArray text = command.endsWith('\n') ? command : command + '\n';
    Exchange reply;
    // A TRCP1 status is accepted, so a one-character status line returns true, with what() set to
    // "TRCP 1 response".
    const bool ok = m_d->exchange(text, {0, kStatusTrcp1}, reply);
    if (lines) {
        // The echo and status lines are recorded only when they were actually read. Collected
        // lines are appended even when the exchange failed.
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
    // Sends 26 × 26 × 4 = 2704 exchanges, each waiting for its reply or a timeout.
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (char second = 'A'; second <= 'Z'; ++second) {
            for (const char* prefix : prefixes) {
                const QByteArray command = QByteArray(prefix) + first + second;
                Exchange reply;
                m_d->exchange(command + '\n', {0}, reply);
                // A command is collected when its status is 14 or 15. A timed-out exchange keeps
                // status -1 and is not collected.
                if (reply.status == kStatusNotSupported || reply.status == kStatusNotSupported2)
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
        m_d->exchange(QByteArray(mode) + '\n', {0}, reply);
        // A mode is kept when its status is anything other than 14 or 15, including -1 from an
        // exchange that got no status line.
        if (reply.status != kStatusNotSupported && reply.status != kStatusNotSupported2)
            supported.append(QString::fromLatin1(mode));
    }
    return supported;
}

int TrcpHandler::sendRangeCommand(const char* text, int length)
{
    // The MD and ND families set their continuous flag and the laser state before sending, so the
    // flags change even if the send fails.
    if (length >= 2 && text[0] == 'M' && (text[1] == 'D' || text[1] == 'S' || text[1] == 'E')) {
        m_d->laser = LaserState::On;
        m_d->mdContinuous = true;
        m_d->stopped = false;
    } else if (length >= 2 && text[0] == 'N' && (text[1] == 'D' || text[1] == 'S' || text[1] == 'E')) {
        m_d->laser = LaserState::On;
        m_d->ndContinuous = true;
        m_d->stopped = false;
    }
    if (!m_d->connection)
        return 0;
    return m_d->connection->send(text, length);
}

bool TrcpHandler::isContinuous() const
{
    return m_d->mdContinuous || m_d->ndContinuous;
}

int TrcpHandler::receiveRangeData(SensorDataArray& distances, SensorDataArray& intensities, ReplyInfo& info,
                                  int& timestamp)
{
    // Returns the previous scan's steps to the pool first, so the arrays start empty and their
    // lists can be reused.
    m_d->stepPool.reclaim(distances, intensities);
    m_d->error = QStringLiteral("no response.");
    if (!m_d->connection)
        return NoReply;
    Connection& connection = *m_d->connection;

    int n = m_d->readLine();
    // An empty line counts as no reply, as does a timeout.
    if (n < 1) {
        info.status = -1;
        return NoReply;
    }
    const trcp::EchoResult echo = trcp::classifyEcho(m_d->buffer, n, info);
    int kind = NoReply;
    switch (echo.cls) {
    case trcp::EchoResult::NotRange:
    case trcp::EchoResult::Invalid:
        m_d->error = echo.cls == trcp::EchoResult::NotRange ? QStringLiteral("Not range command")
                                                            : QStringLiteral("Echo back error.");
        info.status = -1;
        // Drop the rest of this reply; read line by line it would put every later reply
        // out of step and a stream would never recover.
        skipLines(connection, kLineTimeoutMsec, kLineTimeoutMsec);
        return NoReply;
    // kind stays NoReply, but the status line is still read below so that a status of 10 is seen.
    case trcp::EchoResult::Quit:
        m_d->laser = LaserState::Off;
        m_d->mdContinuous = false;
        m_d->ndContinuous = false;
        break;
    case trcp::EchoResult::Range:
        kind = echo.kind;
        // Only continuous families carry a flag change; receiving any of their echoes marks the
        // laser On.
        if (echo.family != trcp::Family::None) {
            m_d->laser = LaserState::On;
            bool& flag = echo.family == trcp::Family::MD ? m_d->mdContinuous : m_d->ndContinuous;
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
        constexpr int kMaxReservedSteps = 10000;
        // endStep is one past the last step, so this is a rounded-up division. Example: begin 0,
        // end 1081 and grouping 3 give (1081 + 2) / 3 = 361 steps.
        const int announced = (info.endStep - info.beginStep + info.grouping - 1) / info.grouping;
        const auto steps = static_cast<std::size_t>(std::clamp(announced, 0, kMaxReservedSteps));
        distances.steps.reserve(steps);
        if (trcp::isIntensityKind(kind))
            intensities.steps.reserve(steps);
    }
    // Made at the first data line: a status of 0 turns a continuous kind into its
    // acknowledgement, which carries no intensities, and the data follows that kind.
    std::optional<trcp::DataLineDecoder> decoder;
    for (int number = 1; (n = m_d->readLine()) > 0; ++number) {
        if (!trcp::checksumValid(m_d->buffer, n)) {
            m_d->error = QStringLiteral("Checksum error");
            skipLines(connection, kLineTimeoutMsec, kRangeChecksumSkipByteMsec);
            // The decoder is destroyed before the reclaim so that its spare lists are taken back
            // first, leaving the arrays empty as promised in the header.
            decoder.reset(); // gives back its spare lists first
            m_d->stepPool.reclaim(distances, intensities);
            break;
        }
        if (number == 1) {
            info.status = trcp::rangeStatus(m_d->buffer, n);
            if (info.status == kRangeStatusQuit) {
                m_d->laser = LaserState::Off;
                m_d->mdContinuous = false;
                m_d->ndContinuous = false;
            }
            // Example: an MD echo with status "00" becomes MD_Acknowledge; with any other status
            // it stays MD_Reply.
            if (info.status == 0) {
                if (kind == MD_Reply || kind == MS_Reply || kind == ME_Reply)
                    kind = MD_Acknowledge;
                else if (kind == ND_Reply || kind == NS_Reply || kind == NE_Reply)
                    kind = ND_Acknowledge;
            }
            if (n >= 2 && m_d->buffer[0] == '0' && m_d->buffer[1] == 'B') {
                // The scanner is not ready: whatever else it sent belongs to no scan.
                skipLines(connection, kLineTimeoutMsec, kLineTimeoutMsec);
                // The loop ends but kind is returned unchanged; info.status holds the "0B" status.
                break;
            }
        } else if (number == 2) {
            // n includes the check character, so a five-character line decodes its first four
            // characters.
            timestamp = trcp::decode(m_d->buffer, std::min(n, 4));
        } else {
            if (!decoder)
                decoder.emplace(kind, info.charCount, distances, intensities, &m_d->stepPool);
            // n - 1 drops the check character, which was already verified above.
            decoder->feed(m_d->buffer, n - 1);
        }
    }
    return kind;
}

LaserState TrcpHandler::laserState() const
{
    return m_d->laser;
}

bool TrcpHandler::mdContinuous() const
{
    return m_d->mdContinuous;
}

bool TrcpHandler::ndContinuous() const
{
    return m_d->ndContinuous;
}

// Reports the flag that setLaser(false) sets and any QT send or MD/ND range command clears.
bool TrcpHandler::stopped() const
{
    return m_d->stopped;
}

} // namespace zsd
