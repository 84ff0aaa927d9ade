#pragma once

#include "scan_encoder.h"
#include "sim_config.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace sim {

// The scanner's side of one connection: turns command lines into replies and streams scans.
// Free of sockets and clocks: the transport passes the time (ms since the simulator started)
// and writes out what `collect` hands it.
class SimSession {
public:
    explicit SimSession(const SimConfig& config);

    // Bytes from the host; every complete line is answered (now or, paced, at its scan).
    void receive(const char* data, std::size_t size, std::int64_t nowMs);
    // Appends every reply due at nowMs to `out`. `linkIdle`: everything written so far has left,
    // so an unpaced stream may produce its next scan.
    void collect(std::int64_t nowMs, bool linkIdle, std::string& out);
    // Milliseconds until `collect` has something to hand out; -1 when nothing is pending.
    std::int64_t msUntilDue(std::int64_t nowMs, bool linkIdle) const;

    // Called with every command line the host sends, before it is answered.
    std::function<void(const std::string&)> onCommand;

    bool disconnectRequested() const { return disconnect_; }
    bool silent() const { return silent_; }
    bool laserOn() const { return laserOn_; }
    bool streaming() const { return stream_.has_value(); }

private:
    struct Pending {
        std::int64_t due;
        std::string text;
        bool scan;
    };

    void handleLine(const std::string& line, std::int64_t nowMs);
    void handleRange(const std::string& line, std::int64_t nowMs);
    void handleTimeAdjust(const std::string& line, std::int64_t nowMs);
    void reply(const std::string& echo, const std::string& status, const std::string& body,
               std::int64_t due = 0, bool scan = false);
    void enqueue(std::int64_t due, std::string text, bool scan);
    std::string statusLine(const std::string& code) const;
    std::string scanReply(const RangeRequest& request, const std::string& echo, const char* okStatus,
                          std::int64_t scan, bool& data);
    void generateStreamScan(std::int64_t due, std::int64_t scan);
    std::int64_t period() const;
    // The scanner's 24-bit millisecond clock at a time of the simulator.
    std::uint32_t clockAt(std::int64_t ms) const;
    bool skipped(std::int64_t scan) const;
    std::int64_t nextScanAfter(std::int64_t nowMs) const;

    const SimConfig& config_;
    std::string line_;
    std::deque<Pending> queue_;
    std::int64_t lastDue_ = 0;

    bool trcp1_;
    bool laserOn_ = false;
    bool timeAdjust_ = false;
    bool silent_ = false;
    bool disconnect_ = false;

    std::optional<RangeRequest> stream_;
    std::string streamEcho_; // the command up to its scan count field
    std::int64_t streamScan_ = 0;
    int streamRemaining_ = 0;

    std::int64_t virtualScan_ = 0; // scan numbers when not paced
    std::int64_t scanReplies_ = 0; // scan replies produced, also the refused ones
    std::int64_t dataScans_ = 0;   // scan replies with data produced
    std::int64_t scansOut_ = 0;    // scan replies with data handed to the link
    std::int64_t dataLines_ = 0;
};

} // namespace sim
