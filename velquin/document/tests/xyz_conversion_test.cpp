/*
 * Tests the XYZ export. xyzForProfilePoint turns a profile point (pixels, angle, zoom, range,
 * sound speed) into x and y in metres, with the depth as z. xyzLabel and xyzLine format the text
 * lines, and xyzFileName derives the output path. ProfilePointOutput passes every point to a hook,
 * and to the file only while an XyzConversion is set. The last test checks that XyzConversion
 * leaves an existing target alone until finish and then replaces only the name.
 */
#include "document/xyz_conversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// With the defaults (zoom 1, range 1, 1500 m/s), 250 pixels come out as 1 m.
ProfilePoint point(double pixels, double angle, double zoom = 1.0, double range = 1.0, double sound = 1500)
{
    return ProfilePoint{pixels, angle, zoom, range, sound};
}

TEST(XyzConversion, CoordinatesOfAProfilePoint)
{
    struct Case {
        ProfilePoint in;
        double x, y, range;
    };
    // The expected values fit r = pixels / (250 * zoom) * range * sound / 1500, with x =
    // r*sin(angle) and y = r*cos(angle). For example, 500 pixels at zoom 2 and range 2 give 2 m.
    const Case cases[] = {
        {point(250, 90), 1.0, 0.0, 1.0},   // 90 degrees lies on +x
        {point(250, 180), 0.0, -1.0, 1.0}, // straight down the image
        {point(250, 0), 0.0, 1.0, 1.0},    // straight up
        {point(250, 450), 1.0, 0.0, 1.0},  // past 360 from Zero Up/Down
        {point(250, 90, 1.0, 1.0, 1450), 1450.0 / 1500, 0.0, 1450.0 / 1500},
        {point(125, 270, 1.0, 2.0), -1.0, 0.0, 1.0}, // range 2 m: 125 px = 1 m
        {point(500, 135, 2.0, 2.0), 2 * std::cos(M_PI / 4), -2 * std::sin(M_PI / 4), 2.0},
    };
    for (const Case& c : cases) {
        // The second argument is passed through unchanged as z.
        const XyzPoint p = xyzForProfilePoint(c.in, 1.25f);
        EXPECT_NEAR(p.x, c.x, 1e-5) << "angle " << c.in.angle;
        EXPECT_NEAR(p.y, c.y, 1e-5) << "angle " << c.in.angle;
        EXPECT_NEAR(p.correctedRange, c.range, 1e-6) << "angle " << c.in.angle;
        EXPECT_EQ(p.z, 1.25f);
    }
    // Zoom 2, 500 pixels at range 2 m lie on a circle of 2 m whatever the angle.
    for (double angle = 0; angle < 360; angle += 7.5) {
        const XyzPoint p = xyzForProfilePoint(point(500, angle, 2.0, 2.0), 0);
        EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-5) << angle;
    }
}

TEST(XyzConversion, LineLabelAndFileName)
{
    const QByteArray label =
        xyzLabel(QStringLiteral("05-MAR-2024"), QStringLiteral("10:11:12"), QStringLiteral("045"));
    EXPECT_EQ(label, QByteArray("05-MAR-2024\t10:11:12.045"));

    XyzPoint p;
    p.x = 1.0f;
    p.y = -0.25f;
    p.z = 0.0f;
    // Each value has three decimals, values are separated by tabs, and the line ends in CR LF.
    EXPECT_EQ(xyzLine(label, p), QByteArray("05-MAR-2024\t10:11:12.045\t  1.000\t -0.250\t  0.000\r\n"));
    p.x = 12.3456f;
    p.y = -1234.5f;
    p.z = 100.5f;
    EXPECT_EQ(xyzLine("L", p), QByteArray("L\t 12.346\t-1234.500\t 100.500\r\n"));
    p.x = 1e30f; // wider than any field: the line is still well formed
    EXPECT_TRUE(xyzLine("L", p).endsWith("\t 100.500\r\n"));

    // The extension is replaced whatever its case, and spaces in the path are kept.
    EXPECT_EQ(xyzFileName(QStringLiteral("/data/run 1.vqk")), QStringLiteral("/data/run 1.xyz"));
    EXPECT_EQ(xyzFileName(QStringLiteral("/data/RUN.VQK")), QStringLiteral("/data/RUN.xyz"));
}

TEST(XyzConversion, OutputWritesLinesOnlyWhileConvertingAndFeedsTheHook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.xyz"));
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale content that must go\n");
    }

    ProfilePointOutput output;
    int hookCalls = 0;
    XyzPoint hooked;
    output.setPointHook([&](const ProfilePoint&, const XyzPoint& xyz) {
        ++hookCalls;
        hooked = xyz;
    });
    output.setDepth(3.5f);
    // The hook runs even without a conversion, and its z comes from setDepth.
    output.profilePoint(point(250, 90)); // no conversion: nothing written
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hooked.z, 3.5f);

    XyzConversion conversion;
    ASSERT_TRUE(conversion.create(path));
    output.setConversion(&conversion);
    output.setLabel("D\tT.000");
    output.profilePoint(point(250, 90));
    output.profilePoint(point(0, 180)); // a range of 0 still gives a line
    EXPECT_EQ(hookCalls, 3);
    EXPECT_EQ(conversion.linesWritten(), 2);
    ASSERT_TRUE(conversion.finish());

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Both lines carry the label and depth set before they were written.
    EXPECT_EQ(written.readAll(), QByteArray("D\tT.000\t  1.000\t -0.000\t  3.500\r\n"
                                            "D\tT.000\t  0.000\t -0.000\t  3.500\r\n"));

    // Until the conversion ends the old file stays; a discarded one never replaces it, and a
    // finished one replaces the name only, not a file it was a link to.
    const QString linked = dir.filePath(QStringLiteral("survey.vqk"));
    {
        QFile survey(linked);
        ASSERT_TRUE(survey.open(QIODevice::WriteOnly));
        survey.write("VQK survey bytes");
    }
    const QString alias = dir.filePath(QStringLiteral("survey.xyz"));
    // Creates a hard link, so that survey.xyz and survey.vqk are the same file.
    ASSERT_EQ(::link(qPrintable(linked), qPrintable(alias)), 0);
    XyzConversion again;
    ASSERT_TRUE(again.create(alias));
    ASSERT_TRUE(again.writeLine("L", XyzPoint{}));
    again.discard();
    QFile untouched(alias);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    // A discarded conversion leaves the existing file as it was.
    EXPECT_EQ(untouched.readAll(), QByteArray("VQK survey bytes"));
    untouched.close();
    ASSERT_TRUE(again.create(alias));
    ASSERT_TRUE(again.writeLine("L", XyzPoint{}));
    ASSERT_TRUE(again.finish());
    QFile survey(linked);
    ASSERT_TRUE(survey.open(QIODevice::ReadOnly));
    // finish replaced the survey.xyz name with a new file and did not write through the link.
    EXPECT_EQ(survey.readAll(), QByteArray("VQK survey bytes"));
    // Only the three named files remain, so no temporary file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3); // a.xyz, survey.vqk, survey.xyz

    XyzConversion bad;
    EXPECT_FALSE(bad.create(dir.filePath(QStringLiteral("missing/folder/b.xyz"))));
    // After a failed create, writing a line fails as well.
    EXPECT_FALSE(bad.writeLine("x", XyzPoint{}));
}

} // namespace
