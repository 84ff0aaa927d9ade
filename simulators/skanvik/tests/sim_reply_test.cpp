/*
 * Checks the TRCP text helpers, the scan encoder and SimSession against exact replies. Each
 * session test feeds command lines through receive and gathers output with collect at chosen
 * clocks, so timing is set by the test and not by a real clock. The unpaced config answers scans
 * at once from virtual scan numbers. The default config is paced, with the scan times given in the
 * tests' own comments. The fault tests count scan replies and data lines to predict which reply is
 * altered, skipped, delayed or damaged.
 */
#include "scan_encoder.h"
#include "sim_room.h"
#include "sim_session.h"
#include "trcp_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace sim;

namespace {

// Splits on line feeds with std::getline, so "QT\n00P\n\n" gives three lines, the last one empty;
// that empty line is how the tests see a reply's terminating blank line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// An empty line fails; otherwise the last character must equal the check character of everything
// before it.
bool checkOk(const std::string& line)
{
    return !line.empty() && checkCharacter(line.substr(0, line.size() - 1)) == line.back();
}

// Inverse of encodeNumber: each character contributes six bits, most significant first, so "1Dh"
// gives ((1 << 6 | 20) << 6) | 56 = 5432.
std::uint32_t decodeChars(const std::string& chars)
{
    std::uint32_t value = 0;
    for (unsigned char c : chars)
        value = (value << 6) | (c - 48u);
    return value;
}

// Talks to a session at a fixed clock and returns everything it answers.
std::string exchange(SimSession& session, const std::string& command, std::int64_t nowMs = 1000)
{
    // Both calls use the same clock and report the link idle, so an unpaced stream may produce a
    // scan, but a paced reply due later stays queued and the result is empty.
    session.receive(command.data(), command.size(), nowMs);
    std::string out;
    session.collect(nowMs, true, out);
    return out;
}

SimConfig unpaced()
{
    SimConfig config;
    config.pace = false;
    return config;
}

} // namespace

TEST(TrcpText, CheckCharactersAndNumbers)
{
    // '0' is 48, so "00" sums to 96; 96 & 63 = 32, and 32 + 48 = 80, which is 'P'. For "99", 114 &
    // 63 = 50 gives 'b'. The empty payload sums to zero and gives '0'.
    EXPECT_EQ(withCheck("00"), "00P");
    EXPECT_EQ(withCheck("99"), "99b");
    EXPECT_EQ(withCheck(""), "0");
    // 5432 = 1 * 4096 + 20 * 64 + 56, and adding 48 to each digit gives '1', 'D' and 'h'.
    EXPECT_EQ(encodeNumber(5432, 3), "1Dh");
    EXPECT_EQ(encodeNumber(63, 2), "0o");
    EXPECT_EQ(decodeChars(encodeNumber(0xabcdef, 4)), 0xabcdefu);

    // 130 characters split as 64, 64 and 2, and each line gains one check character: 65, 65 and 3.
    const std::string block(130, 'A');
    const auto lines = splitLines(dataLines(block));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 65u);
    EXPECT_EQ(lines[2].size(), 3u);
    for (const auto& line : lines)
        EXPECT_TRUE(checkOk(line)) << line;
}

TEST(SimSession, HandshakeAndInformation)
{
    const SimConfig config = unpaced();
    SimSession session(config);
    EXPECT_EQ(exchange(session, "QT\n"), "QT\n00P\n\n");
    EXPECT_EQ(exchange(session, "BM\n"), "BM\n00P\n\n");
    // A second BM gets a different status than the first, which shows that the session keeps the
    // laser state between commands.
    EXPECT_EQ(exchange(session, "BM\n"), "BM\n02R\n\n");
    EXPECT_EQ(exchange(session, "XY\n"), "XY\n0Ee\n\n");

    // Eleven lines: the echo, the status, eight fields and the closing empty line.
    const auto pp = splitLines(exchange(session, "PP\n"));
    ASSERT_EQ(pp.size(), 11u);
    EXPECT_EQ(pp[2], withCheck("MODL:RZT-K7(Skanvik simulator);"));
    EXPECT_EQ(pp[6], withCheck("AMIN:0;"));
    EXPECT_EQ(pp[9], withCheck("SCAN:2400;"));
    EXPECT_EQ(pp[10], "");
    const auto vv = splitLines(exchange(session, "VV\n"));
    ASSERT_EQ(vv.size(), 8u);
    EXPECT_EQ(vv[6], withCheck("SERI:H0000001;"));
    EXPECT_EQ(splitLines(exchange(session, "II\n")).size(), 10u);

    // The first TM1 comes before any TM0 and is refused. TM0 enters time adjust, TM1 then reports
    // the clock, and TM2 leaves it.
    EXPECT_EQ(exchange(session, "TM1\n"), "TM1\n01Q\n\n");
    EXPECT_EQ(exchange(session, "TM0\n"), "TM0\n00P\n\n");
    EXPECT_EQ(exchange(session, "QT\n"), "QT\n0Ee\n\n") << "other commands wait for the end of time adjust";
    const auto tm1 = splitLines(exchange(session, "TM1\n", 123456));
    ASSERT_EQ(tm1.size(), 4u);
    // With the default clock start, the four-character stamp equals the simulator time passed in.
    EXPECT_EQ(decodeChars(tm1[2].substr(0, 4)), 123456u);
    EXPECT_EQ(exchange(session, "TM2\n", 123456), "TM2\n00P\n\n");
}

TEST(SimSession, OlderProtocolGeneration)
{
    SimConfig config = unpaced();
    config.trcp1 = true;
    SimSession session(config);
    // A first-generation session answers with a bare status that has no check character until
    // TRCP2.0 switches it over.
    EXPECT_EQ(exchange(session, "QT\n"), "QT\n0\n\n");
    EXPECT_EQ(exchange(session, "TRCP2.0\n"), "TRCP2.0\n00P\n\n");
    EXPECT_EQ(exchange(session, "QT\n"), "QT\n00P\n\n");

    // The config is copied into the second session at a different setting, so the first session is
    // unaffected.
    config.trcp1Locked = true;
    SimSession locked(config);
    EXPECT_EQ(exchange(locked, "TRCP2.0\n"), "TRCP2.0\nE\n\n");
}

TEST(SimSession, SingleShotScanCarriesTheRoom)
{
    const SimConfig config = unpaced();
    SimSession session(config);
    EXPECT_EQ(exchange(session, "GD0000108001\n"), "GD0000108001\n10Q\n\n") << "laser is off";
    exchange(session, "BM\n");
    const auto lines = splitLines(exchange(session, "GD0000108001\n"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "GD0000108001");
    EXPECT_EQ(lines[1], "00P");
    EXPECT_EQ(lines.back(), "");
    const std::int64_t scan = 1; // the first unpaced scan
    EXPECT_EQ(decodeChars(lines[2].substr(0, 4)), scan * config.model.scanMsec());

    std::string block;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(checkOk(lines[i])) << i;
        EXPECT_LE(lines[i].size(), 65u);
        if (i > 2)
            block += lines[i].substr(0, lines[i].size() - 1);
    }
    // Steps 0 to 1080 inclusive are 1081 values of three characters each, joined across the data
    // lines once their check characters are stripped.
    ASSERT_EQ(block.size(), 1081u * 3);
    for (int step : {0, 1, 540, 777, 1080})
        EXPECT_EQ(decodeChars(block.substr(static_cast<std::size_t>(step) * 3, 3)),
                  roomEchoes(config.model, step, scan).distances.front())
            << step;
}

TEST(SimSession, RangeCommandErrors)
{
    const SimConfig config = unpaced();
    SimSession session(config);
    // The inputs are a bare command, a command without its grouping field, a non-digit in the
    // start field, an end of 1081, a start after the end, and a non-digit in the scan count field
    // of an MD command.
    struct Case {
        const char* command;
        const char* status;
    } cases[] = {
        {"GD\n", "07"},           {"GD00001080\n", "07"},   {"GDx000108001\n", "01"},
        {"GD0000108101\n", "02"}, {"GD0500010001\n", "04"}, {"MD000010800100x\n", "06"},
    };
    for (const Case& c : cases) {
        const auto lines = splitLines(exchange(session, c.command));
        ASSERT_EQ(lines.size(), 3u) << c.command;
        EXPECT_EQ(lines[1], withCheck(c.status)) << c.command;
    }
}

TEST(ScanEncoder, MultiEchoIntensityAndGrouping)
{
    SimModel model;
    RangeRequest request;
    request.letter = 'H';
    request.variant = 'E';
    request.begin = 18;
    request.end = 18;
    const StepEchoes echoes = roomEchoes(model, 18, 5);
    ASSERT_EQ(echoes.distances.size(), 3u);
    // This request asks for three characters of distance and three of intensity per echo, with the
    // echoes of one step joined by '&'.
    const std::string block = encodeScan(model, request, 5);
    EXPECT_EQ(block, encodeNumber(echoes.distances[0], 3) + encodeNumber(echoes.intensities[0], 3) + "&" +
                         encodeNumber(echoes.distances[1], 3) + encodeNumber(echoes.intensities[1], 3) + "&" +
                         encodeNumber(echoes.distances[2], 3) + encodeNumber(echoes.intensities[2], 3));

    request.letter = 'G';
    request.variant = 'S';
    request.begin = 100;
    request.end = 109;
    // Ten steps in groups of four make three groups, and two characters each give the
    // six-character block.
    request.grouping = 4; // groups 100-103, 104-107, 108-109
    const std::string grouped = encodeScan(model, request, 0);
    ASSERT_EQ(grouped.size(), 6u);
    std::uint32_t nearest = 0xffffffff;
    for (int step = 104; step <= 107; ++step)
        nearest = std::min(nearest, roomEchoes(model, step, 0).distances.front());
    // The second group reports the nearest distance among its four steps, capped at 4095, the
    // largest value two characters can carry.
    EXPECT_EQ(decodeChars(grouped.substr(2, 2)), std::min<std::uint32_t>(nearest, 4095));
}

TEST(SimSession, BoundedStreamCountsDownAndStops)
{
    SimConfig config;
    SimSession session(config); // paced: 25 ms scans
    // The last two digits, 03, are the scan count. Each streamed reply echoes the count that
    // remains, and the stream ends after the reply that echoes 01.
    EXPECT_EQ(exchange(session, "MD0000001000003\n", 1000), "MD0000001000003\n00P\n\n");
    EXPECT_TRUE(session.laserOn());
    std::string out;
    session.collect(1010, true, out);
    EXPECT_EQ(out, "") << "the first scan is due at 1025 ms";
    // 1025 - 1010 = 15.
    EXPECT_EQ(session.msUntilDue(1010, true), 15);
    session.collect(1100, true, out);
    const auto lines = splitLines(out);
    std::vector<std::string> echoes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("MD", 0) == 0) {
            echoes.push_back(lines[i]);
            EXPECT_EQ(lines[i + 1], "99b");
            EXPECT_EQ(decodeChars(lines[i + 2].substr(0, 4)), 1025u + 25u * (echoes.size() - 1));
        }
    EXPECT_EQ(echoes, (std::vector<std::string>{"MD0000001000003", "MD0000001000002", "MD0000001000001"}));
    EXPECT_FALSE(session.streaming());
}

TEST(SimSession, InjectedFaults)
{
    SimConfig config = unpaced();
    // Scan replies count from one. The second gets a wrong echo, and the third gets status 10 and
    // turns the laser off.
    config.faults.status10Every = 3;
    config.faults.wrongEchoEvery = 2;
    SimSession session(config);
    exchange(session, "BM\n");
    EXPECT_EQ(splitLines(exchange(session, "GD0000001001\n"))[0], "GD0000001001");
    EXPECT_EQ(splitLines(exchange(session, "GD0000001001\n"))[0], "GX0000001001");
    EXPECT_EQ(exchange(session, "GD0000001001\n"), "GD0000001001\n10Q\n\n");
    EXPECT_FALSE(session.laserOn());

    SimConfig checksums = unpaced();
    checksums.faults.badChecksumEvery = 2;
    checksums.faults.disconnectAfter = 2;
    SimSession damaged(checksums);
    exchange(damaged, "BM\n");
    const auto lines = splitLines(exchange(damaged, "GD0000008001\n")); // 81 values: 4 data lines
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(checkOk(lines[3]));
    EXPECT_FALSE(checkOk(lines[4]));
    EXPECT_TRUE(checkOk(lines[5]));
    EXPECT_FALSE(checkOk(lines[6]));
    EXPECT_FALSE(damaged.disconnectRequested());
    // The disconnect is requested only after the second scan reply.
    exchange(damaged, "GD0000008001\n");
    EXPECT_TRUE(damaged.disconnectRequested());

    SimConfig quiet = unpaced();
    quiet.faults.silenceAfter = 1;
    SimSession silent(quiet);
    exchange(silent, "BM\n");
    EXPECT_NE(exchange(silent, "GD0000001001\n"), "");
    // After one scan reply the session stops answering, so even QT gets nothing.
    EXPECT_EQ(exchange(silent, "QT\n"), "");
}

TEST(SimSession, SkippedScansLeaveGapsInAWrappingClock)
{
    SimConfig config; // paced: 25 ms scans
    config.faults.skipEvery = 3;
    // The clock starts 60 ms before its 24-bit wrap. Scan k is stamped top + 25k, and from scan 3
    // on this is past 2^24, so 4 * 25 - 60 = 40.
    config.clockStartMs = (1 << 24) - 60;
    SimSession session(config);
    exchange(session, "MD0000001000000\n", 0);
    std::string out;
    session.collect(200, true, out); // scans 1 to 8 are due; 3 and 6 are never sent
    std::vector<std::uint32_t> stamps;
    const auto lines = splitLines(out);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i].rfind("MD", 0) == 0)
            stamps.push_back(decodeChars(lines[i + 2].substr(0, 4)));
    const std::uint32_t top = (1u << 24) - 60;
    EXPECT_EQ(stamps, (std::vector<std::uint32_t>{top + 25, top + 50, 40, 65, 115, 140}));

    // Scan 9 would answer a single-shot request now, but it is never sent: scan 10 answers.
    exchange(session, "QT\n", 200);
    exchange(session, "BM\n", 200);
    // The request at 210 waits for the next scan. Scan 9, due at 225, is skipped as a multiple of
    // three, so the reply belongs to scan 10 at 250 and is stamped 250 - 60 = 190 after the wrap.
    ASSERT_EQ(exchange(session, "GD0000001001\n", 210), "") << "not due before 250 ms";
    std::string single;
    session.collect(250, true, single);
    EXPECT_EQ(decodeChars(splitLines(single).at(2).substr(0, 4)), top + 250 - (1u << 24));
}

TEST(SimSession, ClockStepAndPauseAsTheHostSeesThem)
{
    SimConfig config; // paced: 25 ms scans
    config.faults.clockStepAfter = 3;
    config.faults.clockStepMs = -1000;
    config.faults.pauseAfter = 5;
    config.faults.pauseMs = 100;
    // MD0000009901000 asks for steps 0 to 99, and its count of 00 sets no bound, so the stream
    // runs until stopped.
    config.faults.badChecksumEvery = 10; // data lines; a scan of 100 steps has five
    SimSession session(config);
    std::vector<std::int64_t> numbers;
    std::vector<std::uint32_t> stamps;
    std::vector<bool> damaged;
    session.onScanSent = [&](std::int64_t scan, std::uint32_t stamp, bool bad) {
        numbers.push_back(scan);
        stamps.push_back(stamp);
        damaged.push_back(bad);
    };
    exchange(session, "MD0000009901000\n", 0);
    std::string out;
    session.collect(200, true, out); // scans 1 to 8 are due; the pause begins after the fifth
    // The pause starts when the fifth scan is handed out at 200 and lasts until 300, so at 250
    // there are 50 ms to wait.
    EXPECT_EQ(session.msUntilDue(250, true), 50) << "silent until the pause is over";
    session.collect(299, true, out);
    session.collect(300, true, out); // over: the stream goes on with the next scan, 13
    session.collect(350, true, out); // the scans of the pause are never sent
    constexpr std::uint32_t kTop = 1u << 24;
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 13, 14}));
    // From scan 4 on, the stamps carry the -1000 ms step: 100 - 1000 wraps to 2^24 - 900, and scan
    // 13 at 325 gives 2^24 - 675.
    EXPECT_EQ(stamps,
              (std::vector<std::uint32_t>{25, 50, 75, kTop - 900, kTop - 875, kTop - 675, kTop - 650}));
    // Lines 10, 20, 30 and 40 fall in scans 2, 4, 6 and 8 (made, never sent), 50 in scan 14.
    EXPECT_EQ(damaged, (std::vector<bool>{false, true, false, true, false, false, true}));
    // What went out is what the host reads: the same stamps, in order.
    std::vector<std::uint32_t> read;
    const auto lines = splitLines(out);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i].rfind("MD", 0) == 0 && lines[i + 1].rfind("99", 0) == 0)
            read.push_back(decodeChars(lines[i + 2].substr(0, 4)));
    EXPECT_EQ(read, stamps);
}
