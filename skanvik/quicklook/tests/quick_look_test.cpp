// The quick look: bounded rows for recordings of any length, and the picture qlf-convert
// writes, checked pixel by pixel where the data decide the colour.
#include "logging/qlf_input.h"
#include "logging/qlf_reader.h"
#include "logging/rzt_log_handler.h"
#include "quicklook/quick_look_picture.h"
#include "quicklook/waterfall_rows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr int steps = 9;
constexpr int noEchoStep = 6;

int distanceAt(int scan, int step)
{
    return step == noEchoStep ? 0 : 1000 * (1 + (step + scan) % 5); // 1..5 m
}

// A real scan log: steps 0..8 of a 16-step revolution, the front at step 4.
void writeLog(const QString& path, int scans)
{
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
    log.writeEndStep(steps - 1);
    log.writeSerialNumber(QStringLiteral("H1"));
    const zsd::Converter converter(4, 16, 0, steps - 1, 1);
    for (int n = 0; n < scans; ++n) {
        zsd::SensorDataArray d;
        d.converter = converter;
        for (int k = 0; k < steps; ++k)
            d.steps.push_back(distanceAt(n, k) ? zsd::EchoList{distanceAt(n, k)} : zsd::EchoList{});
        ASSERT_GT(log.writeScan(d, zsd::SensorDataArray(), n * 25), 0);
    }
    ASSERT_TRUE(log.close());
}

WaterfallRows rowsOf(const QString& path, int maxRows)
{
    WaterfallRows rows(maxRows);
    QlfInput input;
    EXPECT_TRUE(input.open(path));
    QlfReader reader(input.device());
    EXPECT_TRUE(reader.readHeader());
    QlfScan scan;
    while (reader.readScan(&scan))
        rows.add(scan);
    return rows;
}

int runConvert(const QString& in, const QString& out, QString* output)
{
    QProcess p;
    p.start(QStringLiteral(TEST_BIN_DIR "/qlf-convert"), {in, out});
    if (!p.waitForFinished(30000))
        return -1;
    *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(WaterfallRows, ALongRecordingKeepsEvenlySpacedScansInBoundedRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.qlf"));
    writeLog(path, 1000);
    const WaterfallRows rows = rowsOf(path, 100);
    EXPECT_EQ(rows.scanCount(), 1000);
    ASSERT_GT(rows.rows().size(), 50u);
    ASSERT_LE(rows.rows().size(), 100u);
    EXPECT_EQ(rows.stride(), 16);
    for (std::size_t i = 0; i < rows.rows().size(); ++i) {
        const WaterfallRows::Row& row = rows.rows()[i];
        ASSERT_EQ(row.scanIndex, static_cast<qint64>(i) * rows.stride());
        ASSERT_EQ(row.distances.size(), static_cast<std::size_t>(steps));
        EXPECT_EQ(row.distances[2], distanceAt(static_cast<int>(row.scanIndex), 2));
    }
    // The top-down plot's scans are the very first and last, whatever rows were kept.
    ASSERT_EQ(rows.lastPoints().size(), steps - 1);
    const QPointF front = rows.lastPoints()[4]; // step 4, straight ahead
    EXPECT_NEAR(front.x(), distanceAt(999, 4) / 1000.0, 1e-9);
    EXPECT_NEAR(front.y(), 0, 1e-9);
    EXPECT_EQ(rows.largestDistance(), 5000);
}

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
    const QuickLookLayout l = quickLookLayout(rowsOf(log, 1200));
    ASSERT_EQ(picture.size(), l.size);
    EXPECT_EQ(l.fullScale, 5000);
    for (int n = 0; n < 12; ++n) {
        for (int k = 0; k < steps; ++k) {
            const QPoint cell(l.waterfall.left() + k * l.columnWidth + l.columnWidth / 2,
                              l.waterfall.top() + n * l.rowHeight + l.rowHeight / 2);
            ASSERT_EQ(picture.pixel(cell), distanceColour(distanceAt(n, k), l.fullScale))
                << "scan " << n << " step " << k;
        }
    }
    EXPECT_NE(distanceColour(1000, 5000), distanceColour(5000, 5000));
    EXPECT_EQ(distanceColour(0, 5000), distanceColour(-3, 5000)) << "no echo has its own colour";
    // The colour bar's far end is the colour of the full scale.
    EXPECT_TRUE(near(picture.pixel(l.colourBar.center().x(), l.colourBar.top() + 2),
                     distanceColour(l.fullScale, l.fullScale), 8));

    // The last scan's point straight ahead (step 4) sits at its distance along +x.
    const double scale = l.plot.width() / (2 * l.plotReach);
    const double ahead = distanceAt(11, 4) / 1000.0;
    const QPoint dot(static_cast<int>(std::lround(l.plot.center().x() + ahead * scale)), l.plot.center().y());
    EXPECT_TRUE(near(picture.pixel(dot), qRgb(220, 70, 30), 60)) << std::hex << picture.pixel(dot);
}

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

} // namespace

// Qt 5.15's offscreen platform plugin never frees its screen objects when the application
// object goes; leak checking would fail this program for that alone.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Skanvik Console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
