/*
 * Holds one table of rows. Each row covers an inclusive range of command ids and says when those
 * commands are enabled, what checks them, and which SonarSettings field they toggle or choose.
 * findCommandState gives the first row whose range holds an id. commandEnabled, commandChecked and
 * applySettingsChange all read that row, and they reach the settings field through a pointer to
 * member. Rows are built once and never change, so a row pointer stays valid for the program's
 * life.
 */
#include "shell/command_states.h"

#include "display/zoom.h"
#include "shell/command_ids.h"

#include <vector>

namespace {

// A toggle covers a single id; applySettingsChange flips its int field between 0 and 1.
CommandState toggleRow(int id, SettingsField field, AfterChange after = AfterChange::Nothing)
{
    CommandState row;
    row.first = row.last = id;
    row.toggle = field;
    row.after = after;
    return row;
}

// The field holds the id's offset from first, so the range's ids must be consecutive and in the
// field's order.
CommandState choiceRow(int first, int last, SettingsField field, AfterChange after,
                       Availability availability = Availability::Always)
{
    CommandState row;
    row.first = first;
    row.last = last;
    row.choice = field;
    row.after = after;
    row.availability = availability;
    return row;
}

// A row with no settings field: it says when the command is enabled, and it is checked only
// through the callback, otherwise never.
CommandState stateRow(int first, int last, Availability availability,
                      bool (*checked)(const CommandContext&, int) = nullptr)
{
    CommandState row;
    row.first = first;
    row.last = last;
    row.availability = availability;
    row.checked = checked;
    return row;
}

CommandState liveOnly(int id)
{
    return stateRow(id, id, Availability::LiveOnly);
}

// Turning this setting on clears turnsOff, so the two settings are never both on through these
// commands.
CommandState exclusiveToggle(int id, SettingsField field, SettingsField turnsOff)
{
    CommandState row = toggleRow(id, field);
    row.turnsOff = turnsOff;
    return row;
}

// Checked only while the window is up as well, not only while the setting says so.
CommandState diagnosticsRow()
{
    CommandState row =
        toggleRow(cmd::Diagnostics, &SonarSettings::diagnosticsVisible, AfterChange::DiagnosticsWindow);
    // Checked only when the setting is on and the window is actually shown.
    row.checked = [](const CommandContext& c, int) {
        return c.settings.diagnosticsVisible != 0 && c.diagnosticsShown;
    };
    return row;
}

const std::vector<CommandState>& rows()
{
    using namespace cmd;
    using S = SonarSettings;
    using A = AfterChange;
    using Av = Availability;
    // Built on the first call and never modified afterwards, so the addresses findCommandState
    // hands out stay valid.
    static const std::vector<CommandState> table = [] {
        std::vector<CommandState> t = {
            choiceRow(ColorTableFirst, ColorTableLast, &S::colorTable, A::Nothing),
            choiceRow(ProfileOff, ProfileHighMix, &S::profileDispMode, A::SettingsRefresh),
            choiceRow(TextSmall, TextLargest, &S::textSize, A::Repaint),
            choiceRow(PointsSmall, PointsLarge, &S::pointSize, A::Repaint),
            choiceRow(ShapeCircle, ShapeHorseShoe, &S::pipeShape, A::Repaint),
            choiceRow(GridNone, GridPolar, &S::grid, A::Repaint),
            choiceRow(GridSolid, GridDashed, &S::gridStyle, A::Repaint),
            choiceRow(UnitsMeters, UnitsInches, &S::units, A::SettingsRefresh),
            choiceRow(ZeroUp, ZeroDown, &S::zeroUpDown, A::TrainAngle, Av::LiveOnly),
            // Forward is 1 in the file, so the ids run against the field: the handler sets it.
            stateRow(XdcrFwd, XdcrFwd, Av::LiveOnly,
                     [](const CommandContext& c, int) { return c.settings.sonarFwdAft == 1; }),
            stateRow(XdcrAft, XdcrAft, Av::LiveOnly,
                     [](const CommandContext& c, int) { return c.settings.sonarFwdAft == 0; }),
            stateRow(Zoom50, Zoom300, Av::Always,
                     [](const CommandContext& c, int id) {
                         // Exactly one of the zoom ids is checked: the one commandForFactor gives
                         // for the current zoom factor.
                         return zoom::commandForFactor(c.settings.zoom) == id;
                     }),
            toggleRow(AutoSaveFileNames, &S::autoSaveFileName),
            exclusiveToggle(UdpXyzOutput, &S::enableUdpOutputXyz, &S::enableUdpOutputPrd),
            exclusiveToggle(UdpRangeBearingOutput, &S::enableUdpOutputPrd, &S::enableUdpOutputXyz),
            toggleRow(RangeMarker, &S::viewRangeMark),
            toggleRow(DisplayPitchRoll, &S::displayPrd),
            toggleRow(RollCorrection, &S::rollCorrection),
            toggleRow(UseExtPitchRoll, &S::useExtPrd),
            toggleRow(DisplayOverlay, &S::displayPipeShape, A::PipeOverlay),
            diagnosticsRow(),
            stateRow(ShowSonarSettings, ShowSonarSettings, Av::LiveOnly,
                     [](const CommandContext& c, int) { return c.panelShown; }),
            stateRow(Hold, Hold, Av::Always, [](const CommandContext& c, int) { return c.held; }),
            stateRow(ShowPipeFigures, ShowPipeFigures, Av::Always,
                     [](const CommandContext& c, int) { return c.pipeFigures; }),
            stateRow(ShowPipeRun, ShowPipeRun, Av::Always,
                     [](const CommandContext& c, int) { return c.pipeRun; }),
            stateRow(FullScreen, FullScreen, Av::Always,
                     [](const CommandContext& c, int) { return c.fullScreen; }),
            stateRow(TextInput, TextInput, Av::Always,
                     [](const CommandContext& c, int) { return c.textMode; }),
            stateRow(MeasureAdd, MeasureAdd, Av::Always,
                     [](const CommandContext& c, int) { return c.measureMode; }),
            stateRow(MoveShape, MoveShape, Av::WithPipeShape,
                     [](const CommandContext& c, int) { return c.moveShapeMode; }),
            stateRow(Help, Help, Av::Always, [](const CommandContext& c, int) { return c.helpOpen; }),
            stateRow(Calibrate, Calibrate, Av::Never),
        };
        // The head's settings steps follow the file during playback.
        for (int id : {RangeUp, RangeDown, GainUp, GainDown, SectorUp, SectorDown, TrainUp, TrainDown,
                       KeyInRange, KeyInGain, KeyInSector, KeyInTrain})
            t.push_back(liveOnly(id));
        return t;
    }();
    return table;
}

} // namespace

const CommandState* findCommandState(int id)
{
    // A linear scan where the first matching row wins, so with overlapping ranges the earlier row
    // decides.
    for (const CommandState& row : rows())
        if (id >= row.first && id <= row.last)
            return &row;
    return nullptr;
}

bool commandEnabled(int id, const CommandContext& context)
{
    const CommandState* row = findCommandState(id);
    // An id with no row is enabled whatever the mode.
    if (!row)
        return true;
    switch (row->availability) {
    case Availability::Always: return true;
    case Availability::LiveOnly: return !context.playback;
    case Availability::WithPipeShape: return context.settings.displayPipeShape != 0;
    case Availability::Never: return false;
    }
    // Reached only for an availability value outside the enumerators listed.
    return true;
}

bool commandChecked(int id, const CommandContext& context)
{
    const CommandState* row = findCommandState(id);
    if (!row)
        return false;
    // A callback overrides the field: the diagnostics row has both, and the callback decides.
    if (row->checked)
        return row->checked(context, id);
    if (row->toggle)
        return context.settings.*(row->toggle) != 0;
    // For a choice, id first + 2 is checked when the field holds 2.
    if (row->choice)
        return context.settings.*(row->choice) == id - row->first;
    return false;
}

bool applySettingsChange(const CommandState& row, int id, SonarSettings& settings)
{
    if (row.toggle) {
        int& field = settings.*(row.toggle);
        // Any nonzero value becomes 0 and 0 becomes 1; turnsOff is cleared only when the field
        // turns on, so turning XYZ output on clears range-bearing output, while turning it off
        // leaves that output alone.
        field = field ? 0 : 1;
        if (field && row.turnsOff)
            settings.*(row.turnsOff) = 0;
        return true;
    }
    if (row.choice) {
        // Writes the id's offset, the same value commandChecked tests for.
        settings.*(row.choice) = id - row.first;
        return true;
    }
    // Rows with neither a toggle nor a choice field change nothing here and return false.
    return false;
}
