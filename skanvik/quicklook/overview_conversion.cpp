/*
 * Builds the overview picture of a series of .qlf parts. readPart reads each part once and folds
 * its scans into WaterfallRows, keeping only a PartSummary: counts, missed time per row, a
 * thumbnail and any problem. convertToOverview gathers these summaries, taking missed counts from
 * the recorder's .parts journals when a journal lists the file. It sorts the parts by start time,
 * renders them, and writes the PNG under a staging name that commit renames onto the target.
 * Damaged parts still produce a picture, but the result reports ok as false.
 */
#include "quicklook/overview_conversion.h"

#include "quicklook/png_file.h"
#include "quicklook/quick_look_picture.h"
#include "quicklook/waterfall_rows.h"
#include "scanlog/file_identity.h"
#include "scanlog/part_journal.h"
#include "scanlog/qlf_conversion.h"
#include "scanlog/qlf_input.h"
#include "scanlog/qlf_reader.h"
#include "scanlog/staged_output.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

// Fine enough for the timeline of a whole night; a part's rows cost a few MB while it is read.
constexpr int kPartRows = 600;

// A logtime that does not parse gives 0, the epoch, so that part sorts before every dated one.
qint64 wallMs(const QByteArray& logtime)
{
    const QDateTime t =
        QDateTime::fromString(QString::fromLatin1(logtime), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

} // namespace

PartSummary readPart(const QString& path, QSize thumbnail, const PartJournal* journal)
{
    PartSummary part;
    part.path = path;
    QlfInput input;
    if (!input.open(path)) {
        part.problem = QStringLiteral("Cannot open %1: %2").arg(path, input.errorString());
        return part;
    }
    QlfReader reader(input.device());
    // A part counts as cut short when the input stopped at a cut or the reader stopped inside a
    // block, whether it was reading the header or a scan.
    const auto cut = [&] { return input.endedAtCut() || reader.endedInsideBlock(); };
    if (!reader.readHeader()) {
        part.cutShort = cut();
        part.problem = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return part;
    }
    // Clamped to at least 1 ms for the summary; WaterfallRows still gets the raw header value.
    part.periodMs = std::max(1, reader.header().scanMsec);
    WaterfallRows rows(kPartRows, reader.header().scanMsec);
    QlfScan scan;
    while (reader.readScan(&scan))
        rows.add(scan);
    part.cutShort = cut();
    // A read error at a cut-short end is not listed as a problem, because the cut is reported
    // separately as a note.
    if (reader.hasError() && !part.cutShort)
        part.problem = QStringLiteral("%1: %2").arg(path, reader.errorString());
    // Only the first kind of problem found is kept, in this order: read error, then damaged
    // stretches, then skipped scans.
    if (reader.damagedStretches() > 0 && part.problem.isEmpty())
        part.problem = damagedStretches(path, reader).join(QLatin1Char('\n'));
    if (reader.skippedScans() > 0 && part.problem.isEmpty())
        part.problem = QStringLiteral("%1: %2 damaged scans skipped").arg(path).arg(reader.skippedScans());
    part.scans = rows.scanCount();
    part.missed = rows.missedScans();
    const PartJournal::Entry* entry = journal ? journal->find(path) : nullptr;
    PartIdentity file;
    // Copied parts keep their names and sizes, not their inodes.
    if (entry && entry->counts.missed >= 0 && PartIdentity::of(path, &file) &&
        file.size == entry->identity.size) {
        part.missed = entry->counts.missed;
        part.missedBefore = entry->counts.missedBefore;
        part.afterWindow = entry->counts.before == PartJournal::Before::Window;
    }
    // A part without scans keeps its start time, span and thumbnail unset, but its problem and
    // counts still reach the result.
    if (part.scans == 0)
        return part;
    part.startMs = wallMs(rows.firstLogtime());
    part.spanMs = rows.spanMs();
    part.rowMs = rows.rowMs();
    part.missedMs.reserve(rows.rows().size());
    for (const WaterfallRows::Row& row : rows.rows())
        part.missedMs.push_back(row.missedMs);
    part.fullScale = fullScaleFor(rows.largestDistance());
    // The raster is made at least one step wide, then scaled to the shared thumbnail size without
    // keeping its aspect ratio.
    part.thumbnail = waterfallRaster(rows, std::max(1, rows.maxSteps()), part.fullScale)
                         .scaled(thumbnail, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return part;
}

ConversionResult convertToOverview(const QStringList& paths, const QString& outputFile)
{
    ConversionResult result;
    // This is checked before any input is read, so a wrong name costs no reading.
    if (QFileInfo(outputFile).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
        result.message = QStringLiteral("The overview is a picture: its name must end in .png.");
        return result;
    }
    for (const QString& path : paths) {
        if (isSameFile(path, outputFile)) {
            result.message = QStringLiteral("The output %1 is the input file.").arg(outputFile);
            return result;
        }
    }
    const QSize thumbnail = thumbnailSize(static_cast<int>(paths.size()));
    std::vector<PartSummary> parts;
    QStringList problems;
    QStringList cut;
    // The recorder's lists of parts, one per series, read once per folder.
    std::map<QString, std::vector<PartJournal>> journals;
    // Every hidden .*.parts file in a folder is loaded when the first part from that folder is
    // seen. The first journal that lists the path wins, and nullptr means none lists it.
    const auto journalOf = [&](const QString& path) -> const PartJournal* {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        auto it = journals.find(folder);
        if (it == journals.end()) {
            it = journals.emplace(folder, std::vector<PartJournal>()).first;
            const QStringList names = QDir(folder).entryList({QStringLiteral(".*.parts")},
                                                             QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& name : names) {
                it->second.emplace_back();
                it->second.back().load(QDir(folder).filePath(name), false);
            }
        }
        for (const PartJournal& journal : it->second) {
            if (journal.find(path))
                return &journal;
        }
        return nullptr;
    };
    for (const QString& path : paths) {
        parts.push_back(readPart(path, thumbnail, journalOf(path)));
        // Totals include every part, even those with problems.
        result.scans += static_cast<int>(parts.back().scans);
        result.missed += parts.back().missed;
        if (!parts.back().problem.isEmpty())
            problems << parts.back().problem;
        if (parts.back().cutShort)
            cut << path;
    }
    // In time order; parts without scans last.
    std::stable_sort(parts.begin(), parts.end(), [](const PartSummary& a, const PartSummary& b) {
        // Parts with scans come before those without. stable_sort keeps parts with equal starts,
        // and all parts without scans, in the order given.
        if (a.hasScans() != b.hasScans())
            return a.hasScans();
        return a.startMs < b.startMs;
    });
    // On a write failure result.scans is reset to 0, since no picture exists; result.missed keeps
    // what was counted.
    const auto nothingWritten = [&](const QString& why) {
        result.message = QStringLiteral("%1\nNothing was written to %2.").arg(why, outputFile);
        result.scans = 0;
        return result;
    };
    StagedOutput staged(outputFile);
    if (!staged.create())
        return nothingWritten(QStringLiteral("Cannot create %1: %2").arg(outputFile, staged.errorString()));
    QString reason;
    // The writer's error names the staging file; replacing that with the output name shows the
    // user the name they gave.
    if (!writePngFile(renderOverview(parts), staged.path(), &reason))
        return nothingWritten(QStringLiteral("Could not write %1: %2")
                                  .arg(outputFile, reason.replace(staged.path(), outputFile)));
    if (!staged.commit())
        return nothingWritten(QStringLiteral("Cannot replace %1: %2").arg(outputFile, staged.errorString()));
    // The note is set only after a successful commit, and a cut-short part on its own leaves ok
    // true.
    if (!cut.isEmpty())
        result.note = QStringLiteral("cut short (the recording did not end cleanly): %1")
                          .arg(cut.join(QStringLiteral(", ")));
    if (!problems.isEmpty()) {
        // The picture is there all the same: say so, or a failing exit status hides it.
        result.message = QStringLiteral("%1\n%2 scans drawn in %3; the damaged stretches are left out.")
                             .arg(problems.join(QLatin1Char('\n')))
                             .arg(result.scans)
                             .arg(outputFile);
        return result;
    }
    result.ok = true;
    return result;
}
