// What a finished cross-section costs the user-interface thread with the Pipe Run panel shown:
// measuring it (the report's run, after the step) and adding it to the panel with the repaint
// that follows. Sections are of a 1 m pipe with a dent, 600 points a turn.

#include "display/measured_sections.h"
#include "shell/pipe_run_panel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPointsPerTurn = 600;

std::vector<SectionPoint> dentedTurns(int turns)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.002);
    std::vector<SectionPoint> points;
    for (int i = 0; i < turns * kPointsPerTurn; ++i) {
        const double angle = std::fmod(i * 360.0 / kPointsPerTurn, 360.0);
        const double bearing = angle * kPi / 180;
        double r = 0.5;
        const double fromDent = std::remainder(bearing - 2 * kPi / 6, 2 * kPi); // 2 o'clock
        const double halfArc = 20 * kPi / 180;
        if (std::fabs(fromDent) < halfArc)
            r -= 0.06 * 0.5 * (1 + std::cos(kPi * fromDent / halfArc));
        r += noise(random);
        SectionPoint p;
        p.x = float(r * std::sin(bearing) - 0.05);
        p.y = float(r * std::cos(bearing) + 0.03);
        p.z = float(10 + 0.001 * i);
        p.zValid = true;
        p.angle = angle;
        p.record = i + 1;
        points.push_back(p);
    }
    return points;
}

NominalShape onePipe()
{
    NominalShape shape;
    shape.diameter = 1.0;
    return shape;
}

std::vector<MeasuredSection> measuredSections(int turns)
{
    std::vector<MeasuredSection> sections;
    PipeRun run(onePipe(), PipeLimits(),
                [&sections](MeasuredSection&& s) { sections.push_back(std::move(s)); });
    for (const SectionPoint& p : dentedTurns(turns))
        run.add(p);
    run.finish();
    return sections;
}

// The feed's share: one section through the report's measurement.
void BM_MeasureSection(benchmark::State& state)
{
    const std::vector<SectionPoint> points = dentedTurns(1);
    PipeSection section;
    section.number = 1;
    section.points = points;
    section.coverage = 360;
    section.complete = true;
    const SectionAnalyser analyser(onePipe());
    for (auto _ : state)
        benchmark::DoNotOptimize(measureSection(analyser, PipeLimits(), 0, section));
}
BENCHMARK(BM_MeasureSection)->Unit(benchmark::kMillisecond);

// The panel's share: the new column into the map and strip, the observation list, and the
// repaint of the panel at an operator's size.
void BM_AddSectionToPanel(benchmark::State& state)
{
    const std::vector<MeasuredSection> sections = measuredSections(12);
    PipeRunPanel panel;
    panel.setNominal(onePipe());
    panel.restart();
    panel.resize(520, 640);
    panel.show();
    QApplication::processEvents();
    QImage target(panel.chart()->size(), QImage::Format_RGB32);
    std::size_t next = 0;
    for (auto _ : state) {
        panel.addSection(sections[next++ % sections.size()], -1);
        panel.chart()->render(&target);
    }
    state.counters["columns"] = panel.map().size();
}
BENCHMARK(BM_AddSectionToPanel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
