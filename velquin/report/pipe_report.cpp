/*
 * Turns a recorded survey file into a pipe report: per-section figures, coded observations and a
 * classified point cloud. runPipeReport checks the input and every output path before doing any
 * work, then steps through the file. ProfileTrack passes points to PipeRun and head settings to
 * onRecord, and PipeRun hands each finished section to onSection. onSection writes the section's
 * points to a temporary file, logs observations, keeps the worst sections and watches chainage for
 * reversals. After the last step, the sections and observations are written as CSV, and the PLY is
 * written as its header, which needs the final vertex count, followed by a copy of the temporary
 * file. The other functions here format CSV rows, observation codes and the one-line summary.
 */
#include "report/pipe_report.h"

#include "report/profile_track.h"
#include "report/tool_messages.h"
#include "report/windowed_file.h"

#include "document/live_pipe_figures.h"
#include "document/output_files.h"
#include "document/settings_ini.h"
#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The columns follow the order of the fields built in sectionCsvRow, 27 on each side. A change to
// one must be made to the other.
const char* const kSectionsCsvHeader =
    "section,first_record,last_record,date,time,chainage_m,points,coverage_deg,centre_x_m,centre_y_m,"
    "fit_diameter_m,mean_diameter_m,min_diameter_m,max_diameter_m,ovality_pct,deflection_pct,area_m2,"
    "area_pct_nominal,fill_depth_m,flags,capacity_loss_pct,sediment_area_m2,sediment_volume_m3,"
    "max_deformation_mm,deformation_clock,wall_seen_deg,note";

// These columns are added after the observation log's own columns, in the same order that
// observationCodeCsv writes its values.
const char* const kObservationCodeColumns = "code,quantification,quantification_unit";

namespace {

// The size of each read when the temporary cloud is copied into the PLY after its header.
constexpr qint64 kCopyChunk = 1 << 20; // bytes
// A section starting this far behind the last one's end is the cable pulled back, not
// the jitter of the distance counter.
constexpr double kReverseSlack = 0.05; // m
// Only the warnings are capped. Every reversal point still goes into chainageReversals.
constexpr int kMaxReversalWarnings = 10;
// Only the list is capped. headSettingChanges keeps counting every change.
constexpr std::size_t kMaxHeadSettingsListed = 12;

// A missing or non-finite value gives an empty cell rather than "nan" or "inf".
QByteArray number(bool have, double value, int decimals)
{
    if (!have || !std::isfinite(value))
        return {};
    return QByteArray::number(value, 'f', decimals);
}

QByteArray number(const std::optional<double>& value, int decimals)
{
    return number(value.has_value(), value.value_or(0.0), decimals);
}

// The report is taken by value, so the paths already filled in are kept in the failed result. The
// error reads "path: message".
PipeReport failed(PipeReport report, const QString& path, const QString& message)
{
    report.ok = false;
    report.error = path + QStringLiteral(": ") + message;
    return report;
}

// vertices must equal the number of lines that follow, or readers will misread the file. The
// chainage flag only chooses which meaning of z the comment line gives.
QByteArray plyHeader(long long vertices, bool chainage)
{
    QByteArray out = "ply\nformat ascii 1.0\n";
    out += chainage
               ? "comment velquin-report: x, y across the pipe (m), z chainage (m)\n"
               : "comment velquin-report: x, y across the pipe (m), z record number (no external distance)\n";
    out += "comment class: 0 wall, 1 deformation, 2 sediment, 3 debris\n";
    out += "element vertex " + QByteArray::number(vertices) + '\n';
    // Point-cloud programs keep only the properties they know; the scalar_ prefix makes
    // CloudCompare read the section and the class as scalar fields.
    out += "property float x\nproperty float y\nproperty float z\nproperty int scalar_section\n"
           "property int scalar_class\nend_header\n";
    return out;
}

// "%.4f" without printf, which would take most of the report's time on a long survey.
void appendFixed4(QByteArray& out, double value)
{
    // Non-finite or very large values fall back to snprintf, which keeps value × 10000 well inside
    // long long below.
    if (!std::isfinite(value) || std::fabs(value) > 1e12) {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.4f", value);
        out.append(text, std::min<int>(n, int(sizeof text) - 1));
        return;
    }
    // The value is rounded once at four decimals and split into whole and fraction. For example
    // -1.23456 gives scaled -12346, so "-", then whole 1, then fraction 2346, giving "-1.2346".
    long long scaled = std::llround(value * 10000);
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    char digits[24];
    int n = 0;
    long long whole = scaled / 10000;
    // The digits come out last first, so they are gathered in reverse and emitted backwards. The
    // do loop still writes "0" when the whole part is zero.
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0)
        out += digits[--n];
    // The fraction always gives four digits, leading zeros included: 5 becomes ".0005".
    const int fraction = int(scaled % 10000);
    const char tail[5] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                          char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
    out.append(tail, 5);
}

// A section's sediment volume: its area over its length along the run.
std::optional<double> sedimentVolume(const SectionResult& s)
{
    // Any one of the three values missing means no volume. fabs keeps the volume positive when a
    // section runs against the chainage.
    if (!s.figures.sedimentArea || !s.chainage || !s.chainageEnd)
        return std::nullopt;
    return *s.figures.sedimentArea * std::fabs(*s.chainageEnd - *s.chainage);
}

} // namespace

QByteArray sectionCsvRow(const SectionResult& s, const NominalShape& nominal)
{
    const SectionFigures& f = s.figures;
    // The centre columns are blank unless the shape fit is valid. Coverage and wall seen are
    // always written unless they are not finite.
    const bool centre = f.shape.valid;
    QList<QByteArray> fields;
    fields << QByteArray::number(s.number) << QByteArray::number(s.firstRecord)
           << QByteArray::number(s.lastRecord) << s.date.toLatin1() << s.time.toLatin1()
           << number(s.chainage, 3) << QByteArray::number(s.points) << number(true, s.coverage, 1)
           << number(centre, f.shape.cx, 4) << number(centre, f.shape.cy, 4) << number(f.fitDiameter, 4)
           << number(f.meanDiameter, 4) << number(f.minDiameter, 4) << number(f.maxDiameter, 4)
           << number(f.ovality, 2) << number(f.deflection, 2) << number(f.area, 4) << number(f.areaPercent, 2)
           << number(f.fillDepth, 4) << s.flags().toLatin1() << number(f.capacityLoss, 2)
           << number(f.sedimentArea, 4) << number(sedimentVolume(s), 4) << number(f.maxDeformationMm, 1)
           << number(f.deformationClock, 2) << number(true, f.wallSeenDegrees, 0)
           << sectionFailureText(f.failure, nominal).toUtf8();
    return fields.join(',');
}

// Deformation is coded BAA and sediment BBC. A coverage gap gets no code and no quantification, so
// its three cells are empty.
ObservationCode observationCode(const Observation& o, const NominalShape& nominal)
{
    ObservationCode c;
    switch (o.type) {
    case Observation::Type::DeformationIn:
    case Observation::Type::DeformationOut: {
        c.code = QStringLiteral("BAA");
        // A dent shortens the dimension through it by its depth; a bulge lengthens it.
        const double smallest = nominal.nominalDiameter();
        // The depth in millimetres is turned into metres and taken as a percentage of the nominal
        // diameter: 25 mm in a 0.5 m pipe gives 5 %.
        if (o.maxDepthMm && smallest > 0)
            c.quantification = 100 * std::fabs(*o.maxDepthMm) / 1000 / smallest;
        break;
    }
    case Observation::Type::Sediment: {
        c.code = QStringLiteral("BBC");
        const double full = nominal.area();
        if (o.area && full > 0)
            c.quantification = 100 * *o.area / full;
        break;
    }
    case Observation::Type::CoverageGap: break;
    }
    // The unit is written only when there is a number to go with it.
    if (c.quantification)
        c.unit = QStringLiteral("%");
    return c;
}

QByteArray observationCodeCsv(const Observation& o, const NominalShape& nominal)
{
    const ObservationCode c = observationCode(o, nominal);
    return c.code.toLatin1() + ',' + number(c.quantification, 1) + ',' + c.unit.toLatin1();
}

QString PipeReport::summary() const
{
    int flagged = 0;
    const SectionResult* worst = nullptr;
    const SectionResult* deepest = nullptr;
    for (const SectionResult& s : sections) {
        // A section counts once however many flags it has. With strict comparisons the earliest
        // section wins a tie.
        flagged += s.ovalityFlag || s.fillFlag || s.coverageFlag || s.deformationFlag;
        if (s.figures.ovality && (!worst || *s.figures.ovality > *worst->figures.ovality))
            worst = &s;
        if (s.figures.fillDepth && (!deepest || *s.figures.fillDepth > *deepest->figures.fillDepth))
            deepest = &s;
    }
    const auto where = [this](const SectionResult& s) {
        // The place is given in metres only when the survey has chainage and this section has a
        // value. Otherwise the section's first record is used.
        return haveChainage && s.chainage
                   ? QStringLiteral("section %1 at %2 m").arg(s.number).arg(*s.chainage, 0, 'f', 2)
                   : QStringLiteral("section %1 at record %2").arg(s.number).arg(s.firstRecord);
    };
    QString text = QStringLiteral("%1 sections").arg(sections.size());
    text += worst ? QStringLiteral(", worst ovality %1 % (%2)")
                        .arg(*worst->figures.ovality, 0, 'f', 2)
                        .arg(where(*worst))
                  : QStringLiteral(", no ovality");
    text += deepest ? QStringLiteral(", deepest fill %1 m (%2)")
                          .arg(*deepest->figures.fillDepth, 0, 'f', 3)
                          .arg(where(*deepest))
                    : QStringLiteral(", no fill depth");
    text += QStringLiteral(", %1 flagged, %2 observations").arg(flagged).arg(observations.size());
    return text;
}

PipeReport runPipeReport(const PipeReportRequest& request, const std::function<void(double)>& progress,
                         const std::atomic<bool>* cancel)
{
    PipeReport report;
    report.limits = request.limits;
    // A negative gap limit is treated as zero.
    report.limits.gapLimitDeg = std::max(0.0, report.limits.gapLimitDeg);
    const QString& input = request.input;
    // The type check looks only at the last three letters of the path, in any case.
    if (input.right(3).toLower() != QLatin1String("vqk"))
        return failed(report, input, toolmsg::kWrongType);
    // A directory is refused here, since opening it might not fail clearly.
    if (QFileInfo(input).isDir())
        return failed(report, input, toolmsg::kOpenError);
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return failed(report, input, QStringLiteral("%1 (%2)").arg(toolmsg::kOpenError, file.errorString()));
    if (file.size() < toolmsg::kMinimumFileSize)
        return failed(report, input, toolmsg::kNoData);

    const QDir outDir(request.outDir);
    if (!QDir().mkpath(request.outDir))
        return failed(report, request.outDir, QStringLiteral("cannot create the output folder"));
    report.csvPath = outDir.filePath(QStringLiteral("sections.csv"));
    report.observationsPath = outDir.filePath(QStringLiteral("observations.csv"));
    report.plyPath = outDir.filePath(QStringLiteral("points.ply"));
    report.profilePicture = outDir.filePath(QStringLiteral("profile.png"));
    report.worstPicture = outDir.filePath(QStringLiteral("worst.png"));
    // The PDF and its map are written later, from these sections, but checked with the rest.
    const QStringList outputs{report.csvPath,
                              report.observationsPath,
                              report.plyPath,
                              report.profilePicture,
                              report.worstPicture,
                              outDir.filePath(QStringLiteral("deviation-map.png")),
                              outDir.filePath(QStringLiteral("report.pdf"))};
    const QString clash = clashingOutput({input}, outputs);
    if (!clash.isEmpty())
        return failed(report, clash, toolmsg::kSameFile);
    QString refusal;
    const QString refused = refusedOutput(outputs, &refusal);
    if (!refused.isEmpty())
        return failed(report, refused, QStringLiteral("cannot write there, %1").arg(refusal));

    SonarSettings settings;
    if (request.settings) {
        settings = *request.settings;
    } else {
        SettingsIoOptions options; // as at start-up: playback is not on yet
        loadSettingsFile(request.iniPath, settings, options);
    }
    // The mounting sense and the command are set from the settings the same way, whether they came
    // from the request or from the ini file.
    pairMountingSense(settings);
    SwitchCommand command;
    applyLoadedSettings(settings, command);
    NominalShape nominal = NominalShape::fromSettings(settings);
    // Each shape figure given on the request overrides the one from the settings.
    if (request.shape)
        nominal.kind = *request.shape;
    if (request.nominalDiameter)
        nominal.diameter = *request.nominalDiameter;
    if (request.width)
        nominal.width = *request.width;
    if (request.height)
        nominal.height = *request.height;
    report.nominal = nominal;
    // A deformation limit given as a share of the diameter is millimetres for this pipe.
    report.limits.deformationLimitMm = report.limits.deformationMm(nominal.nominalDiameter());

    // The point cloud's vertices go to a file beside the outputs as the sections
    // close; the count its header needs is known only at the end.
    QTemporaryFile cloud(outDir.filePath(QStringLiteral(".points-XXXXXX")));
    if (!cloud.open())
        return failed(report, report.plyPath, cloud.errorString());
    long long vertices = 0;
    // Write failures are only latched here and reported after the stepping, at the PLY stage.
    bool cloudFailed = false;
    bool anyChainage = false;

    ObservationLog observations(report.limits);
    bool mismatchTold = false; // one warning for the survey
    int travel = 0;            // +1 chainage growing, -1 falling, 0 not known yet
    double extreme = 0;        // m, furthest chainage of this direction
    int reversals = 0;
    long long echoes = 0;
    report.nominalOvality = nominalOvality(nominal);
    // Ovality is made relative to the nominal shape before anything reads it. The CSV, the
    // worst-section choice and the summary all see the changed value.
    const auto onSection = [&](MeasuredSection&& section) {
        anyChainage = anyChainage || section.chainage.has_value();
        // A horse shoe or oval is not round by design: the client reads the change from its
        // own shape, which is also what the flag was raised on.
        if (section.figures.ovality)
            *section.figures.ovality -= report.nominalOvality;
        QByteArray lines;
        lines.reserve(int(section.cloud.size()) * 48);
        // Each vertex line is "x y z section class". The class is written as one digit, so kind
        // must stay within 0..9.
        const QByteArray tail = ' ' + QByteArray::number(section.number) + ' ';
        for (const ClassifiedPoint& p : section.cloud) {
            appendFixed4(lines, double(p.x));
            lines += ' ';
            appendFixed4(lines, double(p.y));
            lines += ' ';
            // z: chainage when the records carry one, else the record number.
            appendFixed4(lines, p.zValid ? double(p.z) : double(p.record));
            lines += tail;
            lines += char('0' + int(p.kind));
            lines += '\n';
        }
        vertices += (long long)section.cloud.size();
        cloudFailed = cloudFailed || cloud.write(lines) != lines.size();
        observations.add(section);

        const SectionFigures& f = section.figures;
        // A slot is replaced only by a strictly larger value. The copy is taken before the cloud
        // is cleared below, so a kept section keeps its points.
        const auto keep = [&section](std::optional<MeasuredSection>& slot, const std::optional<double>& value,
                                     const auto& current) {
            if (value && (!slot || *value > *current(*slot)))
                slot = section;
        };
        keep(report.worstOvality, f.ovality, [](const MeasuredSection& s) { return s.figures.ovality; });
        keep(report.deepestFill, f.fillDepth, [](const MeasuredSection& s) { return s.figures.fillDepth; });
        echoes += section.figures.wallPoints;
        // The cable pulled back (or run in again): said where, since the figures along
        // the run fold over there.
        if (section.chainage && section.chainageEnd) {
            const double from = *section.chainage, to = *section.chainageEnd;
            // Movement within the 0.05 m slack gives direction 0. For example 10.00 to 10.03 m
            // changes nothing about travel.
            const int direction = to > from + kReverseSlack ? 1 : to < from - kReverseSlack ? -1 : 0;
            // A change is a reversal only once a direction is known. The first moving section just
            // sets travel. For example, after 0 to 20 m, a section from 20 to 18 m records 20 and
            // then tracks the minimum.
            if (direction != 0 && travel != 0 && direction != travel)
                report.chainageReversals.push_back(extreme);
            if (direction != 0 && travel != 0 && direction != travel && reversals < kMaxReversalWarnings) {
                ++reversals;
                report.warnings << QStringLiteral("chainage reverses at %1 m (record %2)")
                                       .arg(extreme, 0, 'f', 2)
                                       .arg(section.firstRecord);
            }
            if (direction != 0 && direction != travel) {
                travel = direction;
                extreme = from;
            }
            // Sections with no clear direction still push the extreme along the current travel.
            extreme = travel > 0 ? std::max({extreme, from, to}) : std::min({extreme, from, to});
        }
        // One warning per survey, and only once a section has a mean diameter to quote.
        if (section.nominalMismatchFlag && !mismatchTold && section.figures.meanDiameter) {
            mismatchTold = true;
            report.warnings << QStringLiteral(
                                   "the pipe measures %1 m across (section %2) against the set %3 m: "
                                   "check the nominal diameter")
                                   .arg(*section.figures.meanDiameter, 0, 'f', 3)
                                   .arg(section.number)
                                   .arg(nominalMeanDiameter(nominal), 0, 'f', 3);
        }
        // The tap sees the section with its points, before they are dropped.
        if (request.sectionTap)
            request.sectionTap(section);
        // The points are already in the temporary file, so dropping them keeps the section list
        // small over a long survey.
        section.cloud.clear();
        section.cloud.shrink_to_fit();
        report.sections.push_back(std::move(section));
    };
    PipeRun run(nominal, report.limits, onSection, [&report](const QString& note) { report.notes << note; });
    std::optional<HeadSettings> lastHead;
    const auto onRecord = [&report, &lastHead](const SonarDataRecord& record, long long number) {
        HeadSettings now;
        now.record = number;
        if (record.orientation.depthValid)
            now.chainage = double(record.orientation.depth);
        now.rangeM = range_table::metresForCode(record.rangeCode);
        now.gainDb = record.gain;
        now.pulseUs = record.pulseLength;
        now.speedOfSound = record.speedOfSound;
        // Only a change of settings is kept. The first record's settings are stored but not
        // counted as a change.
        if (lastHead && lastHead->sameAs(now))
            return;
        report.headSettingChanges += lastHead ? 1 : 0;
        lastHead = now;
        // A head switched back and forth all run is said by its count, not page after page.
        if (report.headSettings.size() < kMaxHeadSettingsListed)
            report.headSettings.push_back(now);
    };
    ProfileTrack track(
        settings, command, [&run](const SectionPoint& p) { run.add(p); }, onRecord);

    WindowedFile view(&file);
    if (!view.open(QIODevice::ReadOnly))
        return failed(report, input, QStringLiteral("%1 (%2)").arg(toolmsg::kOpenError, file.errorString()));
    PlaybackStepper stepper(&view);
    // At least 1, so the progress division never divides by zero.
    const qint64 length = std::max<qint64>(1, view.size());
    // Every step consumes at least one byte, so the file length bounds the loop.
    for (qint64 steps = 0; steps <= length; ++steps) {
        const PlaybackStepper::Step step = stepper.step(track);
        if (step.outcome == PlaybackStepper::Outcome::Damaged)
            report.skipped << step.offset;
        // The stepper reports wrapped once it has gone past the end of the file, which ends the
        // pass.
        if (step.wrapped)
            break;
        // Cancel and progress are checked every 1024 steps. Progress stops at 0.95, and the rest
        // is left for writing the outputs.
        if ((steps & 1023) == 0) {
            if (cancel && cancel->load())
                return failed(report, input, QStringLiteral("cancelled"));
            if (progress)
                progress(0.95 * double(stepper.position()) / double(length));
        }
    }
    // Both are finished after the last step and before the observations are read from the log.
    run.finish();
    observations.finish();
    report.observations = observations.observations();
    report.haveChainage = anyChainage;
    report.records = track.records();
    // Not one record in it: not a sonar data file at all.
    if (track.records() == 0)
        return failed(report, input, toolmsg::kWrongType);
    if (track.points() == 0)
        return failed(report, input, toolmsg::kNoData);
    if (echoes == 0 && report.sections.empty())
        return failed(report, input, QStringLiteral("no whole cross-section in this survey"));
    if (echoes == 0)
        return failed(report, input, QStringLiteral("no pipe wall in this survey"));
    if (!report.skipped.isEmpty())
        report.notes << skippedRecordsSummary(report.skipped);

    QByteArray csv = QByteArray(kSectionsCsvHeader) + '\n';
    for (const SectionResult& s : report.sections)
        csv += sectionCsvRow(s, nominal) + '\n';
    QString error;
    if (!saveFileBytes(csv, report.csvPath, &error))
        return failed(report, report.csvPath, error);
    // kObservationsCsvHeader belongs to the observation log. The code columns are added after it.
    QByteArray rows = QByteArray(kObservationsCsvHeader) + ',' + kObservationCodeColumns + '\n';
    for (const Observation& o : report.observations)
        rows += observationCsvRow(o) + ',' + observationCodeCsv(o, nominal) + '\n';
    if (!saveFileBytes(rows, report.observationsPath, &error))
        return failed(report, report.observationsPath, error);

    // Writes that failed during stepping are reported here. The seek rewinds the temporary file
    // for the copy.
    if (cloudFailed || !cloud.flush() || !cloud.seek(0))
        return failed(report, report.plyPath, cloud.errorString());
    // The PLY goes through StagedFile: cancel on any write failure, commit only once header and
    // points are all written.
    StagedFile plyFile(report.plyPath);
    if (!plyFile.open())
        return failed(report, report.plyPath, plyFile.errorString());
    const QByteArray header = plyHeader(vertices, report.haveChainage);
    bool written = plyFile.device().write(header) == header.size();
    while (written && !cloud.atEnd()) {
        const QByteArray chunk = cloud.read(kCopyChunk);
        // An empty read before the end counts as a failure, which also stops the loop.
        written = !chunk.isEmpty() && plyFile.device().write(chunk) == chunk.size();
    }
    if (!written) {
        const QString reason = plyFile.device().errorString();
        plyFile.cancel();
        return failed(report, report.plyPath, reason);
    }
    if (!plyFile.commit())
        return failed(report, report.plyPath, plyFile.errorString());
    // Progress reaches 1.0 only when the whole report has succeeded.
    if (progress)
        progress(1.0);
    report.ok = true;
    return report;
}
