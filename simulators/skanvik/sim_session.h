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

    bool disconnectRequested() const { return m_disconnect; }
    bool silent() const { return m_silent; }
    bool laserOn() const { return m_laserOn; }
    bool streaming() const { return m_stream.has_value(); }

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

    const SimConfig& m_config;
    std::string m_line;
    std::deque<Pending> m_queue;
    std::int64_t m_lastDue = 0;

    bool m_trcp1;
    bool m_laserOn = false;
    bool m_timeAdjust = false;
    bool m_silent = false;
    bool m_disconnect = false;

    std::optional<RangeRequest> m_stream;
    std::string m_streamEcho; // the command up to its scan count field
    std::int64_t m_streamScan = 0;
    int m_streamRemaining = 0;

    std::int64_t m_virtualScan = 0; // scan numbers when not paced
    std::int64_t m_scanReplies = 0; // scan replies produced, also the refused ones
    std::int64_t m_dataScans = 0;   // scan replies with data produced
    std::int64_t m_scansOut = 0;    // scan replies with data handed to the link
    std::int64_t m_dataLines = 0;

    std::int64_t m_clockShiftMs = 0; // the clock step, once taken
    std::int64_t m_pausedUntil = -1; // answers nothing before this time; -1: not paused
    std::uint32_t m_lastStamp = 0;   // of the last scan reply made
    bool m_lastDamaged = false;
};

} // namespace sim
