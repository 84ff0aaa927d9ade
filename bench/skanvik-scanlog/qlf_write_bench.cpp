// Cost of writing one scan block of a full ME scan (1081 steps) through the log writer, plain
// and through zstd.
#include "scanlog/qlf_format.h"
#include "scanlog/rzt_log_handler.h"
#include "zsd/capture_mode.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSteps = 1081;
// The file is started afresh now and then so the benchmark does not fill the disk.
constexpr int kScansPerFile = 2000;

zsd::SensorDataArray scan(int maxValue, std::mt19937& random)
{
    std::uniform_int_distribution<int> value(0, maxValue);
    zsd::SensorDataArray a;
    for (int s = 0; s < kSteps; ++s)
        a.steps.push_back(zsd::EchoList{value(random)});
    a.converter = zsd::Converter(540, 1440, 0, kSteps - 1, 1);
    return a;
}

void writeScans(benchmark::State& state, const char* fileName, bool flush)
{
    std::mt19937 random(7);
    const zsd::SensorDataArray distances = scan(30000, random);
    const zsd::SensorDataArray intensities = scan(8000, random);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fileName));
    RztLogHandler log;
    int inFile = 0;
    std::int64_t bytes = 0;
    auto start = [&] {
        log.create(path);
        log.setFlush(flush);
        log.setCaptureMode(zsd::ME_Capture_mode);
        log.writeCaptureMode(zsd::ME_Capture_mode);
        inFile = 0;
    };
    start();
    for (auto _ : state) {
        if (inFile == kScansPerFile) {
            state.PauseTiming();
            log.close();
            start();
            state.ResumeTiming();
        }
        const int n = log.writeScan(distances, intensities, inFile);
        if (n < 0)
            state.SkipWithError("write failed");
        bytes += n;
        ++inFile;
    }
    log.close();
    state.SetBytesProcessed(bytes);
}

void BM_QlfWriteMeScanFlushed(benchmark::State& state)
{
    writeScans(state, "bench.qlf", true);
}
BENCHMARK(BM_QlfWriteMeScanFlushed)->Unit(benchmark::kMicrosecond);

void BM_QlfWriteMeScanGathered(benchmark::State& state)
{
    writeScans(state, "bench.qlf", false);
}
BENCHMARK(BM_QlfWriteMeScanGathered)->Unit(benchmark::kMicrosecond);

// A room seen through sensor noise, fresh in every scan: walls that change slowly from step to
// step, distances with a spread of 15 mm and intensities with a spread of 80.
std::vector<std::pair<zsd::SensorDataArray, zsd::SensorDataArray>> noisyRoom(int scans)
{
    std::mt19937 random(11);
    std::normal_distribution<double> distanceNoise(0, 15);
    std::normal_distribution<double> intensityNoise(0, 80);
    std::vector<std::pair<zsd::SensorDataArray, zsd::SensorDataArray>> room;
    for (int n = 0; n < scans; ++n) {
        zsd::SensorDataArray d, i;
        for (int s = 0; s < kSteps; ++s) {
            const double wall = 2000 + 1500 * std::abs(std::sin(s / 180.0));
            d.steps.push_back({static_cast<int>(wall + distanceNoise(random))});
            i.steps.push_back({static_cast<int>(3000 - wall / 4 + intensityNoise(random))});
        }
        d.converter = i.converter = zsd::Converter(540, 1440, 0, kSteps - 1, 1);
        room.emplace_back(std::move(d), std::move(i));
    }
    return room;
}

// Flushed ME blocks of a noisy room into a plain or a zstd scan log; "ratio" is the scan log's
// bytes over the bytes on disk.
void writeNoisyRoom(benchmark::State& state, const char* fileName)
{
    // More scans than zstd's window holds, so no scan is found again as a whole.
    const auto room = noisyRoom(256);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fileName));
    RztLogHandler log;
    int inFile = 0;
    double logBytes = 0;
    double diskBytes = 0;
    std::int64_t fileLogBytes = 0;
    auto start = [&] {
        log.create(path);
        log.setFlush(true);
        log.setCaptureMode(zsd::ME_Capture_mode);
        log.writeCaptureMode(zsd::ME_Capture_mode);
        inFile = 0;
        fileLogBytes = 0;
    };
    auto finish = [&] {
        log.close();
        logBytes += static_cast<double>(fileLogBytes);
        diskBytes += static_cast<double>(QFileInfo(path).size());
    };
    start();
    for (auto _ : state) {
        if (inFile == kScansPerFile) {
            state.PauseTiming();
            finish();
            start();
            state.ResumeTiming();
        }
        const auto& scan = room[static_cast<std::size_t>(inFile) % room.size()];
        const int n = log.writeScan(scan.first, scan.second, inFile);
        if (n < 0)
            state.SkipWithError("write failed");
        fileLogBytes += n;
        ++inFile;
    }
    finish();
    state.SetBytesProcessed(static_cast<std::int64_t>(logBytes));
    state.counters["ratio"] = diskBytes > 0 ? logBytes / diskBytes : 0;
}

void BM_QlfWriteNoisyRoomPlain(benchmark::State& state)
{
    writeNoisyRoom(state, "bench.qlf");
}
BENCHMARK(BM_QlfWriteNoisyRoomPlain)->Unit(benchmark::kMicrosecond);

void BM_QlfWriteNoisyRoomZstd(benchmark::State& state)
{
    writeNoisyRoom(state, "bench.qlf.zst");
}
BENCHMARK(BM_QlfWriteNoisyRoomZstd)->Unit(benchmark::kMicrosecond);

// The data line alone, for comparison with the whole block.
void BM_QlfDataLineMe(benchmark::State& state)
{
    std::mt19937 random(7);
    const zsd::SensorDataArray distances = scan(30000, random);
    const zsd::SensorDataArray intensities = scan(8000, random);
    QByteArray line;
    for (auto _ : state) {
        line.clear();
        qlf::appendDataLine(line, zsd::ME_Capture_mode, distances, intensities);
        benchmark::DoNotOptimize(line.constData());
    }
}
BENCHMARK(BM_QlfDataLineMe)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
