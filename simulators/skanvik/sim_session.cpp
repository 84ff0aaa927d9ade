/*
 * Runs the protocol side of one simulated scanner link. Bytes come in through receive, whole lines
 * go to handleLine, and every reply is queued with the time it becomes due. The server loop calls
 * collect to make due stream scans, move due replies into its output string and apply the
 * per-connection faults. msUntilDue tells that loop how long it may sleep. Times are milliseconds
 * on the caller's clock. With pacing, scan N is due at N times the scan period, and its stamp
 * derives from that time plus the start clock and any clock step. Queued due times never decrease,
 * so replies leave in command order.
 */
#include "sim_session.h"

#include "trcp_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {

namespace {

// Characters beyond this length on one line are dropped, so an overlong line is handled as its
// first 256 characters.
constexpr std::size_t kMaxCommandLength = 256;
// Time stamps are 24 bits wide and wrap to 0 after 16777215 ms.
constexpr std::uint32_t kTimestampMask = 0xffffff;
constexpr std::int64_t kMaxCatchUpMs = 1000;

// Empty text counts as not all digits, so an empty field fails.
bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// One info line, "LABEL:value;", passed through withCheck and ended with a newline.
std::string infoLine(const char* label, const std::string& value)
{
    return withCheck(std::string(label) + ":" + value + ";") + "\n";
}

// Always two digits, taken modulo 100: 7 gives "07" and 123 gives "23".
std::string twoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

} // namespace

// Either trcp1 option starts the session in the older generation. --no-answer makes the session
// silent from the very first line.
SimSession::SimSession(const SimConfig& config)
    : m_config(config), m_trcp1(config.trcp1 || config.trcp1Locked), m_silent(config.faults.neverAnswer)
{
}

std::uint32_t SimSession::clockAt(std::int64_t ms) const
{
    // Adds the start clock and keeps the low 24 bits. With clockStartMs 16776000 and ms 1300, the
    // sum 16777300 becomes 84. A negative sum, as after a backward clock step, also lands in
    // 0..2^24-1, because conversion to unsigned works modulo 2^32.
    return static_cast<std::uint32_t>(m_config.clockStartMs + ms) & kTimestampMask;
}

bool SimSession::skipped(std::int64_t scan) const
{
    // Scan 0 is a multiple of every N, so it is skipped whenever skipEvery is set.
    return m_config.faults.skipEvery > 0 && scan % m_config.faults.skipEvery == 0;
}

std::int64_t SimSession::period() const
{
    // At least 1 ms, so the divisions by the period never divide by zero.
    return std::max(1, m_config.model.scanMsec());
}

std::int64_t SimSession::nextScanAfter(std::int64_t nowMs) const
{
    // Returns the first whole scan strictly after nowMs. With a 25 ms period, nowMs 50 gives scan
    // 3, due at 75, not scan 2.
    return nowMs / period() + 1;
}

// Both CR and LF end a line and empty lines are ignored, so CR LF counts as one line end. A
// partial line stays in m_line until a later call completes it.
void SimSession::receive(const char* data, std::size_t size, std::int64_t nowMs)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            if (!m_line.empty()) {
                if (onCommand)
                    onCommand(m_line);
                handleLine(m_line, nowMs);
            }
            m_line.clear();
        } else if (m_line.size() < kMaxCommandLength) {
            m_line += c;
        }
    }
}

std::string SimSession::statusLine(const std::string& code) const
{
    // The older generation sends one character: '0' for "00", otherwise the code's second
    // character, so "0E" becomes "E" and "01" becomes "1".
    if (m_trcp1)
        return std::string(1, code == "00" ? '0' : code[1]) + "\n";
    return withCheck(code) + "\n";
}

void SimSession::reply(const std::string& echo, const std::string& status, const std::string& body,
                       std::int64_t due, bool scan)
{
    // A reply is the echoed command, the status line, the body, and a final newline that leaves an
    // empty line closing the reply.
    enqueue(due, echo + "\n" + status + body + "\n", scan);
}

void SimSession::enqueue(std::int64_t due, std::string text, bool scan)
{
    // Replies leave in the order their commands came in.
    m_lastDue = std::max(due, m_lastDue);
    // A reply due earlier than one already queued is held to that later time: with m_lastDue at
    // 100, a reply due at 60 is queued for 100.
    m_queue.push_back({m_lastDue, std::move(text), scan});
}

void SimSession::handleLine(const std::string& line, std::int64_t nowMs)
{
    if (m_silent)
        return;
    // substr copes with a one-character line, giving a head of just that character.
    const std::string head = line.substr(0, 2);

    // Checked before the time-adjust and refused-command tests, so switching generation is still
    // answered in every state.
    if (line == "TRCP2.0") {
        if (m_config.trcp1Locked) {
            reply(line, statusLine("0E"), "", nowMs);
            return;
        }
        m_trcp1 = false;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    // TM lines come before the time-adjust test, so they stay answerable while every other command
    // gets 0E.
    if (head == "TM") {
        handleTimeAdjust(line, nowMs);
        return;
    }
    if (m_timeAdjust || m_config.refusedCommands.count(head) > 0) {
        reply(line, statusLine("0E"), "", nowMs);
        return;
    }
    // QT ends any stream and turns the laser off.
    if (line == "QT") {
        m_stream.reset();
        m_laserOn = false;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    if (line == "BM") {
        // BM answers 02 when the laser was already on, and 00 otherwise.
        const bool wasOn = m_laserOn;
        m_laserOn = true;
        reply(line, statusLine(wasOn ? "02" : "00"), "", nowMs);
        return;
    }
    const SimModel& m = m_config.model;
    if (line == "PP") {
        reply(line, statusLine("00"),
              infoLine("MODL", m.model) + infoLine("DMIN", std::to_string(m.minDistance)) +
                  infoLine("DMAX", std::to_string(m.maxDistance)) +
                  infoLine("ARES", std::to_string(m.totalSteps)) +
                  infoLine("AMIN", std::to_string(m.firstStep)) +
                  infoLine("AMAX", std::to_string(m.lastStep)) +
                  infoLine("AFRT", std::to_string(m.frontStep)) +
                  infoLine("SCAN", std::to_string(m.motorSpeed)),
              nowMs);
        return;
    }
    if (line == "VV") {
        reply(line, statusLine("00"),
              infoLine("VEND", m.vendor) + infoLine("PROD", m.product) + infoLine("FIRM", m.firmware) +
                  infoLine("PROT", m.protocol) + infoLine("SERI", m.serialNumber),
              nowMs);
        return;
    }
    if (line == "II") {
        reply(line, statusLine("00"),
              infoLine("MODL", m.model) + infoLine("LASR", m_laserOn ? "ON" : "OFF") +
                  infoLine("SCSP", "Initial(" + std::to_string(m.motorSpeed) + ")[rpm]") +
                  infoLine("MESM", "Measuring mode") + infoLine("SBPS", "115200[bps]") +
                  infoLine("TIME", encodeNumber(clockAt(nowMs), 4)) +
                  infoLine("STAT", "Stable 000 no error."),
              nowMs);
        return;
    }
    // The rate is everything after "SS". A wrong length or any non-digit gives 01, a listed rate
    // gives 00, and any other six digits give 04. The rate is only answered, never applied.
    if (head == "SS") {
        const std::string rate = line.substr(2);
        const bool known = rate == "019200" || rate == "038400" || rate == "057600" || rate == "115200" ||
                           rate == "250000" || rate == "500000" || rate == "750000";
        reply(line, statusLine(rate.size() != 6 || !allDigits(rate) ? "01" : known ? "00" : "04"), "", nowMs);
        return;
    }
    // Range commands are those whose first letter is G, H, M or N and whose second is D, S or E.
    if (line.size() >= 2 && std::string("GHMN").find(line[0]) != std::string::npos &&
        std::string("DSE").find(line[1]) != std::string::npos) {
        handleRange(line, nowMs);
        return;
    }
    reply(line, statusLine("0E"), "", nowMs);
}

void SimSession::handleTimeAdjust(const std::string& line, std::int64_t nowMs)
{
    // TM0 enters time adjust and stops the stream and laser. TM1 reports the current clock only
    // inside time adjust, otherwise 01. TM2 leaves time adjust and answers 00 even when not in it.
    if (line == "TM0") {
        m_stream.reset();
        m_laserOn = false;
        m_timeAdjust = true;
        reply(line, statusLine("00"), "", nowMs);
    } else if (line == "TM1") {
        if (!m_timeAdjust) {
            reply(line, statusLine("01"), "", nowMs);
            return;
        }
        const auto now = clockAt(nowMs);
        reply(line, statusLine("00"), withCheck(encodeNumber(now, 4)) + "\n", nowMs);
    } else if (line == "TM2") {
        m_timeAdjust = false;
        reply(line, statusLine("00"), "", nowMs);
    } else {
        reply(line, statusLine("0E"), "", nowMs);
    }
}

void SimSession::handleRange(const std::string& line, std::int64_t nowMs)
{
    RangeRequest request;
    request.letter = line[0];
    request.variant = line[1];
    // When continuous() holds, the line also carries a one-digit skip and a two-digit count, three
    // characters more: begin 0000, end 1080, group 01, skip 1 and count 01 make 2 + 4 + 4 + 2 + 1
    // + 2 = 15.
    const std::size_t expected = request.continuous() ? 15 : 12;
    if (line.size() != expected) {
        reply(line, statusLine("07"), "", nowMs);
        return;
    }
    const std::string begin = line.substr(2, 4), end = line.substr(6, 4), group = line.substr(10, 2);
    const SimModel& m = m_config.model;
    const char* error = nullptr;
    // The fields are tested in order, so the first bad field decides the error code.
    if (!allDigits(begin))
        error = "01";
    else if (!allDigits(end))
        error = "02";
    else if (!allDigits(group))
        error = "03";
    else if (request.continuous() && !allDigits(line.substr(12, 1)))
        error = "05";
    else if (request.continuous() && !allDigits(line.substr(13, 2)))
        error = "06";
    if (!error) {
        request.begin = std::stoi(begin);
        request.end = std::stoi(end);
        // A grouping of 00 is taken as 1.
        request.grouping = std::max(1, std::stoi(group));
        if (request.continuous()) {
            // line[12] is known to be a digit by now, so skip is 0..9.
            request.skip = line[12] - '0';
            request.count = std::stoi(line.substr(13, 2));
        }
        if (request.begin < m.firstStep || request.begin > m.lastStep)
            error = "01";
        else if (request.end < m.firstStep || request.end > m.lastStep)
            error = "02";
        else if (request.begin > request.end)
            error = "04";
    }
    if (error) {
        reply(line, statusLine(error), "", nowMs);
        return;
    }

    // Starts a stream. It turns the laser on and keeps the first 13 characters as the echo, so
    // each scan can append the remaining count. With pacing the stream starts at the next scan
    // after now. Without pacing, collect numbers the stream's scans from m_virtualScan instead.
    if (request.continuous()) {
        m_laserOn = true;
        m_stream = request;
        m_streamEcho = line.substr(0, 13);
        m_streamRemaining = request.count;
        m_streamScan = m_config.pace ? nextScanAfter(nowMs) : 0;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    // A single scan needs the laser on; otherwise the reply is status 10.
    if (!m_laserOn) {
        reply(line, statusLine("10"), "", nowMs);
        return;
    }
    // With pacing, the scan is the first one after both now and the last queued reply, one further
    // on if that one is skipped, and it is due at its own time: with 25 ms, now 60 and nothing
    // queued later gives scan 3, due at 75. Without pacing, scans are numbered 1, 2, 3 per session
    // and are due at once.
    std::int64_t scan = 0, due = nowMs;
    if (m_config.pace) {
        scan = nextScanAfter(std::max(nowMs, m_lastDue));
        if (skipped(scan))
            ++scan;
        due = scan * period();
    } else {
        scan = ++m_virtualScan;
        if (skipped(scan))
            scan = ++m_virtualScan;
    }
    bool data = false;
    std::string text = scanReply(request, line, "00", scan, data);
    enqueueScan(due, std::move(text), data, scan);
}

// The stamp and damage flag are copied from what scanReply just left in m_lastStamp and
// m_lastDamaged, so scanReply must run immediately before this call.
void SimSession::enqueueScan(std::int64_t due, std::string text, bool data, std::int64_t scan)
{
    // Passing data as the scan flag means collect does not count a status-10 reply as a sent scan.
    enqueue(due, std::move(text), data);
    if (data) {
        m_queue.back().number = scan;
        m_queue.back().stamp = m_lastStamp;
        m_queue.back().damaged = m_lastDamaged;
    }
}

std::string SimSession::scanReply(const RangeRequest& request, const std::string& echo, const char* okStatus,
                                  std::int64_t scan, bool& data)
{
    // m_scanReplies counts every scan reply, status-10 ones included, and drives the wrong-echo
    // and status-10 faults. m_dataScans counts only replies with data and drives the clock step
    // and silence.
    ++m_scanReplies;
    data = false;
    const SimFaults& f = m_config.faults;
    std::string shownEcho = echo;
    if (f.wrongEchoEvery > 0 && m_scanReplies % f.wrongEchoEvery == 0)
        shownEcho[1] = 'X';
    // A status-10 reply ends the stream and turns the laser off, so later single scans get 10
    // until something turns the laser on again.
    if (f.status10Every > 0 && m_scanReplies % f.status10Every == 0) {
        m_laserOn = false;
        m_stream.reset();
        return shownEcho + "\n" + statusLine("10") + "\n";
    }
    ++m_dataScans;
    data = true;
    // The stamp comes from the scan's own time plus any clock step already applied: with a 25 ms
    // period and clock start 0, scan 40 carries 1000.
    const auto stamp = clockAt(scan * period() + m_clockShiftMs);
    m_lastStamp = stamp;
    m_lastDamaged = false;
    std::string text = shownEcho + "\n" + statusLine(okStatus) + withCheck(encodeNumber(stamp, 4)) + "\n";
    std::string lines = dataLines(encodeScan(m_config.model, request, scan));
    if (f.badChecksumEvery > 0) {
        // Data lines are counted across replies. In every Nth line, the character before the
        // newline moves to the next character code, and 'o' becomes '0'. m_lastDamaged marks a
        // reply in which any line was changed.
        for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) {
            if (++m_dataLines % f.badChecksumEvery == 0) {
                m_lastDamaged = true;
                char& check = lines[at - 1];
                check = static_cast<char>(check == 'o' ? '0' : check + 1);
            }
        }
    }
    text += lines + "\n";
    // The clock steps once, right after the Nth data scan, so the shift shows from the next stamp
    // on.
    if (f.clockStepAfter > 0 && m_dataScans == f.clockStepAfter)
        m_clockShiftMs += f.clockStepMs;
    // Silence also ends the stream, and handleLine ignores every later command; replies already
    // queued still leave.
    if (f.silenceAfter > 0 && m_dataScans >= f.silenceAfter) {
        m_silent = true;
        m_stream.reset();
    }
    return text;
}

void SimSession::generateStreamScan(std::int64_t due, std::int64_t scan)
{
    RangeRequest request = *m_stream;
    // A skipped scan is never queued and does not use up the count; the stream just moves on by 1
    // + skip scans.
    if (skipped(scan)) {
        m_streamScan = scan + 1 + request.skip;
        return;
    }
    // A count of 0 never ends the stream by count and always echoes 00. Otherwise the echo shows
    // the scans still to come: count 3 gives 03, 02, 01.
    const std::string echo =
        m_streamEcho + (request.count == 0 ? std::string("00") : twoDigits(m_streamRemaining));
    bool data = false;
    std::string text = scanReply(request, echo, "99", scan, data);
    enqueueScan(due, std::move(text), data, scan);
    // m_stream is tested again because scanReply may have ended it for status 10 or silence.
    if (m_stream && request.count > 0 && --m_streamRemaining <= 0)
        m_stream.reset();
    // Skip k leaves k scans out between two sent ones: skip 1 after scan 10 sends 12, then 14.
    if (m_stream)
        m_streamScan = scan + 1 + request.skip;
}

// linkIdle says whether the caller's output is empty; only the unpaced stream waits for it, so
// that stream makes one scan at a time.
void SimSession::collect(std::int64_t nowMs, bool linkIdle, std::string& out)
{
    // During a pause nothing is made or sent. When it ends, the queued replies are dropped and a
    // paced stream resumes no earlier than the next scan after now.
    if (m_pausedUntil >= 0) {
        if (nowMs < m_pausedUntil)
            return;
        // The scans of the pause are never sent; the stream goes on with the current one.
        m_pausedUntil = -1;
        m_queue.clear();
        if (m_stream && m_config.pace)
            m_streamScan = std::max(m_streamScan, nextScanAfter(nowMs));
    }
    if (m_stream && !m_silent) {
        if (m_config.pace) {
            // After a long stall, go on with the current scan instead of flooding the link.
            if (m_streamScan * period() < nowMs - kMaxCatchUpMs)
                m_streamScan = nowMs / period();
            // Makes every scan whose time has come, each due at its own scan time.
            while (m_stream && !m_silent && m_streamScan * period() <= nowMs)
                generateStreamScan(m_streamScan * period(), m_streamScan);
        } else if (linkIdle && m_queue.empty()) {
            // Without pacing, one scan is made only when the link and the queue are both empty,
            // and it is due now.
            generateStreamScan(nowMs, ++m_virtualScan);
        }
    }
    // Sending stops once a disconnect is requested, so replies still queued are never sent.
    while (!m_queue.empty() && m_queue.front().due <= nowMs && !m_disconnect) {
        out += m_queue.front().text;
        Pending sent = std::move(m_queue.front());
        m_queue.pop_front();
        if (sent.scan) {
            ++m_scansOut;
            if (onScanSent)
                onScanSent(sent.number, sent.stamp, sent.damaged);
            // Because of >=, the request is set when the Nth scan leaves and is never cleared.
            if (m_config.faults.disconnectAfter > 0 && m_scansOut >= m_config.faults.disconnectAfter)
                m_disconnect = true;
            // The pause starts right after the Nth sent scan. Returning leaves the rest of the
            // queue unsent, and the call that ends the pause clears it.
            if (m_config.faults.pauseAfter > 0 && m_scansOut == m_config.faults.pauseAfter) {
                m_pausedUntil = nowMs + m_config.faults.pauseMs;
                return;
            }
        }
    }
}

// Returns the ms until something is due, 0 if it is already due, or -1 when nothing is pending. A
// pause overrides everything else.
std::int64_t SimSession::msUntilDue(std::int64_t nowMs, bool linkIdle) const
{
    std::int64_t wait = -1;
    auto consider = [&](std::int64_t due) {
        const std::int64_t ms = std::max<std::int64_t>(0, due - nowMs);
        wait = wait < 0 ? ms : std::min(wait, ms);
    };
    if (m_pausedUntil >= 0)
        return std::max<std::int64_t>(0, m_pausedUntil - nowMs);
    if (!m_queue.empty())
        consider(m_queue.front().due);
    if (m_stream && !m_silent) {
        if (m_config.pace)
            consider(m_streamScan * period());
        else if (linkIdle)
            consider(nowMs);
    }
    return wait;
}

} // namespace sim
