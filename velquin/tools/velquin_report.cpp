// velquin-report IN.vqk OUTDIR [options]: pipe condition figures per cross-section of
// a sonar data file, with the settings of Velquin.INI.

#include "report/pipe_report.h"
#include "report/report_pdf.h"

#include "document/settings_location.h"
#include "project_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include <utility>
#include <vector>

namespace {

// The upper bound for --nominal-diameter, --width and --height, in metres.
constexpr double kMaxPipeSize = 12; // m

// Returns 2 so that main can return it directly as the usage exit code.
int usage(QTextStream& err, const QString& message)
{
    err << "velquin-report: " << message << '\n';
    err.flush();
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // The charts are drawn without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication rather than a QCoreApplication, because the chart pictures need it and must
    // run on its thread.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velquin-report"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Pipe condition figures per cross-section of a sonar data file (.vqk), measured against the "
        "pipe's as-built shape: sections.csv, observations.csv, profile.png, worst.png, points.ply, deviation-map.png and report.pdf in OUTDIR. The nominal shape and the conversion "
        "settings come from Velquin.INI (VELQUIN_INI names another file)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Sonar data file (.vqk)."));
    parser.addPositionalArgument(QStringLiteral("outdir"),
                                 QStringLiteral("Folder for the outputs (created when missing)."));
    const QCommandLineOption diameter(QStringLiteral("nominal-diameter"),
                                      QStringLiteral("Nominal circle diameter, metres."),
                                      QStringLiteral("m"));
    const QCommandLineOption shape(QStringLiteral("shape"),
                                   QStringLiteral("Nominal shape: circle, horseshoe or oval."),
                                   QStringLiteral("shape"));
    const QCommandLineOption width(QStringLiteral("width"),
                                   QStringLiteral("Horse shoe or oval width, metres."), QStringLiteral("m"));
    const QCommandLineOption height(
        QStringLiteral("height"), QStringLiteral("Horse shoe or oval height, metres."), QStringLiteral("m"));
    const QCommandLineOption ovalityLimit(QStringLiteral("ovality-limit"),
                                          QStringLiteral("Ovality flagged above P percent (default 5)."),
                                          QStringLiteral("P"), QStringLiteral("5"));
    const QCommandLineOption fillLimit(QStringLiteral("fill-limit"),
                                       QStringLiteral("Fill depth flagged above M metres (default 0.1)."),
                                       QStringLiteral("M"), QStringLiteral("0.1"));
    const QCommandLineOption deformationLimit(
        QStringLiteral("deformation-limit"),
        QStringLiteral("A dent or bulge of MM millimetres or more (or P% of the nominal diameter) is flagged "
                       "and observed (default 20)."),
        QStringLiteral("MM"), QStringLiteral("20"));
    const QCommandLineOption deflectionLimit(
        QStringLiteral("deflection-limit"), QStringLiteral("Deflection flagged above P percent (default 5)."),
        QStringLiteral("P"), QStringLiteral("5"));
    const QCommandLineOption gapLimit(
        QStringLiteral("gap-limit"),
        QStringLiteral("An arc of wall unseen wider than DEG degrees is a coverage gap (default 30)."),
        QStringLiteral("DEG"), QStringLiteral("30"));
    const QCommandLineOption sedimentLimit(
        QStringLiteral("sediment-limit"),
        QStringLiteral("Sediment of M metres or more is an observation (default 0.02)."), QStringLiteral("M"),
        QStringLiteral("0.02"));
    const QCommandLineOption asset(QStringLiteral("asset"), QStringLiteral("Asset reference for report.pdf."),
                                   QStringLiteral("text"));
    const QCommandLineOption run(QStringLiteral("run"), QStringLiteral("Survey run name for report.pdf."),
                                 QStringLiteral("text"));
    const QCommandLineOption direction(QStringLiteral("direction"),
                                       QStringLiteral("Direction of travel: upstream or downstream."),
                                       QStringLiteral("direction"));
    const QCommandLineOption sectionEvery(
        QStringLiteral("section-every"),
        QStringLiteral("Draw a cross-section every M metres in report.pdf (default 10, doubled as often as "
                       "needed to keep to 96 of them on a long run; every 10th section without chainage)."),
        QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption progress(
        QStringLiteral("progress"),
        QStringLiteral("Print \"progress F\" lines (F from 0 to 1) on standard output as the report runs."));
    const QCommandLineOption programName(QStringLiteral("program"),
                                         QStringLiteral("Program named in report.pdf as having made it."),
                                         QStringLiteral("text"));
    parser.addOptions({diameter, shape, width, height, ovalityLimit, fillLimit, deformationLimit,
                       deflectionLimit, gapLimit, sedimentLimit, asset, run, direction, sectionEvery,
                       progress, programName});
    // The survey header of report.pdf: who, where and what.
    ReportPdfInfo info;
    // Pairs each header option with the ReportPdfInfo field it fills. The chainage-reference help
    // text shows the field's value at this point, which is its default.
    const std::vector<std::pair<QCommandLineOption, QString*>> header = {
        {{QStringLiteral("client"), QStringLiteral("Client (asset owner) for report.pdf."),
          QStringLiteral("text")},
         &info.client},
        {{QStringLiteral("contractor"), QStringLiteral("Survey contractor for report.pdf."),
          QStringLiteral("text")},
         &info.contractor},
        {{QStringLiteral("operator"), QStringLiteral("Operator of the survey for report.pdf."),
          QStringLiteral("text")},
         &info.operatorName},
        {{QStringLiteral("start-node"), QStringLiteral("Start node (manhole) name."), QStringLiteral("text")},
         &info.startNode},
        {{QStringLiteral("finish-node"), QStringLiteral("Finish node (manhole) name."),
          QStringLiteral("text")},
         &info.finishNode},
        {{QStringLiteral("location"), QStringLiteral("Location (street, town)."), QStringLiteral("text")},
         &info.location},
        {{QStringLiteral("material"), QStringLiteral("Pipe material."), QStringLiteral("text")},
         &info.material},
        {{QStringLiteral("year-built"), QStringLiteral("Year the pipe was built."), QStringLiteral("text")},
         &info.yearBuilt},
        {{QStringLiteral("chainage-reference"),
          QStringLiteral("Where 0 m is and what measured the chainage (default \"%1\").")
              .arg(info.chainageReference),
          QStringLiteral("text")},
         &info.chainageReference},
        {{QStringLiteral("note"), QStringLiteral("A note for the cover, such as the water level or flow."),
          QStringLiteral("text")},
         &info.note},
    };
    for (const auto& [option, field] : header)
        parser.addOption(option);
    // Unlike parse(), process() ends the program itself on an unknown option, --help or --version.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        err << parser.helpText();
        err.flush();
        return 2;
    }

    PipeReportRequest request;
    request.input = args.at(0);
    request.outDir = args.at(1);
    request.iniPath = settingsIniPath();
    // Collects the result of every numeric option, so one bad value gives a single error after all
    // of them are read.
    bool ok = true;
    // An empty or non-numeric value, or one at or below 0, clears ok. The value is still returned,
    // and the caller checks ok later.
    const auto positive = [&parser, &ok](const QCommandLineOption& option) {
        bool good = false;
        const double v = parser.value(option).toDouble(&good);
        ok = ok && good && v > 0;
        return v;
    };
    // Pipe sizes the program itself allows; a size in millimetres by mistake is told.
    QString badSize;
    // Records only the first too-large size, and only while ok holds. It offers a hint when the
    // value divided by 1000 fits the range: --nominal-diameter 600 gives "did you mean 0.6 m?",
    // while 20000 gives no hint.
    const auto size = [&](const QCommandLineOption& option) {
        const double v = positive(option);
        if (ok && badSize.isEmpty() && v > kMaxPipeSize)
            badSize = QStringLiteral("--%1 %2 is outside 0 to 12 m%3")
                          .arg(option.names().constFirst(), parser.value(option),
                               v / 1000 > 0 && v / 1000 <= kMaxPipeSize
                                   ? QStringLiteral(": did you mean %1 m?").arg(v / 1000, 0, 'g', 6)
                                   : QString());
        return v;
    };
    if (parser.isSet(diameter))
        request.nominalDiameter = size(diameter);
    if (parser.isSet(width))
        request.width = size(width);
    if (parser.isSet(height))
        request.height = size(height);
    // A size over the limit is reported before the generic message. A size at or below 0 falls
    // through to that message.
    if (!badSize.isEmpty())
        return usage(err, badSize);
    request.limits.ovalityLimit = positive(ovalityLimit);
    request.limits.fillLimit = positive(fillLimit);
    // A trailing % makes the limit a share of the nominal diameter, strictly between 0 and 100, so
    // "5%" sets 5. Without it the value is in millimetres, so "20" sets 20. Only one of the two
    // fields is set.
    QString deformation = parser.value(deformationLimit).trimmed();
    if (deformation.endsWith(QLatin1Char('%'))) {
        deformation.chop(1);
        bool good = false;
        const double pct = deformation.toDouble(&good);
        ok = ok && good && pct > 0 && pct < 100;
        request.limits.deformationLimitPct = pct;
    } else {
        request.limits.deformationLimitMm = positive(deformationLimit);
    }
    request.limits.deflectionLimit = positive(deflectionLimit);
    request.limits.gapLimitDeg = positive(gapLimit);
    request.limits.sedimentLimit = positive(sedimentLimit);
    info.sectionEvery = positive(sectionEvery);
    // Reached when any length or limit failed to parse or was not above 0.
    if (!ok)
        return usage(err, QStringLiteral("a length or limit must be a number above 0 (see --help)"));
    // Only fields whose options were given are overwritten, so the chainage reference keeps its
    // default. simplified() collapses runs of whitespace.
    for (const auto& [option, field] : header)
        if (parser.isSet(option))
            *field = parser.value(option).simplified();
    info.asset = parser.value(asset);
    info.run = parser.value(run);
    // Lowercased before the check, so "Upstream" is accepted. An empty direction is allowed.
    info.direction = parser.value(direction).toLower();
    if (!info.direction.isEmpty() && info.direction != QLatin1String("upstream") &&
        info.direction != QLatin1String("downstream"))
        return usage(err, QStringLiteral("--direction is upstream or downstream"));
    info.program = parser.isSet(programName)
                       ? parser.value(programName)
                       : QStringLiteral("velquin-report %1").arg(QCoreApplication::applicationVersion());
    info.surveyPath = request.input;
    // Without --shape the request keeps its own default. An unknown name is echoed in lowercase.
    if (parser.isSet(shape)) {
        const QString name = parser.value(shape).toLower();
        if (name == QLatin1String("circle"))
            request.shape = NominalShape::Kind::Circle;
        else if (name == QLatin1String("horseshoe"))
            request.shape = NominalShape::Kind::HorseShoe;
        else if (name == QLatin1String("oval"))
            request.shape = NominalShape::Kind::Oval;
        else
            return usage(err, QStringLiteral("unknown shape '%1' (circle, horseshoe or oval)").arg(name));
    }

    // A spacing asked for is kept; the default one widens on a long run to keep the pages few.
    DrawnSections drawn(request.limits, info.sectionEvery,
                        parser.isSet(sectionEvery) ? 0 : DrawnSections::kDefaultMaxSpaced);
    // Called for each measured section during runPipeReport. drawn is captured by reference and
    // outlives the run.
    request.sectionTap = [&drawn](const MeasuredSection& section) { drawn.add(section); };
    // Whole lines, flushed, so a program reading them sees each as it comes; the pictures and
    // report.pdf take the last tenth.
    const bool showProgress = parser.isSet(progress);
    const auto tell = [&out, showProgress](double fraction) {
        if (!showProgress)
            return;
        out << "progress " << QString::number(fraction, 'f', 3) << '\n';
        out.flush();
    };
    // The run's fraction is scaled into 0 to 0.9: a half-done run prints "progress 0.450". The
    // line "progress 1.000" follows only once report.pdf is written.
    const PipeReport report = runPipeReport(request, [&tell](double f) { tell(f * 0.9); });
    // Called after the run whether or not it succeeded.
    drawn.finish();
    // Notes and warnings are printed before ok is checked, so they also appear when the run fails.
    // Each is prefixed with the input path.
    for (const QString& note : report.notes)
        err << request.input << ": " << note << '\n';
    for (const QString& warning : report.warnings)
        err << request.input << ": warning: " << warning << '\n';
    err.flush();
    if (!report.ok) {
        err << report.error << '\n';
        err.flush();
        return 1;
    }
    QString error;
    // If the PDF cannot be written the exit is 1, and neither the summary nor the final progress
    // line is printed.
    if (!writeReportPdf(report, drawn, info, nullptr, &error)) {
        err << error << '\n';
        err.flush();
        return 1;
    }
    tell(1.0);
    // The tests expect this line to start with the section count, as in "4 sections, worst
    // ovality".
    out << report.summary() << '\n';
    out << "written to " << request.outDir
        << ": sections.csv, observations.csv, profile.png, worst.png, points.ply, deviation-map.png, report.pdf\n";
    out.flush();
    return 0;
}
