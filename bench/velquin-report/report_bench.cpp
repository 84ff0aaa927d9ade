// velquin-report on a 1,000,000-record survey (512 MB, eleven hours at 25 Hz): the
// figures with the CSVs and the point cloud, from the file on disk to the outputs on disk. The goal is under
// 3 s on one core and under 100 MB resident: on a shared machine read the CPU column, which counts this
// process alone; the resident peak of the report alone is measured on the tool itself
// (README, "Pipe condition report"), since this process also wrote the survey.

#include "report/pipe_report.h"
#include "report/report_pdf.h"
#include "survey_writer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSurveyRecords = 1000000;
constexpr int kPdfSurveyRecords = 200000; // the client's report's goal: under 4 s on one core

QString writeSurvey(const QTemporaryDir& dir, int records)
{
    const QString p = dir.filePath(QStringLiteral("survey-%1.vqk").arg(records));
    sim::PipeConfig pipe;
    pipe.fill = 0.08;
    sim::SurveyPlan plan;
    plan.records = records;
    plan.withOrientation = true;
    plan.distanceStep = 0.002;
    QString error;
    if (!sim::writeSurvey(p, pipe, plan, &error))
        qFatal("cannot write the survey: %s", qPrintable(error));
    return p;
}

const QString& pdfSurveyFile()
{
    static QTemporaryDir dir;
    static const QString path = writeSurvey(dir, kPdfSurveyRecords);
    return path;
}

const QString& surveyFile()
{
    static QTemporaryDir dir;
    static const QString path = writeSurvey(dir, kSurveyRecords);
    return path;
}

PipeReportRequest request(const QTemporaryDir& out)
{
    PipeReportRequest r;
    r.input = surveyFile();
    r.outDir = out.path();
    r.iniPath = out.filePath(QStringLiteral("missing.ini"));
    return r;
}

void BM_ReportFigures(benchmark::State& state)
{
    QTemporaryDir out;
    std::size_t sections = 0;
    for (auto _ : state) {
        const PipeReport report = runPipeReport(request(out));
        if (!report.ok) {
            state.SkipWithError("report failed");
            break;
        }
        sections = report.sections.size();
        benchmark::DoNotOptimize(report.observations.size());
    }
    state.counters["records"] = kSurveyRecords;
    state.counters["sections"] = double(sections);
}

// velquin-report as the tool runs it on 200,000 records: figures, CSVs, point cloud, the two
// pictures, the deviation map and report.pdf; the PDF's size per section is a counter.
void BM_ReportWithPdf(benchmark::State& state)
{
    QTemporaryDir out;
    std::size_t sections = 0;
    qint64 pdfBytes = 0;
    for (auto _ : state) {
        PipeReportRequest r = request(out);
        r.input = pdfSurveyFile();
        DrawnSections drawn(r.limits, 10);
        r.sectionTap = [&drawn](const MeasuredSection& section) { drawn.add(section); };
        const PipeReport report = runPipeReport(r);
        drawn.finish();
        ReportPdfInfo info;
        info.program = QStringLiteral("bench");
        QString error, pdf;
        if (!report.ok || !writeReportPdf(report, drawn, info, &pdf, &error)) {
            state.SkipWithError("report failed");
            break;
        }
        sections = report.sections.size();
        pdfBytes = QFileInfo(pdf).size();
    }
    state.counters["records"] = kPdfSurveyRecords;
    state.counters["sections"] = double(sections);
    state.counters["pdf_bytes"] = double(pdfBytes);
}

} // namespace

BENCHMARK(BM_ReportWithPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReportFigures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    surveyFile(); // written once, before any timing
    pdfSurveyFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
