/*
 * Checks the rules that enable and check menu commands. commandEnabled and commandChecked read a
 * CommandContext built over a SonarSettings object, and the context sees later edits to those
 * settings without being rebuilt. findCommandState gives a command's row, and applySettingsChange
 * writes that row's change into the settings and reports whether it applied.
 */
#include "shell/command_ids.h"
#include "shell/command_states.h"
#include "shell/command_table.h"

#include <gtest/gtest.h>

namespace {

// One expectation: the command id and whether it is enabled with live data and in playback.
struct WhenEnabled {
    int id;
    bool live;
    bool playback;
};

TEST(CommandStates, HeadSettingsWaitForLiveData)
{
    // Head settings need live data, Hold and ClearImage also work in playback, and Calibrate is
    // off in both.
    const WhenEnabled cases[] = {
        {cmd::RangeUp, true, false},   {cmd::KeyInTrain, true, false},        {cmd::XdcrAft, true, false},
        {cmd::ZeroDown, true, false},  {cmd::ShowSonarSettings, true, false}, {cmd::Hold, true, true},
        {cmd::ClearImage, true, true}, {cmd::Calibrate, false, false},
    };
    SonarSettings settings;
    CommandContext context(settings);
    for (const WhenEnabled& c : cases) {
        // The same context serves both checks; only its playback flag changes between them.
        context.playback = false;
        EXPECT_EQ(commandEnabled(c.id, context), c.live) << c.id;
        context.playback = true;
        EXPECT_EQ(commandEnabled(c.id, context), c.playback) << c.id;
    }
}

TEST(CommandStates, MoveShapeNeedsTheDrawnShape)
{
    SonarSettings settings;
    CommandContext context(settings);
    EXPECT_FALSE(commandEnabled(cmd::MoveShape, context));
    // The context was built before this edit, so the result shows that it reads the settings at
    // call time.
    settings.displayPipeShape = 1;
    EXPECT_TRUE(commandEnabled(cmd::MoveShape, context));
}

// The check mark follows the field the command changes, for toggles and choices alike.
TEST(CommandStates, AppliedChangeShowsAsChecked)
{
    const int ids[] = {cmd::ColorTableFirst + 4, cmd::ProfileMediumMix, cmd::TextLargest,
                       cmd::PointsLarge,         cmd::ShapeHorseShoe,   cmd::GridPolar,
                       cmd::GridDashed,          cmd::UnitsInches,      cmd::ZeroDown,
                       cmd::AutoSaveFileNames,   cmd::RangeMarker,      cmd::DisplayPitchRoll,
                       cmd::RollCorrection,      cmd::UseExtPitchRoll,  cmd::DisplayOverlay};
    for (int id : ids) {
        // Fresh default settings for each id, so one command's change cannot leak into the next
        // check.
        SonarSettings settings;
        const CommandContext context(settings);
        const bool before = commandChecked(id, context);
        const CommandState* row = findCommandState(id);
        ASSERT_NE(row, nullptr) << id;
        ASSERT_TRUE(applySettingsChange(*row, id, settings)) << id;
        // A toggle flips its check mark, while a choice in a group is checked after being applied
        // whatever it was before.
        EXPECT_EQ(commandChecked(id, context), row->toggle ? !before : true) << id;
        if (row->toggle) {
            // Applying a toggle a second time must bring back the state it had before the first
            // application.
            applySettingsChange(*row, id, settings);
            EXPECT_EQ(commandChecked(id, context), before) << id;
        }
    }
}

TEST(CommandStates, UdpOutputsExcludeEachOther)
{
    SonarSettings settings;
    const CommandContext context(settings);
    // Selecting range-bearing after XYZ must clear the XYZ flag, so only the last chosen output is
    // checked.
    applySettingsChange(*findCommandState(cmd::UdpXyzOutput), cmd::UdpXyzOutput, settings);
    applySettingsChange(*findCommandState(cmd::UdpRangeBearingOutput), cmd::UdpRangeBearingOutput, settings);
    EXPECT_TRUE(commandChecked(cmd::UdpRangeBearingOutput, context));
    EXPECT_FALSE(commandChecked(cmd::UdpXyzOutput, context));
    // Turning one off leaves the other off.
    applySettingsChange(*findCommandState(cmd::UdpRangeBearingOutput), cmd::UdpRangeBearingOutput, settings);
    // Both flags read as zero, so switching off range-bearing does not bring XYZ back.
    EXPECT_EQ(settings.enableUdpOutputXyz + settings.enableUdpOutputPrd, 0);
}

// A checkable menu item without a row would never show its state.
TEST(CommandStates, EveryCheckableCommandHasARow)
{
    for (const CommandInfo& info : commandTable()) {
        if (info.checkable) {
            EXPECT_NE(findCommandState(info.id), nullptr) << info.text;
        }
    }
}

} // namespace
