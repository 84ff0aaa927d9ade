// Image engine figures: the scan converter per pixel beside a table-driven write of
// the same pixels, playback throughput without a window, and file conversion.

#include "display/playback_shots.h"
#include "display/scan_constants.h"
#include "display/scan_converter.h"
#include "display/sonar_image.h"
#include "document/playback_stepper.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"
#include "report/vqk_convert.h"
#include "survey_writer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The 40 shots span 36 degrees, and the benchmarks cycle through them in order.
constexpr int kAngles = 40; // shots cycled through, 0.9 degrees apart
constexpr int kSurveyRecords = 20000;

// Three 640-byte echo lines filled from seed 7 with levels 0 to 140. Every benchmark therefore
// paints identical data.
struct EchoFixture {
    std::array<std::uint8_t, 640> l0{}, l1{}, l2{};
    EchoFixture()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> level(0, 140);
        for (auto* line : {&l0, &l1, &l2})
            for (auto& b : *line)
                b = std::uint8_t(level(random));
    }
    // The pointers point into this fixture, so the fixture must outlive any use of them.
    EchoLines lines() const { return {l0.data(), l1.data(), l2.data(), 640}; }
};

// Only the angle and the zoom vary from shot to shot. Every other parameter is fixed, so runs stay
// comparable.
ScanParameters shotAt(double angle, double zoom)
{
    ScanParameters p;
    p.headAngle = angle;
    p.zoom = zoom;
    p.rangeCode = 10;
    p.rangeMetres = 1.0;
    p.pulseLength = 10;
    p.profileDispMode = 3;
    p.mixFactor = 0.5;
    return p;
}

// The function-local static builds the tables once, on the first call. The converter and
// pixelTable then share them.
const TrigTables& trig()
{
    static const TrigTables tables;
    return tables;
}

// The pixels one shot writes, as byte offsets and colour levels: what a painter that
// had everything precomputed would still have to store.
struct PixelTable {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> levels;
};

// For each sub-beam, walks outward one pixel at a time and stops once floor(r) passes centre - 2.
// It keeps only points with x and y in 1 to 1498. Each level is the weighted sum of the three echo
// lines scaled by 0.005, multiplied by mixFactor, and clamped to 1 to 117.
PixelTable pixelTable(const ScanParameters& shot, const EchoFixture& echo)
{
    PixelTable table;
    const int centre = scan::centrePixel(shot.zoom);
    const double offset = ScanConverter::radialOffset(shot);
    for (int j = 0; j < scan::kSubBeams; ++j) {
        const auto w = scan::kSubBeamWeights[j];
        // Sub-beams are 0.045 degrees apart, starting 0.9 degrees past the head angle.
        const int i = TrigTables::indexForAngle(shot.headAngle + 0.9 + j * 0.045);
        for (int k = 0; k < centre; ++k) {
            const double r = k + offset;
            if (std::floor(r) > centre - 2)
                break;
            // Each sample covers zoom pixels: at zoom 3, pixels k = 0, 1 and 2 all read sample 0.
            const int s = int(k / shot.zoom);
            const int sum = w.w1 * echo.l1[s] + w.w0 * echo.l2[s] + w.w2 * echo.l0[s];
            // For example, a sum of 20000 gives floor(100) × 0.5 = 50, which falls inside the
            // clamp.
            const int level = std::clamp(int(std::floor(sum * 0.005) * shot.mixFactor), 1, 117);
            const int x = int(std::floor(centre + trig().cosAt(i) * r));
            const int y = int(std::floor(centre + trig().sinAt(i) * r));
            if (x < 1 || x > 1498 || y < 1 || y > 1498)
                continue;
            // Each pixel takes three bytes, so the byte offset is y × stride + x × 3.
            table.offsets.push_back(std::uint32_t(y * SonarImage::kStride + x * 3));
            table.levels.push_back(std::uint8_t(level));
        }
    }
    return table;
}

// Averages over the same 40 shots that the benchmarks cycle through.
double averagePixels(double zoom, const EchoFixture& echo)
{
    double total = 0;
    for (int a = 0; a < kAngles; ++a)
        total += double(pixelTable(shotAt(a * 0.9, zoom), echo).offsets.size());
    return total / kAngles;
}

void BM_ScanConverterShot(benchmark::State& state)
{
    const double zoom = double(state.range(0));
    const EchoFixture echo;
    const CSonarBitmap colours;
    const ScanConverter converter(trig(), colours);
    auto image = std::make_unique<SonarImage>();
    std::vector<ScanParameters> shots;
    for (int a = 0; a < kAngles; ++a)
        shots.push_back(shotAt(a * 0.9, zoom));
    int n = 0;
    for (auto _ : state) {
        converter.paint(shots[n], echo.lines(), ProfileSample{900, 45}, *image);
        n = (n + 1) % kAngles;
        // ClobberMemory keeps the writes to the image from being optimised away.
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_shot"] = averagePixels(zoom, echo);
    // Multiplies the average pixels per shot by the iteration count, divides by elapsed time, and
    // then inverts the result. This turns it into time per pixel.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(averagePixels(zoom, echo),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same pixels written from a precomputed table: the floor any painter meets.
void BM_TableWriteBaseline(benchmark::State& state)
{
    const double zoom = double(state.range(0));
    const EchoFixture echo;
    const CSonarBitmap colours;
    // 118 entries, one for each level from 0 to 117, which covers the clamp in pixelTable. Each
    // colour entry's bytes are stored in reverse order.
    std::array<std::array<std::uint8_t, 3>, 118> bgr{};
    for (int level = 0; level <= 117; ++level) {
        const std::uint8_t* e = colours.entry(0, level);
        bgr[level] = {e[2], e[1], e[0]};
    }
    std::vector<PixelTable> tables;
    for (int a = 0; a < kAngles; ++a)
        tables.push_back(pixelTable(shotAt(a * 0.9, zoom), echo));
    auto image = std::make_unique<SonarImage>();
    std::uint8_t* bits = image->bits();
    int n = 0;
    for (auto _ : state) {
        const PixelTable& t = tables[n];
        const std::size_t count = t.offsets.size();
        for (std::size_t p = 0; p < count; ++p) {
            std::uint8_t* px = bits + t.offsets[p];
            const auto& c = bgr[t.levels[p]];
            px[0] = c[0];
            px[1] = c[1];
            px[2] = c[2];
        }
        n = (n + 1) % kAngles;
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(averagePixels(zoom, echo),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A 20,000-record survey written once by the head simulator's survey writer.
const QString& surveyFile()
{
    // The static directory keeps the file alive for the whole process, and the lambda writes the
    // file only on the first call.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("survey.vqk"));
        QString error;
        // qFatal ends the process if the survey cannot be written.
        if (!sim::writeSurvey(p, sim::PipeConfig{}, kSurveyRecords, 10, false, &error))
            qFatal("cannot write the survey: %s", qPrintable(error));
        return p;
    }();
    return path;
}

// Read + decode + paint every record of the file, no window, as playback at speed 0.
void BM_PlaybackThroughput(benchmark::State& state)
{
    QFile file(surveyFile());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open the survey");
        return;
    }
    SonarSettings settings;
    settings.zoom = double(state.range(0));
    settings.profileDispMode = 3;
    SwitchCommand command;
    auto image = std::make_unique<SonarImage>();
    const CSonarBitmap colours;
    ProfilePointOutput output;
    PlaybackShots shots(settings, command, *image, colours, &output);
    std::int64_t records = 0;
    for (auto _ : state) {
        // Rewinds the file and makes a new stepper on each pass, so every iteration replays the
        // whole file.
        file.seek(0);
        PlaybackStepper stepper(&file);
        for (;;) {
            const PlaybackStepper::Step step = stepper.step(shots);
            // Only records whose outcome is Painted are counted in records_per_s.
            records += step.outcome == PlaybackStepper::Outcome::Painted;
            // One pass ends when the stepper reports that it has wrapped.
            if (step.wrapped)
                break;
        }
    }
    state.counters["records_per_s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

// The whole velquin-convert job on the 20,000-record file, less process start-up.
void BM_ConvertFile(benchmark::State& state)
{
    QTemporaryDir out;
    QString sink;
    QTextStream stream(&sink);
    ConvertRequest request;
    request.input = surveyFile();
    request.output = out.filePath(QStringLiteral("survey.xyz"));
    // Points to an ini file in the fresh output directory, which nothing here creates.
    request.iniPath = out.filePath(QStringLiteral("missing.ini"));
    for (auto _ : state) {
        if (convertSonarFile(request, stream, stream) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        // The sink is cleared so the converter's messages do not pile up across iterations.
        sink.clear();
    }
    state.counters["records"] = kSurveyRecords;
}

} // namespace

// Arg is the zoom: 1 and 3.
BENCHMARK(BM_ScanConverterShot)->Arg(1)->Arg(3);
BENCHMARK(BM_TableWriteBaseline)->Arg(1)->Arg(3);
BENCHMARK(BM_PlaybackThroughput)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
