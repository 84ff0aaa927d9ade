/*
 * Checks SonarControls, which turns keyed-in text and step commands into changes to SonarSettings,
 * the SwitchCommand values for the head, a shown train angle and a clear-pending flag, all of
 * which it changes in place. Range entries pick a table entry, compared in feet against three
 * times each metre entry. Sector and train entries become command units, clamped or wrapped, and
 * gain is kept at most 40. Negative or empty entries are refused and change nothing, while
 * unreadable text counts as 0 for range and gain.
 */
#include "shell/sonar_controls.h"

#include "document/sonar_settings.h"
#include "link/switch_command.h"

#include <gtest/gtest.h>

namespace {

struct Fixture {
    SonarSettings settings;
    SwitchCommand command;
    int trainAngle = 0;
    bool clearPending = false;
    // Declared after the four members it binds to, so those are constructed first; the constructor
    // body then sets the values the controls will read.
    SonarControls controls{settings, command, trainAngle, clearPending};

    Fixture()
    {
        settings.sectorMode = 1;
        settings.rangeIndex = 4;
        settings.range = 1.0;
        command.setRangeCode(10);
    }
};

using Kind = SonarControls::KeyInKind;

struct KeyInCase {
    const char* name;
    Kind kind;
    const char* text;
    int units;
    int sonarUpDown;
    int expectRangeIndex; // -1: not checked
    int expectUnits;      // sector / train units; -1: not checked
    bool taken;
    double expectMetres = 0; // the range table's entry for expectRangeIndex
    int expectCode = 0;      // and its range code
    // Shown train angle expected for a taken train entry: train 120 gives 180, and mirrored 117
    // gives 189.
    int expectTrainAngle = 0;
};

class KeyIn : public testing::TestWithParam<KeyInCase> {};

TEST_P(KeyIn, AppliesTheEntryRules)
{
    const KeyInCase& c = GetParam();
    Fixture f;
    f.settings.units = c.units;
    f.settings.sonarUpDown = c.sonarUpDown;
    // Sector and train start at 60 units, so a refused entry can be seen to leave them unchanged.
    f.command.setSectorWidth(60);
    f.command.setTrain(60);
    EXPECT_EQ(f.controls.keyIn(c.kind, QString::fromLatin1(c.text)), c.taken);
    if (c.expectRangeIndex >= 0) {
        EXPECT_EQ(f.settings.rangeIndex, c.expectRangeIndex);
        EXPECT_DOUBLE_EQ(f.settings.range, c.expectMetres);
        EXPECT_EQ(f.command.rangeCode(), c.expectCode);
        EXPECT_FALSE(f.clearPending); // a keyed-in range does not clear the image
    }
    // The fixture sets sector mode 1, so sector entries land in the polar field as well as in the
    // command.
    if (c.kind == Kind::Sector && c.expectUnits >= 0) {
        EXPECT_EQ(f.command.sectorWidth(), c.expectUnits);
        EXPECT_EQ(f.settings.sectorWidthPolar, c.expectUnits);
    }
    if (c.kind == Kind::Train && c.expectUnits >= 0) {
        EXPECT_EQ(f.command.train(), c.expectUnits);
        EXPECT_EQ(f.settings.trainPolar, c.expectUnits);
        if (c.taken) {
            EXPECT_EQ(f.trainAngle, c.expectTrainAngle);
        }
    }
}

// Each instance is named after its case's name, which gtest requires to hold only letters, digits
// and underscores. Range examples: 1.9 gives the 1 m entry, 100 the top 6 m entry and 0 the
// smallest; in feet, 1.5 matches the 0.5 m entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyIn,
    testing::Values(KeyInCase{"range_1_9_selects_1m", Kind::Range, "1.9", 0, 0, 4, -1, true, 1.0, 10},
                    KeyInCase{"range_100_selects_6m", Kind::Range, "100", 0, 0, 9, -1, true, 6.0, 60},
                    KeyInCase{"range_0_selects_smallest", Kind::Range, "0", 0, 0, 0, -1, true, 0.125, 2},
                    KeyInCase{"range_text_reads_as_0", Kind::Range, "abc", 0, 0, 0, -1, true, 0.125, 2},
                    KeyInCase{"feet_18_selects_6m", Kind::Range, "18", 1, 0, 9, -1, true, 6.0, 60},
                    KeyInCase{"feet_20_selects_6m", Kind::Range, "20", 1, 0, 9, -1, true, 6.0, 60},
                    KeyInCase{"feet_1_5_selects_0_5m", Kind::Range, "1.5", 1, 0, 2, -1, true, 0.5, 6},
                    KeyInCase{"range_negative_ignored", Kind::Range, "-2", 0, 0, 4, -1, false, 1.0, 10},
                    KeyInCase{"range_empty_ignored", Kind::Range, "", 0, 0, 4, -1, false, 1.0, 10},
                    KeyInCase{"sector_100_is_99", Kind::Sector, "100", 0, 0, -1, 33, true},
                    KeyInCase{"sector_356_is_360", Kind::Sector, "356", 0, 0, -1, 120, true},
                    KeyInCase{"sector_400_limited", Kind::Sector, "400", 0, 0, -1, 120, true},
                    KeyInCase{"sector_huge_limited", Kind::Sector, "1e300", 0, 0, -1, 120, true},
                    KeyInCase{"train_360_is_120", Kind::Train, "360", 0, 0, -1, 120, true, 0, 0, 180},
                    KeyInCase{"train_364_wraps_to_0", Kind::Train, "364", 0, 0, -1, 0, true, 0, 0, 180},
                    KeyInCase{"train_9_mirrored_is_117", Kind::Train, "9", 0, 1, -1, 117, true, 0, 0, 189},
                    KeyInCase{"train_negative_ignored", Kind::Train, "-9", 0, 0, -1, 60, false}),
    [](const testing::TestParamInfo<KeyInCase>& info) { return std::string(info.param.name); });

TEST(KeyInGain, ClampsAndIgnoresNegative)
{
    Fixture f;
    // 100 is clamped to 40 in both the settings and the command.
    EXPECT_TRUE(f.controls.keyIn(Kind::Gain, QStringLiteral("100")));
    EXPECT_EQ(f.settings.gain, 40);
    EXPECT_EQ(f.command.gain(), 40);
    EXPECT_FALSE(f.controls.keyIn(Kind::Gain, QStringLiteral("-1")));
    EXPECT_EQ(f.settings.gain, 40);
    // Unreadable text is taken and reads as 0, unlike a negative entry, which is refused.
    EXPECT_TRUE(f.controls.keyIn(Kind::Gain, QStringLiteral("x")));
    EXPECT_EQ(f.command.gain(), 0);
}

TEST(KeyInSector, SectorModeLimitsToHalfCircle)
{
    Fixture f;
    // Sector mode 0 stores the width in the sector field and caps it at 60 units, half of the
    // full-circle 120.
    f.settings.sectorMode = 0;
    f.command.setSectorWidth(30);
    EXPECT_TRUE(f.controls.keyIn(Kind::Sector, QStringLiteral("300")));
    EXPECT_EQ(f.command.sectorWidth(), 60);
    EXPECT_EQ(f.settings.sectorWidthSector, 60);
}

TEST(Steps, RangeStaysInTableButCommandStillClears)
{
    Fixture f;
    f.settings.rangeIndex = 0;
    // An up-down that does not move changes nothing...
    EXPECT_FALSE(f.controls.rangeStep(-1, SonarControls::Source::UpDown));
    EXPECT_FALSE(f.clearPending);
    // ...while F1 at the smallest range still asks for a cleared image.
    EXPECT_TRUE(f.controls.rangeStep(-1, SonarControls::Source::Command));
    // Even without movement, range and code are rewritten from entry 0 of the table.
    EXPECT_EQ(f.settings.rangeIndex, 0);
    EXPECT_DOUBLE_EQ(f.settings.range, 0.125);
    EXPECT_EQ(f.command.rangeCode(), 2);
    EXPECT_TRUE(f.clearPending);

    // From index 8, two steps up stop at index 9, the 6 m top of the table.
    f.settings.rangeIndex = 8;
    f.controls.rangeStep(+1, SonarControls::Source::Command);
    f.controls.rangeStep(+1, SonarControls::Source::Command);
    EXPECT_EQ(f.settings.rangeIndex, 9);
    EXPECT_EQ(f.command.rangeCode(), 60);
}

TEST(Steps, GainLimitsAndRefreshRule)
{
    Fixture f;
    f.settings.gain = 40;
    f.command.setGain(40);
    // At the 40 limit an up-down reports no change, but a command still returns true.
    EXPECT_FALSE(f.controls.gainStep(+1, SonarControls::Source::UpDown));
    EXPECT_TRUE(f.controls.gainStep(+1, SonarControls::Source::Command));
    EXPECT_EQ(f.command.gain(), 40);
    f.settings.gain = 0;
    f.command.setGain(0);
    f.controls.gainStep(-1, SonarControls::Source::Command);
    EXPECT_EQ(f.settings.gain, 0);
    // From 0 the up-down moves one step and writes the new gain to both the settings and the
    // command.
    EXPECT_TRUE(f.controls.gainStep(+1, SonarControls::Source::UpDown));
    EXPECT_EQ(f.settings.gain, 1);
    EXPECT_EQ(f.command.gain(), 1);
}

TEST(Steps, SectorToFullCircleForcesTrainAndBlocksTrainSteps)
{
    Fixture f;
    f.command.setSectorWidth(119); // 357 degrees
    f.command.setTrain(30);
    // One unit short of the full circle, a step up reaches 120, which forces train to 60 and
    // copies both values into the polar fields.
    f.controls.sectorStep(+1);
    EXPECT_EQ(f.command.sectorWidth(), 120);
    EXPECT_EQ(f.command.train(), 60);
    EXPECT_EQ(f.settings.trainPolar, 60);
    EXPECT_EQ(f.settings.sectorWidthPolar, 120);
    EXPECT_EQ(f.trainAngle, 360); // train 60 shows as 360, not 0
    // While the sector is the full circle, train steps are refused and leave train at 60.
    EXPECT_FALSE(f.controls.trainStep(+1));
    EXPECT_EQ(f.command.train(), 60);

    f.command.setSectorWidth(1);
    f.controls.sectorStep(-1);
    EXPECT_EQ(f.command.sectorWidth(), 0);
}

TEST(Steps, TrainWrapsAndFollowsMirroredSense)
{
    Fixture f;
    f.command.setSectorWidth(60);
    f.command.setTrain(119);
    // Train steps move three units and wrap: 119 + 3 passes 120 and becomes 0, and 0 - 3 becomes
    // 120.
    EXPECT_TRUE(f.controls.trainStep(+1));
    EXPECT_EQ(f.command.train(), 0); // 122 wraps to 0
    EXPECT_TRUE(f.controls.trainStep(-1));
    EXPECT_EQ(f.command.train(), 120); // -3 wraps to 120
    // With sonarUpDown set the step sense reverses, so +1 takes 60 to 57.
    f.settings.sonarUpDown = 1;
    f.command.setTrain(60);
    f.controls.trainStep(+1);
    EXPECT_EQ(f.command.train(), 57);
    EXPECT_EQ(f.settings.trainPolar, 57);
}

TEST(Steps, ProfileModeMovesAgainstTheArrowWithinLimits)
{
    Fixture f;
    f.settings.profileDispMode = 0;
    // The mode moves against the step: -1 from 0 gives 1, and it stays within 0 to 4 at both ends.
    f.controls.profileStep(-1);
    EXPECT_EQ(f.settings.profileDispMode, 1);
    f.settings.profileDispMode = 4;
    f.controls.profileStep(-1);
    EXPECT_EQ(f.settings.profileDispMode, 4);
    f.settings.profileDispMode = 0;
    f.controls.profileStep(+1);
    EXPECT_EQ(f.settings.profileDispMode, 0);
}

TEST(KeyInPrompt, FollowsUnits)
{
    // The prompt lists the range choices in metres or feet, the feet values being three times the
    // metre entries.
    EXPECT_EQ(keyInPrompt(Kind::Range, 0), QStringLiteral("Range (0.125, 0.25, 0.5, 0.75, 1,..,6) m"));
    EXPECT_EQ(keyInPrompt(Kind::Range, 2), QStringLiteral("Range (0.375, 0.75, 1.5, 2.25, 3,..,18) ft "));
    EXPECT_EQ(keyInPrompt(Kind::Sector, 0), QStringLiteral("Key In Sctor Width: (0-360 deg.)"));
}

} // namespace
