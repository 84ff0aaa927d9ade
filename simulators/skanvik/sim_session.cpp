#include "sim_session.h"

#include "trcp_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {

namespace {

constexpr std::size_t kMaxCommandLength = 256;
constexpr std::uint32_t kTimestampMask = 0xffffff;
constexpr std::int64_t kMaxCatchUpMs = 1000;

bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string infoLine(const char* label, const std::string& value)
{
    return withCheck(std::string(label) + ":" + value + ";") + "\n";
}

std::string twoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

} // namespace

SimSession::SimSession(const SimConfig& config)
    : config_(config), trcp1_(config.trcp1 || config.trcp1Locked), silent_(config.faults.neverAnswer)
{
}

std::uint32_t SimSession::clockAt(std::int64_t ms) const
{
    return static_cast<std::uint32_t>(config_.clockStartMs + ms) & kTimestampMask;
}

bool SimSession::skipped(std::int64_t scan) const
{
    return config_.faults.skipEvery > 0 && scan % config_.faults.skipEvery == 0;
}

std::int64_t SimSession::period() const
{
    return std::max(1, config_.model.scanMsec());
}

std::int64_t SimSession::nextScanAfter(std::int64_t nowMs) const
{
    return nowMs / period() + 1;
}

void SimSession::receive(const char* data, std::size_t size, std::int64_t nowMs)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            if (!line_.empty()) {
                if (onCommand)
                    onCommand(line_);
                handleLine(line_, nowMs);
            }
            line_.clear();
        } else if (line_.size() < kMaxCommandLength) {
            line_ += c;
        }
    }
}

std::string SimSession::statusLine(const std::string& code) const
{
    if (trcp1_)
        return std::string(1, code == "00" ? '0' : code[1]) + "\n";
    return withCheck(code) + "\n";
}

void SimSession::reply(const std::string& echo, const std::string& status, const std::string& body,
                       std::int64_t due, bool scan)
{
    enqueue(due, echo + "\n" + status + body + "\n", scan);
}

void SimSession::enqueue(std::int64_t due, std::string text, bool scan)
{
    // Replies leave in the order their commands came in.
    lastDue_ = std::max(due, lastDue_);
    queue_.push_back({lastDue_, std::move(text), scan});
}

void SimSession::handleLine(const std::string& line, std::int64_t nowMs)
{
    if (silent_)
        return;
    const std::string head = line.substr(0, 2);

    if (line == "TRCP2.0") {
        if (config_.trcp1Locked) {
            reply(line, statusLine("0E"), "", nowMs);
            return;
        }
        trcp1_ = false;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    if (head == "TM") {
        handleTimeAdjust(line, nowMs);
        return;
    }
    if (timeAdjust_ || config_.refusedCommands.count(head) > 0) {
        reply(line, statusLine("0E"), "", nowMs);
        return;
    }
    if (line == "QT") {
        stream_.reset();
        laserOn_ = false;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    if (line == "BM") {
        const bool wasOn = laserOn_;
        laserOn_ = true;
        reply(line, statusLine(wasOn ? "02" : "00"), "", nowMs);
        return;
    }
    const SimModel& m = config_.model;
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
              infoLine("MODL", m.model) + infoLine("LASR", laserOn_ ? "ON" : "OFF") +
                  infoLine("SCSP", "Initial(" + std::to_string(m.motorSpeed) + ")[rpm]") +
                  infoLine("MESM", "Measuring mode") + infoLine("SBPS", "115200[bps]") +
                  infoLine("TIME", encodeNumber(clockAt(nowMs), 4)) +
                  infoLine("STAT", "Stable 000 no error."),
              nowMs);
        return;
    }
    if (head == "SS") {
        const std::string rate = line.substr(2);
        const bool known = rate == "019200" || rate == "038400" || rate == "057600" || rate == "115200" ||
                           rate == "250000" || rate == "500000" || rate == "750000";
        reply(line, statusLine(rate.size() != 6 || !allDigits(rate) ? "01" : known ? "00" : "04"), "", nowMs);
        return;
    }
    if (line.size() >= 2 && std::string("GHMN").find(line[0]) != std::string::npos &&
        std::string("DSE").find(line[1]) != std::string::npos) {
        handleRange(line, nowMs);
        return;
    }
    reply(line, statusLine("0E"), "", nowMs);
}

void SimSession::handleTimeAdjust(const std::string& line, std::int64_t nowMs)
{
    if (line == "TM0") {
        stream_.reset();
        laserOn_ = false;
        timeAdjust_ = true;
        reply(line, statusLine("00"), "", nowMs);
    } else if (line == "TM1") {
        if (!timeAdjust_) {
            reply(line, statusLine("01"), "", nowMs);
            return;
        }
        const auto now = clockAt(nowMs);
        reply(line, statusLine("00"), withCheck(encodeNumber(now, 4)) + "\n", nowMs);
    } else if (line == "TM2") {
        timeAdjust_ = false;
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
    const std::size_t expected = request.continuous() ? 15 : 12;
    if (line.size() != expected) {
        reply(line, statusLine("07"), "", nowMs);
        return;
    }
    const std::string begin = line.substr(2, 4), end = line.substr(6, 4), group = line.substr(10, 2);
    const SimModel& m = config_.model;
    const char* error = nullptr;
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
        request.grouping = std::max(1, std::stoi(group));
        if (request.continuous()) {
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

    if (request.continuous()) {
        laserOn_ = true;
        stream_ = request;
        streamEcho_ = line.substr(0, 13);
        streamRemaining_ = request.count;
        streamScan_ = config_.pace ? nextScanAfter(nowMs) : 0;
        reply(line, statusLine("00"), "", nowMs);
        return;
    }
    if (!laserOn_) {
        reply(line, statusLine("10"), "", nowMs);
        return;
    }
    std::int64_t scan = 0, due = nowMs;
    if (config_.pace) {
        scan = nextScanAfter(std::max(nowMs, lastDue_));
        if (skipped(scan))
            ++scan;
        due = scan * period();
    } else {
        scan = ++virtualScan_;
        if (skipped(scan))
            scan = ++virtualScan_;
    }
    bool data = false;
    std::string text = scanReply(request, line, "00", scan, data);
    enqueueScan(due, std::move(text), data, scan);
}

void SimSession::enqueueScan(std::int64_t due, std::string text, bool data, std::int64_t scan)
{
    enqueue(due, std::move(text), data);
    if (data) {
        queue_.back().number = scan;
        queue_.back().stamp = lastStamp_;
        queue_.back().damaged = lastDamaged_;
    }
}

std::string SimSession::scanReply(const RangeRequest& request, const std::string& echo, const char* okStatus,
                                  std::int64_t scan, bool& data)
{
    ++scanReplies_;
    data = false;
    const SimFaults& f = config_.faults;
    std::string shownEcho = echo;
    if (f.wrongEchoEvery > 0 && scanReplies_ % f.wrongEchoEvery == 0)
        shownEcho[1] = 'X';
    if (f.status10Every > 0 && scanReplies_ % f.status10Every == 0) {
        laserOn_ = false;
        stream_.reset();
        return shownEcho + "\n" + statusLine("10") + "\n";
    }
    ++dataScans_;
    data = true;
    const auto stamp = clockAt(scan * period() + clockShiftMs_);
    lastStamp_ = stamp;
    lastDamaged_ = false;
    std::string text = shownEcho + "\n" + statusLine(okStatus) + withCheck(encodeNumber(stamp, 4)) + "\n";
    std::string lines = dataLines(encodeScan(config_.model, request, scan));
    if (f.badChecksumEvery > 0) {
        for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) {
            if (++dataLines_ % f.badChecksumEvery == 0) {
                lastDamaged_ = true;
                char& check = lines[at - 1];
                check = static_cast<char>(check == 'o' ? '0' : check + 1);
            }
        }
    }
    text += lines + "\n";
    if (f.clockStepAfter > 0 && dataScans_ == f.clockStepAfter)
        clockShiftMs_ += f.clockStepMs;
    if (f.silenceAfter > 0 && dataScans_ >= f.silenceAfter) {
        silent_ = true;
        stream_.reset();
    }
    return text;
}

void SimSession::generateStreamScan(std::int64_t due, std::int64_t scan)
{
    RangeRequest request = *stream_;
    if (skipped(scan)) {
        streamScan_ = scan + 1 + request.skip;
        return;
    }
    const std::string echo =
        streamEcho_ + (request.count == 0 ? std::string("00") : twoDigits(streamRemaining_));
    bool data = false;
    std::string text = scanReply(request, echo, "99", scan, data);
    enqueueScan(due, std::move(text), data, scan);
    if (stream_ && request.count > 0 && --streamRemaining_ <= 0)
        stream_.reset();
    if (stream_)
        streamScan_ = scan + 1 + request.skip;
}

void SimSession::collect(std::int64_t nowMs, bool linkIdle, std::string& out)
{
    if (pausedUntil_ >= 0) {
        if (nowMs < pausedUntil_)
            return;
        // The scans of the pause are never sent; the stream goes on with the current one.
        pausedUntil_ = -1;
        queue_.clear();
        if (stream_ && config_.pace)
            streamScan_ = std::max(streamScan_, nextScanAfter(nowMs));
    }
    if (stream_ && !silent_) {
        if (config_.pace) {
            // After a long stall, go on with the current scan instead of flooding the link.
            if (streamScan_ * period() < nowMs - kMaxCatchUpMs)
                streamScan_ = nowMs / period();
            while (stream_ && !silent_ && streamScan_ * period() <= nowMs)
                generateStreamScan(streamScan_ * period(), streamScan_);
        } else if (linkIdle && queue_.empty()) {
            generateStreamScan(nowMs, ++virtualScan_);
        }
    }
    while (!queue_.empty() && queue_.front().due <= nowMs && !disconnect_) {
        out += queue_.front().text;
        Pending sent = std::move(queue_.front());
        queue_.pop_front();
        if (sent.scan) {
            ++scansOut_;
            if (onScanSent)
                onScanSent(sent.number, sent.stamp, sent.damaged);
            if (config_.faults.disconnectAfter > 0 && scansOut_ >= config_.faults.disconnectAfter)
                disconnect_ = true;
            if (config_.faults.pauseAfter > 0 && scansOut_ == config_.faults.pauseAfter) {
                pausedUntil_ = nowMs + config_.faults.pauseMs;
                return;
            }
        }
    }
}

std::int64_t SimSession::msUntilDue(std::int64_t nowMs, bool linkIdle) const
{
    std::int64_t wait = -1;
    auto consider = [&](std::int64_t due) {
        const std::int64_t ms = std::max<std::int64_t>(0, due - nowMs);
        wait = wait < 0 ? ms : std::min(wait, ms);
    };
    if (pausedUntil_ >= 0)
        return std::max<std::int64_t>(0, pausedUntil_ - nowMs);
    if (!queue_.empty())
        consider(queue_.front().due);
    if (stream_ && !silent_) {
        if (config_.pace)
            consider(streamScan_ * period());
        else if (linkIdle)
            consider(nowMs);
    }
    return wait;
}

} // namespace sim
