// Cost of writing one scan block of a full ME scan (1081 steps) through the log writer.
#include "logging/rzt_log_handler.h"
#include "logging/qlf_format.h"
#include "zsd/capture_mode.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <random>

namespace {

// Every scan built here has this many single-echo steps.
constexpr int steps = 1081;
// The file is started afresh now and then so the benchmark does not fill the disk.
constexpr int scansPerFile = 2000;

// Builds one array of `steps` single-echo steps, each value drawn uniformly from 0 to maxValue
// inclusive. The generator is passed by reference, so two calls in a row give different arrays,
// but the whole sequence repeats from the caller's seed.
zsd::SensorDataArray scan(int maxValue, std::mt19937& random)
{
    std::uniform_int_distribution<int> value(0, maxValue);
    zsd::SensorDataArray a;
    for (int s = 0; s < steps; ++s)
        a.steps.push_back(zsd::EchoList{value(random)});
    a.converter = zsd::Converter(540, 1440, 0, steps - 1, 1);
    return a;
}

void writeScans(benchmark::State& state, const char* fileName, bool flush)
{
    // The seed is fixed, so every run writes the same distances and intensities and the figures
    // stay comparable between runs.
    std::mt19937 random(7);
    const zsd::SensorDataArray distances = scan(30000, random);
    const zsd::SensorDataArray intensities = scan(8000, random);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fileName));
    RztLogHandler log;
    int inFile = 0;
    std::int64_t bytes = 0;
    // Creates the log at the same path and writes the capture mode before any scan is written. It
    // resets inFile, so each file's scan index starts again at 0.
    auto start = [&] {
        log.create(path);
        log.setFlush(flush);
        log.setCaptureMode(zsd::ME_Capture_mode);
        log.writeCaptureMode(zsd::ME_Capture_mode);
        inFile = 0;
    };
    start();
    for (auto _ : state) {
        // After 2000 scans the file is closed and started again with timing paused. This keeps the
        // close and create cost out of the per-scan time.
        if (inFile == scansPerFile) {
            state.PauseTiming();
            log.close();
            start();
            state.ResumeTiming();
        }
        // The value returned by writeScan is summed as bytes written. A negative value marks the
        // run with an error.
        const int n = log.writeScan(distances, intensities, inFile);
        if (n < 0)
            state.SkipWithError("write failed");
        bytes += n;
        ++inFile;
    }
    log.close();
    // Reports the bytes written in the timed loop, so the results show throughput beside the time
    // per scan.
    state.SetBytesProcessed(bytes);
}

void BM_QlfWriteMeScanFlushed(benchmark::State& state)
{
    writeScans(state, "bench.qlf", true);
}
BENCHMARK(BM_QlfWriteMeScanFlushed)->Unit(benchmark::kMicrosecond);

void BM_QlfWriteMeScanGathered(benchmark::State& state)
{
    // This differs from the flushed case only in the argument passed to setFlush.
    writeScans(state, "bench.qlf", false);
}
BENCHMARK(BM_QlfWriteMeScanGathered)->Unit(benchmark::kMicrosecond);

// The data line alone, for comparison with the whole block.
void BM_QlfDataLineMe(benchmark::State& state)
{
    std::mt19937 random(7);
    const zsd::SensorDataArray distances = scan(30000, random);
    const zsd::SensorDataArray intensities = scan(8000, random);
    QByteArray line;
    for (auto _ : state) {
        line.clear();
        // Builds only the data line into a buffer that is cleared on each pass, with no file I/O.
        // DoNotOptimize keeps the result from being discarded.
        qlf::appendDataLine(line, zsd::ME_Capture_mode, distances, intensities);
        benchmark::DoNotOptimize(line.constData());
    }
}
BENCHMARK(BM_QlfDataLineMe)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before any benchmark runs, so code that reads the application name or version during the
    // runs sees these values.
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
