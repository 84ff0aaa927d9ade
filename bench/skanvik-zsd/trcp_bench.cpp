// Reply decoding from memory and capture throughput against the scanner simulator.
#include "zsd/rzt_device.h"
#include "zsd/tcp_device.h"
#include "zsd/trcp_codec.h"
#include "zsd/trcp_handler.h"

#include "scripted_connection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <memory>

using namespace zsd;

namespace {

// Steps in every reply built here. The decoded arrays are checked against this count after each
// benchmark.
constexpr int kSteps = 1081;

// A reply as the scanner sends it: distances near 4 m, intensities near 5000, `echoes` per step.
QByteArray makeReply(const QByteArray& echo, int echoes)
{
    std::vector<std::vector<int>> d(kSteps), i(kSteps);
    for (int s = 0; s < kSteps; ++s)
        for (int e = 0; e < echoes; ++e) {
            // Distances stay within 4000 to 4899 and intensities within 4301 to 5000. For example,
            // step 10 at echo 1 gives a distance of 4000 + (70 + 300) % 900 = 4370 and an
            // intensity of 5000 - 30 = 4970.
            d[s].push_back(4000 + (s * 7 + e * 300) % 900);
            i[s].push_back(5000 - (s * 3) % 700);
        }
    return test::rangeReply(echo, "99", 123456, test::encodeSteps(d, &i, 3));
}

// The whole reader: lines, checksums, echo, status, time stamp and data, through a connection.
void readReply(benchmark::State& state, const QByteArray& reply, std::size_t expectedSteps)
{
    // The connection is refilled with the same reply on every pass, and the handler reads from it
    // as it would read from a live stream.
    test::ScriptedConnection connection;
    connection.setConnected(true);
    TrcpHandler handler;
    handler.setConnection(&connection);
    SensorDataArray distances, intensities;
    for (auto _ : state) {
        // Clearing and refilling the connection is untimed, so only receiveRangeData is measured.
        state.PauseTiming();
        connection.clear();
        connection.feed(reply);
        state.ResumeTiming();
        ReplyInfo info;
        int timestamp = 0;
        handler.receiveRangeData(distances, intensities, info, timestamp);
        benchmark::DoNotOptimize(distances.steps.data());
    }
    // Checked once, after the loop, against the arrays that the last decode left behind.
    if (distances.steps.size() != expectedSteps)
        state.SkipWithError("reply did not decode to the expected steps");
    state.SetItemsProcessed(state.iterations());
}

// Only the data lines: checksum and decoding of lines already split from the stream. With a
// pool the echo lists of the previous scan are reused, as the handler does when its caller
// passes the same arrays again; without, every step gets a new list.
void decodeLines(benchmark::State& state, const QByteArray& reply, int kind, bool reuse)
{
    // Skips the first three lines of the reply, so only the data lines remain. Trailing empty
    // pieces left by the final newline are removed, so the decoder is never fed an empty line.
    QList<QByteArray> lines = reply.split('\n').mid(3);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SensorDataArray distances, intensities;
    trcp::StepPool pool;
    for (auto _ : state) {
        // With reuse, the pool takes back the previous pass's echo lists. Without it, both arrays
        // are emptied and each step gets a new list.
        if (reuse) {
            pool.reclaim(distances, intensities);
        } else {
            distances.steps.clear();
            intensities.steps.clear();
        }
        // A new decoder is made on every pass and writes into the same two arrays. It is given the
        // same 3 that makeReply passes to encodeSteps.
        trcp::DataLineDecoder decoder(kind, 3, distances, intensities, reuse ? &pool : nullptr);
        for (const QByteArray& line : lines) {
            if (!trcp::checksumValid(line.constData(), line.size()))
                state.SkipWithError("bad checksum");
            // The whole line is checked first, then fed to the decoder without its last byte.
            decoder.feed(line.constData(), line.size() - 1);
        }
        benchmark::DoNotOptimize(distances.steps.data());
    }
    if (distances.steps.size() != static_cast<std::size_t>(kSteps))
        state.SkipWithError("lines did not decode to the expected steps");
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadMeReply(benchmark::State& state)
{
    readReply(state, makeReply("ME0000108001000", 1), kSteps);
}
BENCHMARK(BM_ReadMeReply)->Unit(benchmark::kMicrosecond);

void BM_ReadNeReply3Echoes(benchmark::State& state)
{
    // Same scan as the ME case, but with three echoes per step for both distance and intensity.
    readReply(state, makeReply("NE0000108001000", 3), kSteps);
}
BENCHMARK(BM_ReadNeReply3Echoes)->Unit(benchmark::kMicrosecond);

void BM_DecodeMeDataLines(benchmark::State& state)
{
    decodeLines(state, makeReply("ME0000108001000", 1), ME_Reply, false);
}
BENCHMARK(BM_DecodeMeDataLines)->Unit(benchmark::kMicrosecond);

void BM_DecodeNeDataLines3Echoes(benchmark::State& state)
{
    decodeLines(state, makeReply("NE0000108001000", 3), NE_Reply, false);
}
BENCHMARK(BM_DecodeNeDataLines3Echoes)->Unit(benchmark::kMicrosecond);

void BM_DecodeMeDataLinesReused(benchmark::State& state)
{
    decodeLines(state, makeReply("ME0000108001000", 1), ME_Reply, true);
}
BENCHMARK(BM_DecodeMeDataLinesReused)->Unit(benchmark::kMicrosecond);

void BM_DecodeNeDataLines3EchoesReused(benchmark::State& state)
{
    decodeLines(state, makeReply("NE0000108001000", 3), NE_Reply, true);
}
BENCHMARK(BM_DecodeNeDataLines3EchoesReused)->Unit(benchmark::kMicrosecond);

// Scans per second from an unpaced simulator on loopback; the simulator is stopped by its own
// process id when the benchmark ends.
void captureFromSimulator(benchmark::State& state, int mode)
{
    // The simulator is looked for next to this binary. If it is absent, the benchmark is skipped
    // before any process is started.
    const QString sim = QCoreApplication::applicationDirPath() + "/skanvik-sim";
    if (!QFileInfo::exists(sim)) {
        state.SkipWithError("skanvik-sim not built");
        return;
    }
    QProcess process;
    // Port 0 lets the simulator pick its port, which it reports on its first line of output.
    process.start(sim, {"--tcp", "127.0.0.1:0", "--no-pace"});
    QByteArray out;
    // Collects output until a whole line has arrived. Each wait gives up after 5 s.
    while (!out.contains('\n') && process.waitForReadyRead(5000))
        out += process.readAllStandardOutput();
    const int port = out.left(out.indexOf('\n')).trimmed().split(':').last().toInt();

    TcpDevice tcp;
    RztDevice device;
    device.setConnection(&tcp);
    if (port <= 0 || !device.connect("127.0.0.1", port) || !device.loadSensorInfo()) {
        state.SkipWithError("could not connect to skanvik-sim");
    } else {
        device.setCaptureMode(mode);
        SensorDataArray d, i;
        int timestamp = 0;
        // This first reply is thrown away, so the timed loop counts only scans.
        device.capture(d, i, timestamp); // a stream's acknowledgement
        std::int64_t scans = 0;
        for (auto _ : state)
            scans += device.capture(d, i, timestamp) == kSteps;
        state.counters["scans/s"] =
            benchmark::Counter(static_cast<double>(scans), benchmark::Counter::kIsRate);
        if (scans < state.iterations())
            state.counters["failed"] = static_cast<double>(state.iterations() - scans);
        device.disconnect();
    }
    // The simulator is asked to stop first, and killed only if it has not finished within 3 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void BM_CaptureGdFromSimulator(benchmark::State& state)
{
    captureFromSimulator(state, GD_Capture_mode);
}
// Measures wall-clock time, which includes the time spent waiting on the simulator's socket.
BENCHMARK(BM_CaptureGdFromSimulator)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CaptureMdFromSimulator(benchmark::State& state)
{
    captureFromSimulator(state, MD_Capture_mode);
}
BENCHMARK(BM_CaptureMdFromSimulator)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Constructed first so that applicationDirPath can locate the simulator.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
