// The quick look: bounded rows for recordings of any length, and the picture qlf-convert
// writes, checked pixel by pixel where the data decide the colour.
#include "quicklook/overview_conversion.h"
#include "quicklook/quick_look_picture.h"
#include "quicklook/scan_gaps.h"
#include "quicklook/waterfall_rows.h"
#include "scanlog/part_journal.h"
#include "scanlog/qlf_input.h"
#include "scanlog/qlf_reader.h"
#include "scanlog/rzt_log_handler.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Steps per scan in the generated log, so each row holds nine distances.
constexpr int kSteps = 9;
// This step never echoes, so its distance is 0.
constexpr int kNoEchoStep = 6;

// Cycles from 1 to 5 m with scan + step. For example, scan 11, step 4 gives (15 % 5 = 0), so 1000
// mm. The largest is 5000 mm.
int distanceAt(int scan, int step)
{
    return step == kNoEchoStep ? 0 : 1000 * (1 + (step + scan) % 5); // 1..5 m
}

// A real scan log: steps 0..8 of a 16-step revolution, the front at step 4.
void writeLog(const QString& path, int scans)
{
    // Writes a compressed or plain log through the recorder's writer. Stamps n * 25 match the 25
    // ms period, so ScanGaps finds nothing missed.
    RztLogHandler log;
    ASSERT_TRUE(log.create(path)) << log.lastError().toStdString();
    zsd::SensorParameter p;
    p.model = QStringLiteral("RZT-K7");
    p.totalSteps = 16;
    p.frontStep = 4;
    p.maxDistance = 30000;
    log.setFlush(true);
    log.setCaptureMode(5);
    log.writeSensorParameters(p);
    log.writeCaptureMode(5);
    log.writeScanMsec(25);
    log.writeStartStep(0);
    log.writeEndStep(kSteps - 1);
    log.writeSerialNumber(QStringLiteral("H1"));
    // Its numbers match the front step, step count and step range written in the header above.
    const zsd::Converter converter(4, 16, 0, kSteps - 1, 1);
    for (int n = 0; n < scans; ++n) {
        zsd::SensorDataArray d;
        d.converter = converter;
        for (int k = 0; k < kSteps; ++k)
            d.steps.push_back(distanceAt(n, k) ? zsd::EchoList{distanceAt(n, k)} : zsd::EchoList{});
        ASSERT_GT(log.writeScan(d, zsd::SensorDataArray(), n * 25), 0);
    }
    ASSERT_TRUE(log.close());
}

// EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. The header is copied out only when asked for.
WaterfallRows rowsOf(const QString& path, int maxRows, QlfHeader* header = nullptr)
{
    QlfInput input;
    EXPECT_TRUE(input.open(path));
    QlfReader reader(input.device());
    EXPECT_TRUE(reader.readHeader());
    WaterfallRows rows(maxRows, reader.header().scanMsec);
    QlfScan scan;
    while (reader.readScan(&scan))
        rows.add(scan);
    if (header)
        *header = reader.header();
    return rows;
}

// Runs the built converter with a 30 s limit, giving -1 on timeout. Standard output and error are
// joined into one string.
int runConvert(const QString& in, const QString& out, QString* output)
{
    QProcess p;
    p.start(QStringLiteral(TEST_BIN_DIR "/qlf-convert"), {in, out});
    if (!p.waitForFinished(30000))
        return -1;
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// 1000 to 5000 mm, repeating every five seconds. For example, second 7 gives 3000.
int partDistance(int second)
{
    return 1000 + (second % 5) * 1000;
}

// A part as the recorder writes it, one scan a second from `from`: the scans at the given
// seconds after `from` (the scanner's clock, in ms, starts at 7 s), three steps whose distances
// follow the second. `cut`: the file ends inside the last block, as a killed recorder leaves it.
QByteArray partText(const QDateTime& from, const std::vector<int>& seconds, bool cut = false)
{
    // scanMsec 1000 makes one period a second. Steps 0 to 2 make three distances per scan.
    QByteArray text = "[appName]\nSkanvik Console\n[appVersion]\n2.1.0\n[model]\nRZT-K7\n[frontStep]\n1\n"
                      "[minDistance]\n20\n[maxDistance]\n30000\n[motorSpeed]\n60\n[totalSteps]\n4\n"
                      "[captureMode]\nMD_Capture_mode\n[scanMsec]\n1000\n[startStep]\n0\n[endStep]\n2\n"
                      "[serialNumber]\nH1\n";
    for (int second : seconds) {
        const QByteArray d = QByteArray::number(partDistance(second));
        // Second s gets clock stamp 7000 + 1000 s and logtime from + s. For example, second 181
        // gets 188000.
        text += "[timestamp]\n" + QByteArray::number(7000 + second * 1000) + "\n[logtime]\n" +
                from.addSecs(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() +
                "\n[scan]\n" + d + ";" + d + ";" + d + "\n";
    }
    // A time stamp whose value is cut off, with no scan after it, as a killed writer leaves it.
    if (cut)
        text += "[timestamp]\n99";
    return text;
}

// Half-open: seconds(0, 181) holds 0..180, which is 181 values.
std::vector<int> seconds(int from, int to)
{
    std::vector<int> list;
    for (int s = from; s < to; ++s)
        list.push_back(s);
    return list;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

// Like runConvert, but with --overview first; the picture's path comes first in args, then the
// parts.
int runOverview(const QStringList& args, QString* output)
{
    QProcess p;
    p.start(QStringLiteral(TEST_BIN_DIR "/qlf-convert"), QStringList{QStringLiteral("--overview")} + args);
    if (!p.waitForFinished(30000))
        return -1;
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Compares each colour channel within a tolerance and ignores alpha. It is used where a drawn
// colour need not match exactly.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// 1000 scans at 25 ms span 24975 ms. With 100 rows, rowMs doubles from 25 to 400, because 24975 is
// not below 100 × 200. That gives 24975 / 400 + 1 = 63 rows, each starting with scan i × 16.
TEST(WaterfallRows, ALongRecordingKeepsEvenlySpacedScansInBoundedRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.qlf"));
    writeLog(path, 1000);
    const WaterfallRows rows = rowsOf(path, 100);
    EXPECT_EQ(rows.scanCount(), 1000);
    EXPECT_EQ(rows.missedScans(), 0);
    ASSERT_GT(rows.rows().size(), 50u);
    ASSERT_LE(rows.rows().size(), 100u);
    // 25 s of scans every 25 ms: a row is 16 scan periods.
    EXPECT_EQ(rows.rowMs(), 16 * 25);
    for (std::size_t i = 0; i < rows.rows().size(); ++i) {
        const WaterfallRows::Row& row = rows.rows()[i];
        ASSERT_EQ(row.scanIndex, static_cast<qint64>(i) * 16);
        ASSERT_FALSE(rows.isGap(row));
        ASSERT_EQ(row.distances.size(), static_cast<std::size_t>(kSteps));
        EXPECT_EQ(row.distances[2], distanceAt(static_cast<int>(row.scanIndex), 2));
    }
    // The top-down plot's scans are the very first and last, whatever rows were kept.
    ASSERT_EQ(rows.lastPoints().size(), kSteps - 1);
    const QPointF front = rows.lastPoints()[4]; // step 4, straight ahead
    EXPECT_NEAR(front.x(), distanceAt(999, 4) / 1000.0, 1e-9);
    EXPECT_NEAR(front.y(), 0, 1e-9);
    // Taken from the distances, so 5000 mm even though some rows were dropped.
    EXPECT_EQ(rows.largestDistance(), 5000);
}

// Twelve scans at 25 ms with up to 1200 rows: rowMs stays 25 and each scan has its own row.
TEST(QuickLook, WaterfallColoursAndTopDownPointsFollowTheRecording)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("room.qlf.zst"));
    writeLog(log, 12);
    const QString png = dir.filePath(QStringLiteral("room.png"));
    QString said;
    ASSERT_EQ(runConvert(log, png, &said), 0) << said.toStdString();
    EXPECT_EQ(said, QStringLiteral("12 scans written to %1\n").arg(png));

    QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    // The picture written by the converter must have the size of the layout rebuilt here from the
    // same log.
    const QuickLookLayout l = quickLookLayout(rowsOf(log, 1200));
    ASSERT_EQ(picture.size(), l.size);
    // The largest distance, 5000 mm, is already a round number of metres.
    EXPECT_EQ(l.fullScale, 5000);
    for (int n = 0; n < 12; ++n) {
        for (int k = 0; k < kSteps; ++k) {
            // Samples the centre of each cell, away from its edges.
            const QPoint cell(l.waterfall.left() + k * l.columnWidth + l.columnWidth / 2,
                              l.waterfall.top() + n * l.rowHeight + l.rowHeight / 2);
            ASSERT_EQ(picture.pixel(cell), distanceColour(distanceAt(n, k), l.fullScale))
                << "scan " << n << " step " << k;
        }
    }
    EXPECT_NE(distanceColour(1000, 5000), distanceColour(5000, 5000));
    // A negative distance is drawn like 0, in the no-echo colour.
    EXPECT_EQ(distanceColour(0, 5000), distanceColour(-3, 5000)) << "no echo has its own colour";
    // The colour bar's far end is the colour of the full scale.
    EXPECT_TRUE(near(picture.pixel(l.colourBar.center().x(), l.colourBar.top() + 2),
                     distanceColour(l.fullScale, l.fullScale), 8));

    // The last scan's point straight ahead (step 4) sits at its distance along +x.
    const double scale = l.plot.width() / (2 * l.plotReach);
    // Scan 11, step 4: (15 % 5 = 0), so 1 m straight ahead.
    const double ahead = distanceAt(11, 4) / 1000.0;
    const QPoint dot(static_cast<int>(std::lround(l.plot.center().x() + ahead * scale)), l.plot.center().y());
    EXPECT_TRUE(near(picture.pixel(dot), qRgb(220, 70, 30), 60)) << std::hex << picture.pixel(dot);
}

// A log with a header and no scans still converts, and the converter reports 0 scans.
TEST(QuickLook, AHeaderOnlyLogStillGivesAPicture)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("empty.qlf"));
    writeLog(log, 0);
    const QString png = dir.filePath(QStringLiteral("empty.png"));
    QString said;
    ASSERT_EQ(runConvert(log, png, &said), 0) << said.toStdString();
    EXPECT_EQ(said, QStringLiteral("0 scans written to %1\n").arg(png));
    EXPECT_FALSE(QImage(png).isNull());
}

// Traces with a 25 ms period. 0 to 37 gives 74 ≤ 75, so jitter. 0 to 38 gives 76 > 75, so (38 +
// 12) / 25 - 1 = 1 missed. From kWrap - 10 to 15 is 25 ms across the wrap, then 125 ms to 140, so
// 4 missed with 150 elapsed. 10000 to 5000 wraps to nearly the whole range, a reset counted as one
// period.
TEST(ScanGaps, MissedScansFollowTheRecordersRule)
{
    constexpr qint64 kWrap = ScanGaps::kClockModulo;
    struct Case {
        const char* what;
        std::vector<qint64> stamps;
        qint64 missed;
        qint64 elapsed; // after the last stamp
        int resets;
    };
    const Case cases[] = {
        {"one period apart", {100, 125, 150}, 0, 50, 0},
        {"1.5 periods is jitter", {0, 37, 62}, 0, 62, 0},
        {"just over 1.5 periods", {0, 38}, 1, 38, 0},
        {"five periods: four missed", {0, 125}, 4, 125, 0},
        {"across the clock's wrap", {kWrap - 10, 15, 140}, 4, 150, 0},
        {"clock stepped back", {10000, 5000, 5025}, 0, 50, 1},
        {"forward by more than half the wrap", {0, kWrap / 2 + 1}, 0, 25, 1},
    };
    for (const Case& c : cases) {
        // A fresh ScanGaps per case, so the counts do not carry over.
        ScanGaps gaps(25);
        ScanGaps::Step step;
        for (qint64 stamp : c.stamps)
            step = gaps.add(stamp);
        EXPECT_EQ(gaps.missed(), c.missed) << c.what;
        EXPECT_EQ(step.elapsedMs, c.elapsed) << c.what;
        EXPECT_EQ(gaps.clockResets(), c.resets) << c.what;
    }
}

// Seconds 0 to 180 and 360 to 599 give 421 scans. The 180 s gap gives (180000 + 500) / 1000 - 1 =
// 179 missed, from 181000 to 360000 ms. The span of 599000 ms fits 1200 rows of 1000 ms.
TEST(QuickLook, MissedScansAreAGapOnTheTimeAxisAndTheCaptionCountsThem)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("gap.qlf"));
    // Ten minutes at a scan a second; the scans of 03:01 to 05:59 never arrived.
    const QDateTime from(QDate(2026, 12, 15), QTime(1, 0));
    std::vector<int> kept = seconds(0, 181);
    for (int s : seconds(360, 600))
        kept.push_back(s);
    writeText(log, partText(from, kept));
    const QString png = dir.filePath(QStringLiteral("gap.png"));
    QString said;
    ASSERT_EQ(runConvert(log, png, &said), 0) << said.toStdString();
    EXPECT_EQ(said, QStringLiteral("421 scans written to %1\n").arg(png));

    QlfHeader header;
    const WaterfallRows rows = rowsOf(log, 1200, &header);
    EXPECT_EQ(rows.missedScans(), 179);
    EXPECT_TRUE(
        quickLookCaption(header, rows, false).startsWith(QStringLiteral("421 scans, 179 missed; RZT-K7")))
        << quickLookCaption(header, rows, false).toStdString();
    const QuickLookLayout l = quickLookLayout(rows);
    QImage picture(png);
    ASSERT_EQ(picture.size(), l.size);
    ASSERT_EQ(rows.rowMs(), 1000);
    // The centre of the row for a second and the column for a step, one row per second.
    const auto at = [&](int second, int step) {
        return picture.pixel(l.waterfall.left() + step * l.columnWidth + l.columnWidth / 2,
                             l.waterfall.top() + second * l.rowHeight + l.rowHeight / 2);
    };
    for (int second = 0; second < 600; ++second) {
        // Rows 181 to 359 are wholly missed. Row 180 holds a scan and row 360 starts with one.
        const bool missed = second > 180 && second < 360;
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(at(second, step),
                      missed ? kGapColour : distanceColour(partDistance(second), l.fullScale))
                << "second " << second << " step " << step;
        }
    }
}

// 7199 scans over 7199000 ms need rowMs 8000 to stay within 1200 rows. The gap from 3600 to 3602 s
// is 2000 ms, more than 1500, so 1 missed scan from 3601000 ms. At that time rows were 4000 ms, so
// the gap went to row 900, which merges into row 450.
TEST(QuickLook, AnIsolatedMissedScanIsATickOnTheTimeAxis)
{
    // Two hours at a scan a second in rows of eight seconds: second 3601 never arrived.
    const QDateTime from(QDate(2026, 12, 15), QTime(1, 0));
    std::vector<int> kept = seconds(0, 3601);
    for (int s : seconds(3602, 7200))
        kept.push_back(s);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tick.qlf"));
    writeText(log, partText(from, kept));
    QlfHeader header;
    const WaterfallRows rows = rowsOf(log, 1200, &header);
    ASSERT_EQ(rows.missedScans(), 1);
    ASSERT_EQ(rows.rowMs(), 8000);
    const QImage picture = renderQuickLook(header, rows, QStringLiteral("tick"), false);
    const QuickLookLayout l = quickLookLayout(rows);
    // Samples three pixels left of the waterfall, where the time axis marks missed time.
    const auto tick = [&](int row) {
        return picture.pixel(l.waterfall.left() - 3, l.waterfall.top() + row * l.rowHeight + l.rowHeight / 2);
    };
    EXPECT_EQ(tick(3601 / 8), kGapColour);
    EXPECT_NE(tick(3601 / 8 - 3), kGapColour);
    EXPECT_NE(tick(3601 / 8 + 3), kGapColour);
    // Row 450 has 1000 of 8000 ms missed, below half, so its scan is still drawn.
    EXPECT_FALSE(rows.isGap(rows.rows()[3601 / 8])) << "one scan of eight is no gap row";
}

// One plain part ends in an unfinished block; one compressed part is written by the recorder and
// then loses its last 20 bytes. Both must read as cut short with no problem and some scans, while
// the whole plain part does not.
TEST(QuickLook, APartCutOffInsideABlockSaysSo)
{
    QTemporaryDir dir;
    const QDateTime from(QDate(2026, 12, 15), QTime(1, 0));
    const QString plain = dir.filePath(QStringLiteral("cut.qlf"));
    writeText(plain, partText(from, seconds(0, 30), true));
    const QString whole = dir.filePath(QStringLiteral("whole.qlf"));
    writeText(whole, partText(from, seconds(0, 30)));
    // Compressed, cut inside its frame: the recorder's own writer, killed half-way.
    const QString packed = dir.filePath(QStringLiteral("cut.qlf.zst"));
    writeLog(packed, 40);
    QFile file(packed);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 20));
    file.close();

    const QSize thumbnail(50, 40);
    for (const QString& path : {plain, packed}) {
        const PartSummary part = readPart(path, thumbnail);
        EXPECT_TRUE(part.cutShort) << path.toStdString();
        EXPECT_TRUE(part.problem.isEmpty()) << part.problem.toStdString();
        EXPECT_GT(part.scans, 0);
    }
    EXPECT_FALSE(readPart(whole, thumbnail).cutShort);

    QlfHeader header;
    const WaterfallRows rows = rowsOf(plain, 1200, &header);
    // The caption adds "cut short" only when asked to, whatever the file.
    EXPECT_TRUE(
        quickLookCaption(header, rows, true).startsWith(QStringLiteral("30 scans, 0 missed, cut short;")));
    EXPECT_FALSE(quickLookCaption(header, rows, false).contains(QStringLiteral("cut")));
}

// Part a gives 600 scans, part b 421, part c 600: 1621 in all. Only part b has a gap, from 10:00
// plus seconds 181 to 359, so 13:01 to 15:59. Nothing covers minutes 20 to 30.
TEST(Overview, TheTimelineShowsRecordedMissedAndNotRecordingOverTheWholeRun)
{
    QTemporaryDir dir;
    const QDateTime midnight(QDate(2026, 12, 15), QTime(0, 0));
    const QString a = dir.filePath(QStringLiteral("run_0000.qlf"));
    const QString b = dir.filePath(QStringLiteral("run_0001.qlf"));
    const QString c = dir.filePath(QStringLiteral("run_0002.qlf"));
    // 00:00-00:10 whole; 00:10-00:20 with 00:13:01-00:15:59 missed; nothing 00:20-00:30;
    // 00:30-00:40 cut off at its end.
    writeText(a, partText(midnight, seconds(0, 600)));
    std::vector<int> kept = seconds(0, 181);
    for (int s : seconds(360, 600))
        kept.push_back(s);
    writeText(b, partText(midnight.addSecs(600), kept));
    writeText(c, partText(midnight.addSecs(1800), seconds(0, 600), true));
    const QString png = dir.filePath(QStringLiteral("night.png"));
    QString said;
    // Given out of order: the overview follows the clock.
    ASSERT_EQ(runOverview({png, c, a, b}, &said), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("3 parts, 1621 scans, 179 missed, drawn in %1").arg(png)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cut short"))) << said.toStdString();
    EXPECT_TRUE(said.contains(c)) << said.toStdString();

    std::vector<PartSummary> parts;
    for (const QString& path : {a, b, c})
        parts.push_back(readPart(path, thumbnailSize(3)));
    const OverviewLayout l = overviewLayout(parts);
    QImage picture(png);
    ASSERT_EQ(picture.size(), l.size);
    EXPECT_EQ(l.startMs, midnight.toMSecsSinceEpoch());
    EXPECT_EQ(l.endMs, midnight.addSecs(2400).toMSecsSinceEpoch());
    // Maps a time linearly onto the timeline's width, with integer division, as the layout does.
    const auto column = [&](int minute, int second) {
        const qint64 t = midnight.addSecs(minute * 60 + second).toMSecsSinceEpoch();
        return l.timeline.left() +
               static_cast<int>((t - l.startMs) * l.timeline.width() / (l.endMs - l.startMs));
    };
    struct Stretch {
        int fromMinute, fromSecond, toMinute, toSecond;
        QRgb colour;
    };
    const Stretch stretches[] = {
        {0, 0, 13, 0, kRecordedColour},  {13, 1, 15, 59, kGapColour},
        {16, 0, 20, 0, kRecordedColour}, {20, 1, 29, 59, kNotRecordingColour},
        {30, 0, 40, 0, kRecordedColour},
    };
    for (const Stretch& s : stretches) {
        // Clear of the edges, where a column holds two kinds of time.
        for (int x = column(s.fromMinute, s.fromSecond) + 2; x < column(s.toMinute, s.toSecond) - 2; ++x) {
            ASSERT_EQ(picture.pixel(x, l.timeline.center().y()), s.colour)
                << "minute " << s.fromMinute << " column " << x;
        }
    }
    // Each part's thumbnail is its waterfall: the gap shows in the second one.
    const QRect second = l.cells[1];
    EXPECT_EQ(picture.pixel(second.center().x(), second.top() + second.height() * 270 / 600), kGapColour);
    EXPECT_NE(picture.pixel(second.center().x(), second.top() + second.height() * 100 / 600), kGapColour);
}

// a is 01:00 to 01:10. b starts at 01:31 with 540 scans. c starts at 01:40:02 with 598. d starts
// at 02:00 with 600, after an hour in which nothing was recorded.
TEST(Overview, TheRecordersListGivesItsCountsAndTellsClosedHoursFromOutages)
{
    QTemporaryDir dir;
    const QDateTime one(QDate(2026, 12, 15), QTime(1, 0));
    const QString a = dir.filePath(QStringLiteral("run_0000.qlf"));
    const QString b = dir.filePath(QStringLiteral("run_0001.qlf"));
    const QString c = dir.filePath(QStringLiteral("run_0002.qlf"));
    // 01:00-01:10; the window shut until 01:30, the scanner dead until 01:31, then 01:31-01:40;
    // a part boundary with two scans lost, 01:40-01:50; a fault from 01:50 to 02:00, 02:00-02:10.
    writeText(a, partText(one, seconds(0, 600)));
    writeText(b, partText(one.addSecs(31 * 60), seconds(0, 540)));
    const QString d = dir.filePath(QStringLiteral("run_0003.qlf"));
    writeText(c, partText(one.addSecs(40 * 60 + 2), seconds(0, 598)));
    writeText(d, partText(one.addSecs(60 * 60), seconds(0, 600)));
    using Before = PartJournal::Before;
    const struct {
        QString path;
        PartJournal::Counts counts;
    } listed[] = {
        {a, {0, 0, Before::Start}},
        {b, {60, 60, Before::Window}},
        {c, {2, 2, Before::Part}},
        {d, {600, 600, Before::Fault}},
    };
    // The parts journal is written beside the parts, so the overview finds it there. Each entry
    // pairs a part's identity with its counts and its Before kind.
    PartJournal journal;
    journal.load(dir.filePath(QStringLiteral(".run.parts")));
    for (const auto& part : listed) {
        PartIdentity identity;
        ASSERT_TRUE(PartIdentity::of(part.path, &identity));
        journal.add(part.path, identity, part.counts);
    }
    ASSERT_TRUE(journal.save()) << journal.error().toStdString();

    // The overview finds the list beside the parts: the counts are the recorder's.
    const QString png = dir.filePath(QStringLiteral("run.png"));
    QString said;
    ASSERT_EQ(runOverview({png, a, b, c, d}, &said), 0) << said.toStdString();
    PartJournal read;
    read.load(dir.filePath(QStringLiteral(".run.parts")), false);
    std::vector<PartSummary> parts;
    qint64 missed = 0;
    for (const QString& path : {a, b, c, d}) {
        parts.push_back(readPart(path, thumbnailSize(4), &read));
        missed += parts.back().missed;
    }
    // The journal's counts add up: 0 + 60 + 2 + 600 = 662.
    EXPECT_EQ(missed, 662);
    // Read without the journal, part b has no gap between its own scans.
    EXPECT_EQ(readPart(b, thumbnailSize(4)).missed, 0) << "without the list only the gaps inside count";

    const OverviewLayout l = overviewLayout(parts);
    QImage picture(png);
    ASSERT_EQ(picture.size(), l.size);
    // The timeline pixel at a minute after 01:00, mapped as in the layout.
    const auto colourAt = [&](int minute) {
        const qint64 t = one.addSecs(minute * 60).toMSecsSinceEpoch();
        return picture.pixel(l.timeline.left() + static_cast<int>((t - l.startMs) * l.timeline.width() /
                                                                  (l.endMs - l.startMs)),
                             l.timeline.center().y());
    };
    EXPECT_EQ(colourAt(5), kRecordedColour);
    // 01:20 lies in what part b's journal entry marks Before::Window. 01:55 lies in what part d's
    // entry marks Before::Fault.
    EXPECT_EQ(colourAt(20), kWindowClosedColour) << "planned";
    EXPECT_EQ(colourAt(55), kGapColour) << "an outage the recorder counted";
    EXPECT_EQ(colourAt(65), kRecordedColour);
}

} // namespace

int main(int argc, char** argv)
{
    // These match the appName and appVersion values that partText writes.
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    // Uses the offscreen platform unless the caller chose one, so QGuiApplication can start
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication must exist before the tests draw into QImage.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
