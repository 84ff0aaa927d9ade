/*
 * Unit tests for the shell's pure rules. Each test feeds fixed inputs to one rules namespace (pipe
 * units, minimum range, sound velocity, IP address, COM port, control texts, screen capture) or to
 * DiagModel, then compares the exact strings, numbers or change lists that come back. No window or
 * head is involved. The diagnostics test walks a single DiagModel through reset, updates, loss of
 * the head and playback, so its steps depend on running in that order.
 */
#include "shell/control_texts.h"
#include "shell/diag_model.h"
#include "shell/screen_capture.h"
#include "shell/small_dialog_rules.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PipeUnits, ShowsAndStepsInTheDisplayUnit)
{
    // The unit argument picks the display unit: 1 m reads as 3.28 feet in unit 1 and 1.6 m as 63.0
    // inches in unit 2, while unit 0 keeps metres with two decimals.
    EXPECT_EQ(pipe_units::show(1.0, 1), QStringLiteral("3.28 '"));
    EXPECT_EQ(pipe_units::show(1.6, 2), QStringLiteral("63.0 ''"));
    EXPECT_EQ(pipe_units::show(1.0, 0), QStringLiteral("1.00 m"));

    // The value stays in metres: one step up adds 0.01 ft (0.003048 m) in unit 1 and 0.1 in
    // (0.00254 m) in unit 2.
    double d = 1.0;
    ASSERT_TRUE(pipe_units::spinStep(d, +1, 1));
    EXPECT_NEAR(d, 1.003048, 1e-12);
    d = 1.0;
    pipe_units::spinStep(d, +1, 2);
    EXPECT_NEAR(d, 1.00254, 1e-12);
    // In unit 0, 0.1 can't step down and 12.0 can't step up; a refused step returns false and
    // leaves the value as it was, and 11.995 stepped up stops at exactly 12.0.
    d = 0.1;
    EXPECT_FALSE(pipe_units::spinStep(d, -1, 0));
    EXPECT_DOUBLE_EQ(d, 0.1);
    d = 12.0;
    EXPECT_FALSE(pipe_units::spinStep(d, +1, 0));
    d = 11.995;
    pipe_units::spinStep(d, +1, 0);
    EXPECT_DOUBLE_EQ(d, 12.0);
}

TEST(PipeUnits, OkReplacesOutOfRangeByTwelve)
{
    // Anything unreadable, or outside the range above or below, becomes 12.0 rather than an error.
    // A text may carry its unit suffix, and feet or inches are turned back into metres: 3.28 ×
    // 0.3048 = 0.999744 and 63.0 × 0.0254 = 1.6002.
    EXPECT_DOUBLE_EQ(pipe_units::parseOk(QStringLiteral("15"), 0), 12.0);
    EXPECT_DOUBLE_EQ(pipe_units::parseOk(QStringLiteral("-1"), 0), 12.0);
    EXPECT_DOUBLE_EQ(pipe_units::parseOk(QStringLiteral("abc"), 0), 12.0);
    EXPECT_DOUBLE_EQ(pipe_units::parseOk(QStringLiteral("2.50 m"), 0), 2.5);
    EXPECT_NEAR(pipe_units::parseOk(QStringLiteral("3.28 '"), 1), 0.999744, 1e-9);
    EXPECT_NEAR(pipe_units::parseOk(QStringLiteral("63.0 ''"), 2), 1.6002, 1e-9);
    // A value beyond the top maps to the last spin position passed in, here 1200.
    EXPECT_EQ(pipe_units::spinPosition(15.0, 10, 1200), 1200);
}

TEST(MinimumRange, ReadsFourCharactersAndChecksLimits)
{
    // Only the first four characters are read, so "0.125" gives 0.12; the rejected "2.6" and "x"
    // then leave that 0.12 in r.
    double r = -1;
    ASSERT_TRUE(min_range_rules::parseOk(QStringLiteral("0.125"), r));
    EXPECT_DOUBLE_EQ(r, 0.12);
    EXPECT_FALSE(min_range_rules::parseOk(QStringLiteral("2.6"), r));
    EXPECT_FALSE(min_range_rules::parseOk(QStringLiteral("x"), r));
    EXPECT_DOUBLE_EQ(r, 0.12);
    // The command byte counts hundredths: 2.5 gives 250, and 0.019 gives 1 rather than 2.
    EXPECT_EQ(min_range_rules::commandByte(2.5), 250);
    EXPECT_EQ(min_range_rules::commandByte(0.019), 1);
    // Steps are 0.01: 2.5 can't go up, 0.0 can't go down, and 0.0 stepped up reaches 0.01.
    double s = 2.5;
    EXPECT_FALSE(min_range_rules::spinStep(s, +1));
    s = 0.0;
    EXPECT_FALSE(min_range_rules::spinStep(s, -1));
    EXPECT_TRUE(min_range_rules::spinStep(s, +1));
    EXPECT_DOUBLE_EQ(s, 0.01);
}

TEST(SoundVelocity, LimitsAndDefault)
{
    double v = 0;
    // The failures just outside show that accepted speeds run from 1400.0 to 1600.0, checked on
    // the first seven characters of the text.
    EXPECT_TRUE(sound_velocity_rules::parseOk(QStringLiteral("1500.0"), v));
    EXPECT_DOUBLE_EQ(v, 1500.0);
    EXPECT_FALSE(sound_velocity_rules::parseOk(QStringLiteral("1399.9"), v));
    EXPECT_FALSE(sound_velocity_rules::parseOk(QStringLiteral("1600.01"), v));  // 7 chars: 1600.01
    EXPECT_TRUE(sound_velocity_rules::parseOk(QStringLiteral("1600.0001"), v)); // only "1600.00" is read
    double s = 1600.0;
    EXPECT_FALSE(sound_velocity_rules::spinStep(s, +1));
    s = 1400.0;
    // A direction of 0 is no step and returns false; +1 from 1400.0 adds 0.1.
    EXPECT_FALSE(sound_velocity_rules::spinStep(s, 0));
    EXPECT_TRUE(sound_velocity_rules::spinStep(s, +1));
    EXPECT_NEAR(s, 1400.1, 1e-9);
    EXPECT_EQ(sound_velocity_rules::show(1500.0), QStringLiteral("1500.0"));
}

TEST(IpAddress, SplitsOnlyLongerTexts)
{
    // The six-character "1.2.3." gives an empty list; a full dotted address splits into four
    // numbers, and join puts them back together.
    EXPECT_TRUE(ip_address_rules::split(QStringLiteral("1.2.3.")).isEmpty());
    EXPECT_EQ(ip_address_rules::split(QStringLiteral("192.168.0.5")), (QVector<int>{192, 168, 0, 5}));
    EXPECT_EQ(ip_address_rules::join(192, 168, 0, 5), QStringLiteral("192.168.0.5"));
}

TEST(ComPort, BaudIndexAndPortNumbers)
{
    // A baud rate not in the list falls back to index 0. A port name gives its trailing number,
    // and both COM33 and the number taken from ttyS0 fail the range check.
    EXPECT_EQ(com_port_rules::baudIndex(38400), 3);
    EXPECT_EQ(com_port_rules::baudIndex(1234), 0);
    EXPECT_EQ(com_port_rules::portNumber(QStringLiteral("COM12")), 12);
    EXPECT_FALSE(com_port_rules::portInRange(com_port_rules::portNumber(QStringLiteral("COM33"))));
    EXPECT_FALSE(com_port_rules::portInRange(com_port_rules::portNumber(QStringLiteral("ttyS0"))));
}

TEST(Texts, PanelAndDiagnosticsFormats)
{
    // Unit 0 shows metres with three decimals; units 1 and 2 both end in ft, one with three
    // decimals and the other with two.
    EXPECT_EQ(control_texts::panelRange(0, 0.125, 0), QStringLiteral("0.125 m"));
    EXPECT_EQ(control_texts::panelRange(0, 0.125, 1), QStringLiteral("0.375 ft"));
    EXPECT_EQ(control_texts::panelRange(5, 2.0, 2), QStringLiteral("6.00 ft"));
    EXPECT_EQ(control_texts::miniBarRange(1.0, 0), QStringLiteral("1.000 m"));
    EXPECT_EQ(control_texts::profileMode(4), QStringLiteral("High MIx"));
    // The period is rounded to whole ms but the rate is cut down: 333.4 ms shows 333 ms, and 1000
    // / 333.4 = 2.999 shows as 2 Hz. A zero period or a negative loop time reads n/a, and 12.6 ms
    // rounds to 13.
    EXPECT_EQ(control_texts::shotRate(250.0), QStringLiteral(":   250 ms (4 Hz)"));
    EXPECT_EQ(control_texts::shotRate(333.4), QStringLiteral(":   333 ms (2 Hz)"));
    EXPECT_EQ(control_texts::shotRate(0.0), QStringLiteral(":   n/a"));
    EXPECT_EQ(control_texts::loopTime(-1.0), QStringLiteral(":   n/a"));
    EXPECT_EQ(control_texts::loopTime(12.6), QStringLiteral(":   13 ms "));
}

// Fixed source values whose texts the diagnostics test checks row by row.
DiagSource sampleSource()
{
    DiagSource s;
    s.marker = QStringLiteral("YAQ");
    s.status = 0x1f;
    s.rangeIndex = 4;
    s.rangeMetres = 1.0;
    s.gain = 6;
    s.sectorUnits = 120;
    s.trainAngle = 360;
    s.soundVelocity = 1500.0;
    s.ipAddress = QStringLiteral("127.0.0.1");
    s.sendDelay = 5;
    s.shotPeriodMs = 250.0;
    return s;
}

// Returns the text written for a row, or a marker text when the change list has no entry for it,
// so a missing row fails the comparison with a readable value.
QString textOf(const QVector<DiagModel::Change>& changes, DiagModel::Row row)
{
    for (const auto& c : changes) {
        if (c.row == row)
            return c.text;
    }
    return QStringLiteral("<not written>");
}

TEST(Diagnostics, RewritesOnlyChangedRowsButAlwaysTheTimings)
{
    DiagModel model;
    const auto reset = model.reset();
    // A reset gives one change per row up to ShotRate, each reading n/a.
    ASSERT_EQ(reset.size(), DiagModel::ShotRate + 1);
    EXPECT_EQ(textOf(reset, DiagModel::Gain), QStringLiteral(":   n/a"));
    EXPECT_EQ(textOf(reset, DiagModel::DroppedBytes), QStringLiteral(":   n/a"));

    DiagSource s = sampleSource();
    const auto first = model.update(s);
    EXPECT_EQ(first.size(), DiagModel::RowCount); // everything after a reset
    EXPECT_EQ(textOf(first, DiagModel::Header), QStringLiteral(":   YAQ"));
    EXPECT_EQ(textOf(first, DiagModel::Status), QStringLiteral(":   0x1f"));
    EXPECT_EQ(textOf(first, DiagModel::Range), QStringLiteral(":   1.00 m"));
    EXPECT_EQ(textOf(first, DiagModel::SectorSize), QStringLiteral(":   360 deg."));
    EXPECT_EQ(textOf(first, DiagModel::Absorption), QStringLiteral(":   0.00 dB/m"));
    EXPECT_EQ(textOf(first, DiagModel::ShotRate), QStringLiteral(":   250 ms (4 Hz)"));
    EXPECT_EQ(textOf(first, DiagModel::LoopTime), QStringLiteral(":   n/a"));
    EXPECT_EQ(textOf(first, DiagModel::DroppedBytes), QStringLiteral(":   0"));
    EXPECT_EQ(DiagModel::label(DiagModel::DroppedBytes), QStringLiteral("Dropped Bytes"));

    // Changing only the gain yields three changes: the gain row plus the two timing rows, which
    // are rewritten on every update.
    s.gain = 7;
    const auto second = model.update(s);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(textOf(second, DiagModel::Gain), QStringLiteral(":   7 dB"));

    // 4294967315 is 2^32 + 19, so the row must show the full 64-bit count.
    s.droppedBytes = 4294967315LL; // counts past 32 bits over a long survey
    const auto third = model.update(s);
    ASSERT_EQ(third.size(), 3);
    EXPECT_EQ(textOf(third, DiagModel::DroppedBytes), QStringLiteral(":   4294967315"));

    // No records from a head: the timings read "-", the last header values stay.
    s.live = false;
    const auto gone = model.update(s);
    ASSERT_EQ(gone.size(), 2);
    EXPECT_EQ(textOf(gone, DiagModel::ShotRate), QStringLiteral(":   -"));
    EXPECT_EQ(textOf(gone, DiagModel::LoopTime), QStringLiteral(":   -"));

    // During playback the send delay and the address keep their last texts; the played file
    // is timed whether a head is there or not.
    s.playback = true;
    s.sendDelay = 99;
    s.ipAddress = QStringLiteral("10.0.0.1");
    const auto played = model.update(s);
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(textOf(played, DiagModel::ShotRate), QStringLiteral(":   250 ms (4 Hz)"));
}

TEST(ScreenCapture, ExtensionRules)
{
    // Only .jpg maps to jpeg. A .jpeg name, a name without an extension and an extension on a
    // folder name all give an empty format, while upper-case extensions are accepted.
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("x.jpeg")), QByteArray());
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("x.tiff")), QByteArray("tiff"));
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("X.PNG")), QByteArray("png"));
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("x.jpg")), QByteArray("jpeg"));
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("dir.bmp/x")), QByteArray());
    EXPECT_EQ(screen_capture::formatForPath(QStringLiteral("x")), QByteArray());
}

TEST(ScreenCapture, WritesEveryFormatReadably)
{
    // Stops early, naming any formats the image plugins can't write, before the per-file checks
    // run.
    ASSERT_TRUE(screen_capture::missingWriters().isEmpty())
        << screen_capture::missingWriters().join(',').toStdString();
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // A yellow row at y = 10 on dark blue gives a pixel that the lossless formats must bring back
    // exactly.
    for (int x = 0; x < 64; ++x)
        image.setPixel(x, 10, qRgb(255, 200, 0));
    for (const char* name : {"a.bmp", "a.gif", "a.jpg", "a.tif", "a.png"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QString error;
        ASSERT_TRUE(screen_capture::save(image, path, screen_capture::formatForPath(path), &error))
            << name << ": " << error.toStdString();
        QImageReader reader(path);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << name << ": " << reader.errorString().toStdString();
        EXPECT_EQ(back.size(), image.size()) << name;
        if (QByteArray(name) != "a.jpg") { // lossy
            EXPECT_EQ(back.pixelColor(5, 10).rgb(), qRgb(255, 200, 0)) << name;
        }
    }
    // The reader reports gif for the saved .gif file.
    EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("a.gif"))).format(), QByteArray("gif"));
}

} // namespace
