/*
 * Turns a recorded sonar file into a per-section pipe report. runPipeReport checks the input and
 * output paths and rebuilds the sonar settings. It then steps through the file with a
 * PlaybackStepper feeding a ProfileTrack, whose points go to a SectionSplitter and from there to a
 * callback that computes each section's figures and flags. Results collect in one PipeReport,
 * which also keeps the worst-ovality and deepest-fill sections whole. Only after the whole file is
 * read are sections.csv and points.ply built in memory and saved; every failure returns the report
 * so far with ok false and a "path: message" error.
 */
#include "pipe_report.h"

#include "profile_track.h"

#include "document/output_files.h"
#include "document/settings_ini.h"
#include "document/sonar_settings.h"
#include "link/shot_decoder.h"
#include "link/switch_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

// Column order must match the field order in sectionCsvRow.
const char* const kSectionsCsvHeader =
    "section,first_record,last_record,date,time,chainage_m,points,coverage_deg,centre_x_m,centre_y_m,"
    "fit_diameter_m,mean_diameter_m,min_diameter_m,max_diameter_m,ovality_pct,deflection_pct,area_m2,"
    "area_pct_nominal,fill_depth_m,flags";

namespace {

// Smaller files are rejected as having no data before any reading.
constexpr qint64 kMinimumFileSize = 100; // the first part of one record
constexpr double kMinCoverage = 300;     // degrees: less is flagged
const char* const kWrongType = "ERROR: Application can not recognize this file type!";
const char* const kOpenError = "Error opening file !";
const char* const kNoData = "File has no data!!!";
const char* const kSameFile = "Can't write in this file ... This file is used as playback!";

// Missing or non-finite values become an empty CSV cell; otherwise fixed notation, e.g.
// number(true, 1.23456, 4) gives "1.2346".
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

// Takes the report by value, so whatever was filled in before the failure, such as paths or the
// record count, is returned with it.
PipeReport failed(PipeReport report, const QString& path, const QString& message)
{
    report.ok = false;
    report.error = path + QStringLiteral(": ") + message;
    return report;
}

// sectionOf must run parallel to points, one section number per point.
QByteArray plyBytes(const std::vector<SectionPoint>& points, const std::vector<int>& sectionOf, bool chainage)
{
    QByteArray out;
    // About 40 bytes per vertex line plus room for the header, to avoid repeated growth.
    out.reserve(int(points.size()) * 40 + 300);
    out += "ply\nformat ascii 1.0\n";
    out += chainage
               ? "comment velquin-report: x, y across the pipe (m), z chainage (m)\n"
               : "comment velquin-report: x, y across the pipe (m), z record number (no external distance)\n";
    out += "element vertex " + QByteArray::number(qulonglong(points.size())) + '\n';
    out += "property float x\nproperty float y\nproperty float z\nproperty int section\nend_header\n";
    char line[96];
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SectionPoint& p = points[i];
        // Without chainage the record number is written as z, matching the header comment.
        const double z = chainage ? double(p.z) : double(p.record);
        const int n = std::snprintf(line, sizeof line, "%.4f %.4f %.4f %d\n", double(p.x), double(p.y), z,
                                    sectionOf[i]);
        // snprintf returns the length it wanted, which can exceed the buffer; clamping to 95
        // appends only what was actually written.
        out.append(line, std::min<int>(n, int(sizeof line) - 1));
    }
    return out;
}

} // namespace

// Space-separated so the CSV field never holds a comma; e.g. the ovality and coverage flags give
// "ovality coverage", and no flag gives an empty string.
QString SectionResult::flags() const
{
    QStringList list;
    if (ovalityFlag)
        list << QStringLiteral("ovality");
    if (fillFlag)
        list << QStringLiteral("fill");
    if (coverageFlag)
        list << QStringLiteral("coverage");
    return list.join(QLatin1Char(' '));
}

QByteArray sectionCsvRow(const SectionResult& s)
{
    const SectionFigures& f = s.figures;
    QList<QByteArray> fields;
    fields << QByteArray::number(s.number) << QByteArray::number(s.firstRecord)
           << QByteArray::number(s.lastRecord) << s.date.toLatin1() << s.time.toLatin1()
           << number(s.chainage, 3) << QByteArray::number(s.points) << number(s.coverage, 1)
           << number(f.circle.valid, f.circle.cx, 4) << number(f.circle.valid, f.circle.cy, 4)
           << number(f.fitDiameter, 4) << number(f.meanDiameter, 4) << number(f.minDiameter, 4)
           << number(f.maxDiameter, 4) << number(f.ovality, 2) << number(f.deflection, 2) << number(f.area, 4)
           << number(f.areaPercent, 2) << number(f.fillDepth, 4) << s.flags().toLatin1();
    return fields.join(',');
}

QString PipeReport::summary() const
{
    int flagged = 0;
    const SectionResult* worst = nullptr;
    const SectionResult* deepest = nullptr;
    for (const SectionResult& s : sections) {
        // A section with several flags still counts once.
        flagged += s.ovalityFlag || s.fillFlag || s.coverageFlag;
        // Strict comparison keeps the earliest section on ties.
        if (s.figures.ovality && (!worst || *s.figures.ovality > *worst->figures.ovality))
            worst = &s;
        if (s.figures.fillDepth && (!deepest || *s.figures.fillDepth > *deepest->figures.fillDepth))
            deepest = &s;
    }
    // Uses chainage only when the report has any and this section has its own; otherwise the first
    // record.
    const auto where = [this](const SectionResult& s) {
        return haveChainage && s.chainage
                   ? QStringLiteral("section %1 at %2 m").arg(s.number).arg(*s.chainage, 0, 'f', 2)
                   : QStringLiteral("section %1 at record %2").arg(s.number).arg(s.firstRecord);
    };
    // Result reads like "12 sections, worst ovality 6.25 % (section 4 at 103.50 m), deepest fill
    // 0.120 m (section 7 at record 5012), 3 flagged".
    QString text = QStringLiteral("%1 sections").arg(sections.size());
    text += worst ? QStringLiteral(", worst ovality %1 % (%2)")
                        .arg(*worst->figures.ovality, 0, 'f', 2)
                        .arg(where(*worst))
                  : QStringLiteral(", no ovality");
    text += deepest ? QStringLiteral(", deepest fill %1 m (%2)")
                          .arg(*deepest->figures.fillDepth, 0, 'f', 3)
                          .arg(where(*deepest))
                    : QStringLiteral(", no fill depth");
    text += QStringLiteral(", %1 flagged").arg(flagged);
    return text;
}

PipeReport runPipeReport(const PipeReportRequest& request, const std::function<void(double)>& progress,
                         const std::atomic<bool>* cancel)
{
    PipeReport report;
    report.ovalityLimit = request.ovalityLimit;
    report.fillLimit = request.fillLimit;
    const QString& input = request.input;
    // Checks only the last three characters, case-insensitively, so "run.VQK" passes.
    if (input.right(3).toLower() != QLatin1String("vqk"))
        return failed(report, input, kWrongType);
    // A folder is reported as an open error before QFile tries it.
    if (QFileInfo(input).isDir())
        return failed(report, input, kOpenError);
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return failed(report, input, QStringLiteral("%1 (%2)").arg(kOpenError, file.errorString()));
    if (file.size() < kMinimumFileSize)
        return failed(report, input, kNoData);

    const QDir outDir(request.outDir);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(request.outDir))
        return failed(report, request.outDir, QStringLiteral("cannot create the output folder"));
    report.csvPath = outDir.filePath(QStringLiteral("sections.csv"));
    report.plyPath = outDir.filePath(QStringLiteral("points.ply"));
    report.profilePicture = outDir.filePath(QStringLiteral("profile.png"));
    report.worstPicture = outDir.filePath(QStringLiteral("worst.png"));
    // All four outputs, including the pictures written later by writeReportPictures, are checked
    // here so none of them overwrites the input being played back.
    const QString clash =
        clashingOutput({input}, {report.csvPath, report.plyPath, report.profilePicture, report.worstPicture});
    if (!clash.isEmpty())
        return failed(report, clash, kSameFile);
    QString refusal;
    // A non-empty result names an output that cannot be written, with the reason in refusal.
    const QString refused =
        refusedOutput({report.csvPath, report.plyPath, report.profilePicture, report.worstPicture}, &refusal);
    if (!refused.isEmpty())
        return failed(report, refused, QStringLiteral("cannot write there, %1").arg(refusal));

    SonarSettings settings;
    // Given settings win over the ini file; the ini is read with default options.
    if (request.settings) {
        settings = *request.settings;
    } else {
        SettingsIoOptions options; // as at start-up: playback is not on yet
        loadSettingsFile(request.iniPath, settings, options);
    }
    SwitchCommand command;
    applyLoadedSettings(settings, command);
    // Each override replaces only its own field of the shape taken from the settings.
    NominalShape nominal = NominalShape::fromSettings(settings);
    if (request.shape)
        nominal.kind = *request.shape;
    if (request.nominalDiameter)
        nominal.diameter = *request.nominalDiameter;
    if (request.width)
        nominal.width = *request.width;
    if (request.height)
        nominal.height = *request.height;
    report.nominal = nominal;

    std::vector<SectionPoint> wallPoints; // every point with a range, for the point cloud
    std::vector<int> sectionOfPoint;
    // Called by the splitter once per finished section; front() and back() need the section to
    // hold at least one point.
    const auto onSection = [&](PipeSection&& section) {
        SectionResult r;
        r.number = section.number;
        const SectionPoint& first = section.points.front();
        r.firstRecord = first.record;
        r.lastRecord = section.points.back().record;
        r.date = first.date;
        r.time = first.time;
        if (first.zValid)
            r.chainage = double(first.z);
        // Counts every point, with or without range, while only ranged points reach the plane and
        // the point cloud.
        r.points = int(section.points.size());
        r.coverage = section.coverage;
        std::vector<PlanePoint> plane;
        plane.reserve(section.points.size());
        for (const SectionPoint& p : section.points) {
            if (!p.hasRange)
                continue;
            plane.push_back({double(p.x), double(p.y)});
            wallPoints.push_back(p);
            // Kept in step with wallPoints for the section column of the PLY file.
            sectionOfPoint.push_back(section.number);
        }
        std::vector<bool> wall;
        r.figures = computeSectionFigures(plane, nominal, &wall);
        r.ovalityFlag = r.figures.ovality && *r.figures.ovality > request.ovalityLimit;
        r.fillFlag = r.figures.fillDepth && *r.figures.fillDepth > request.fillLimit;
        // e.g. a section seen over 280 degrees is flagged, one seen over 300 is not.
        r.coverageFlag = r.coverage < kMinCoverage;
        report.haveChainage = report.haveChainage || r.chainage.has_value();
        // Copies r, plane and wall into the slot when the value strictly beats the kept one; this
        // must run before r is moved into sections.
        const auto keep = [&](std::optional<SectionDetail>& slot, const std::optional<double>& value,
                              const auto& current) {
            if (value && (!slot || *value > *current(slot->result)))
                slot = SectionDetail{r, plane, wall};
        };
        keep(report.worstOvality, r.figures.ovality,
             [](const SectionResult& s) { return s.figures.ovality; });
        keep(report.deepestFill, r.figures.fillDepth,
             [](const SectionResult& s) { return s.figures.fillDepth; });
        report.sections.push_back(std::move(r));
    };
    SectionSplitter splitter(onSection);
    // The track's point sink feeds the splitter, whose callback is onSection.
    ProfileTrack track(settings, command, [&splitter](const SectionPoint& p) { splitter.add(p); });

    PlaybackStepper stepper(&file);
    // At least 1 so the progress division never divides by zero.
    const qint64 length = std::max<qint64>(1, file.size());
    // Every step consumes at least one byte, so the file length bounds the loop.
    for (qint64 steps = 0; steps <= file.size(); ++steps) {
        const PlaybackStepper::Step step = stepper.step(track);
        if (step.wrapped)
            break;
        // Cancel and progress are checked on steps 0, 1024, 2048 and so on, which keeps the atomic
        // load and the callback cheap.
        if ((steps & 1023) == 0) {
            if (cancel && cancel->load())
                return failed(report, input, QStringLiteral("cancelled"));
            if (progress)
                progress(0.95 * double(stepper.position()) / double(length));
        }
    }
    // Called once reading stops, before the sections are written out.
    splitter.finish();
    report.records = track.records();
    // A file that passes the size check but yields no profile point still counts as having no
    // data.
    if (track.points() == 0)
        return failed(report, input, kNoData);

    QByteArray csv = QByteArray(kSectionsCsvHeader) + '\n';
    for (const SectionResult& s : report.sections)
        csv += sectionCsvRow(s) + '\n';
    QString error;
    // The CSV is saved first, so a PLY failure leaves sections.csv in place.
    if (!saveFileBytes(csv, report.csvPath, &error))
        return failed(report, report.csvPath, error);
    if (!saveFileBytes(plyBytes(wallPoints, sectionOfPoint, report.haveChainage), report.plyPath, &error))
        return failed(report, report.plyPath, error);
    if (progress)
        progress(1.0);
    report.ok = true;
    return report;
}
