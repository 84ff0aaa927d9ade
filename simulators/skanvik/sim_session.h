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
    // Called with every scan reply with data handed to the link: its scan number, its time
    // stamp and whether a data line carries a wrong check character.
    std::function<void(std::int64_t scan, std::uint32_t stamp, bool damaged)> onScanSent;

    bool disconnectRequested() const { return disconnect_; }
    bool silent() const { return silent_; }
    bool laserOn() const { return laserOn_; }
    bool streaming() const { return stream_.has_value(); }

private:
    struct Pending {
        std::int64_t due;
        std::string text;
        bool scan;
        std::int64_t number = 0; // scan number, when scan
        std::uint32_t stamp = 0;
        bool damaged = false;
    };

    void handleLine(const std::string& line, std::int64_t nowMs);
    void handleRange(const std::string& line, std::int64_t nowMs);
    void handleTimeAdjust(const std::string& line, std::int64_t nowMs);
    void reply(const std::string& echo, const std::string& status, const std::string& body,
               std::int64_t due = 0, bool scan = false);
    void enqueue(std::int64_t due, std::string text, bool scan);
    // The scan reply just made by scanReply: its number, stamp and damage go with it.
    void enqueueScan(std::int64_t due, std::string text, bool data, std::int64_t scan);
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

    std::int64_t clockShiftMs_ = 0; // the clock step, once taken
    std::int64_t pausedUntil_ = -1; // answers nothing before this time; -1: not paused
    std::uint32_t lastStamp_ = 0;   // of the last scan reply made
    bool lastDamaged_ = false;
};

} // namespace sim
