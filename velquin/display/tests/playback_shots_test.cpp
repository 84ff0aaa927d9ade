#include "display/playback_shots.h"
#include "display/sonar_image.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SonarDataRecord record(int headPosition, int rawProfile, std::uint8_t rangeCode = 10)
{
    SonarDataRecord r;
    r.date = QStringLiteral("15-JAN-2026");
    r.time = QStringLiteral("10:00:00");
    r.milliseconds = QStringLiteral("120");
    r.rangeCode = rangeCode;
    r.pulseLength = 20;
    r.sonarUpDown = 0;
    r.sonarFwdAft = 1;
    r.header = {};
    r.header[0] = 'Y';
    r.header[1] = 'A';
    r.header[2] = 'Q';
    r.header[5] = std::uint8_t(headPosition & 0x7F);
    r.header[6] = std::uint8_t((headPosition >> 7) & 0x3F);
    r.header[7] = rangeCode;
    r.header[8] = std::uint8_t(rawProfile & 0x7F);
    r.header[9] = std::uint8_t(rawProfile >> 7);
    return r;
}

struct Recorder : ProfilePointSink {
    std::vector<ProfilePoint> points;
    void profilePoint(const ProfilePoint& p) override { points.push_back(p); }
};

class PlaybackShotsTest : public ::testing::Test {
protected:
    SonarSettings m_settings;
    SwitchCommand m_command;
    SonarImage m_image;
    const CSonarBitmap m_colours;
    ProfilePointOutput m_output;
    PlaybackShots m_shots{m_settings, m_command, m_image, m_colours, &m_output};
    std::array<std::uint8_t, 640> m_echo{};

    bool play(const SonarDataRecord& r)
    {
        m_shots.restoreRecord(r);
        if (!m_shots.decodeHeader(r))
            return false;
        m_shots.paintShot(r, m_echo);
        return true;
    }
    int paintedPixels() const
    {
        int n = 0;
        for (int y = 0; y < SonarImage::kHeight; y += 2)
            for (int x = 0; x < SonarImage::kWidth; x += 2)
                n += m_image.colourAt(x, y) != std::uint32_t(m_settings.bkColor);
        return n;
    }
};

TEST_F(PlaybackShotsTest, RestoresTheRecordAndPlotsThePointOfTwoShotsBefore)
{
    m_echo.fill(60);
    std::vector<XyzPoint> hooked;
    m_output.setPointHook([&](const ProfilePoint&, const XyzPoint& p) { hooked.push_back(p); });
    // Positions 600, 900, 1200: 0, 90 and 180 degrees; ranges 0.5, 0.25, 0.1 m.
    ASSERT_TRUE(play(record(600, 1000)));
    ASSERT_TRUE(play(record(900, 500)));
    ASSERT_TRUE(play(record(1200, 200)));
    EXPECT_EQ(m_command.pulseLength(), 20);
    EXPECT_EQ(m_command.rangeCode(), 10);
    EXPECT_EQ(m_settings.sonarFwdAft, 1);
    EXPECT_EQ(m_shots.state().shotCounter, 3);
    EXPECT_GT(paintedPixels(), 100);

    ASSERT_EQ(hooked.size(), 3u);
    // The first two shots plot the cleared history (range 0 at angle 0); the third
    // plots the first record: 0.5 m straight up, plus the start offset.
    EXPECT_NEAR(hooked[0].x, 0, 1e-6);
    const double offset = (27.3 + 20 - 10) * 750e-6; // m
    EXPECT_NEAR(hooked[2].x, 0, 1e-4);
    EXPECT_NEAR(hooked[2].y, 0.5 + offset, 1e-4);

    // A rejected marker paints nothing and counts nothing.
    SonarDataRecord bad = record(600, 100);
    bad.header[1] = 'X';
    EXPECT_FALSE(play(bad));
    EXPECT_EQ(m_shots.state().shotCounter, 3);
}

// The head line reads the step size from the command, so a played record must put it there.
TEST_F(PlaybackShotsTest, PlayedStepSizeReachesTheCommand)
{
    for (int step : {1, 2, 4, 6, 8, 3}) {
        SonarDataRecord r = record(600, 1000);
        r.stepSize = step;
        ASSERT_TRUE(play(r));
        EXPECT_EQ(m_command.stepSize(), step);
        EXPECT_EQ(m_settings.stepSize, step);
    }
}

TEST_F(PlaybackShotsTest, NewRangeCodeAndEndOfFileClearTheImage)
{
    m_settings.bkColor = int(colourValue(0, 0, 90));
    m_image.clear(std::uint32_t(m_settings.bkColor));
    m_echo.fill(100);
    ASSERT_TRUE(play(record(600, 1000)));
    ASSERT_TRUE(play(record(650, 1000)));
    ASSERT_GT(paintedPixels(), 100);

    // A record of another range starts a clean picture: only its own wedge is left.
    ASSERT_TRUE(play(record(1200, 1000, 20)));
    EXPECT_EQ(m_command.rangeCode(), 20);
    EXPECT_DOUBLE_EQ(m_settings.range, 2.0);
    for (int y = 2; y < 240; ++y) // the earlier wedges pointed up
        ASSERT_EQ(m_image.colourAt(251, y), std::uint32_t(m_settings.bkColor)) << y;
    EXPECT_GT(paintedPixels(), 100);

    int seenAtEnd = -1;
    m_shots.setEndOfFileHook([&] { seenAtEnd = paintedPixels(); });
    m_shots.endOfFile();
    EXPECT_GT(seenAtEnd, 100); // the hook sees the last picture
    EXPECT_EQ(paintedPixels(), 0);
    EXPECT_EQ(m_shots.state().shotCounter, 0);
    EXPECT_TRUE(m_shots.state().echoHistory.firstShot());
}

} // namespace
