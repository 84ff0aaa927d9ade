/*
 * Registers the document's command handlers and carries out what each command does to the settings
 * and the picture. registerCommands wraps every handler so that it first calls allowed, which
 * builds a CommandContext from the current settings and state and asks commandEnabled; a refused
 * command does nothing. Table rows that toggle or choose a setting share one generic handler,
 * which applies the change and then runs the follow-up the row names through afterSettingsChange.
 * Zoom changes, background colour changes and the clear command all lead to clearImage, which
 * refills the stored image with the background colour.
 */
#include "shell/pelorin_doc.h"

#include "display/sonar_image.h"
#include "display/zoom.h"
#include "document/settings_ini.h"
#include "document/settings_location.h"
#include "shell/command_ids.h"
#include "shell/command_registry.h"
#include "shell/command_states.h"
#include "shell/command_table.h"
#include "shell/log_category.h"
#include "shell/pipe_run_settings.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QColor>

using namespace shell_texts;

// The document's commands: the handlers it adds to the command registry, and what follows a
// change of the settings a command's row toggles or chooses.

namespace {
// Unpacks a colour stored as an int, with red in the low byte, green in the next byte and blue in
// the third. For example, 0x00FF8000 gives red 0, green 128 and blue 255.
QColor toQColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Turns a chosen colour back into the int form that the settings colour fields hold, through
// colourValue.
int toColourValue(const QColor& colour)
{
    return static_cast<int>(colourValue(colour.red(), colour.green(), colour.blue()));
}
} // namespace

void CPelorinDoc::chooseColour(int& value, bool clearOnChange)
{
    // The prompt starts from the current colour. An invalid QColor returns here and leaves the
    // value untouched.
    const QColor chosen = m_prompter.chooseColor(toQColor(value));
    if (!chosen.isValid())
        return;
    const int newValue = toColourValue(chosen);
    const bool changed = newValue != value;
    value = newValue;
    // The new value is always stored, but the image is cleared only when clearOnChange is set and
    // the value really differed. This matters for the background, because clearImage fills the
    // image with bkColor.
    if (clearOnChange && changed)
        clearImage();
}

void CPelorinDoc::setZoom(double zoom)
{
    m_settings.zoom = zoom;
    // A picture drawn at the old scale no longer matches the new zoom, so it is cleared.
    clearImage();
}

void CPelorinDoc::registerCommands(CommandRegistry& registry)
{
    // A command whose row says it may not run now is taken and refused here, as the menu would.
    const auto add = [this, &registry](int id, std::function<void()> handler) {
        // The id and the handler are captured by value because the locals of the outer lambda are
        // gone when the command fires.
        registry.add(id, [this, id, handler = std::move(handler)] {
            if (allowed(id))
                handler();
        });
    };
    // The settings a row toggles or chooses, and what follows the change.
    for (const CommandInfo& info : commandTable()) {
        // An id without a state row, or a row that neither toggles nor chooses, gets no generic
        // handler here.
        const CommandState* row = findCommandState(info.id);
        if (row && (row->toggle || row->choice))
            add(info.id, [this, row, id = info.id] {
                // The change is applied before the follow-up runs, so a repaint or refresh sees
                // the new value.
                applySettingsChange(*row, id, m_settings);
                afterSettingsChange(row->after);
            });
    }
    // Walks every id between the two zoom ids. An id for which factorForCommand reports no factor
    // gets no handler.
    for (int id = cmd::Zoom50; id <= cmd::Zoom300; ++id) {
        double factor = 0;
        if (zoom::factorForCommand(id, &factor))
            add(id, [this, factor] { setZoom(factor); });
    }
    add(cmd::ConnectSonarHead, [this] { fullConnect(); });
    add(cmd::PipeParameter, [this] { pipeParameterDialog(); });
    add(cmd::ComPortSetup, [this] { comPortDialog(); });
    add(cmd::IpAddress, [this] { ipAddressDialog(); });
    add(cmd::MinimumRange, [this] { minimumRangeDialog(); });
    add(cmd::SoundVelocity, [this] { soundVelocityDialog(); });
    add(cmd::OpenPlayback, [this] { openPlayback(); });
    add(cmd::RecordStartStop, [this] { toggleRecord(); });
    add(cmd::SetRecordDirectory, [this] { chooseRecordFolder(); });
    add(cmd::ConvertToXyz, [this] { convertToXyz(); });
    add(cmd::ClearImage, [this] { clearImage(); });
    add(cmd::Hold, [this] { toggleHold(); });
    // Zoom in and zoom out step from the current zoom and go through setZoom, so they clear the
    // image just as the fixed zoom commands do.
    add(cmd::ZoomIn, [this] { setZoom(zoom::zoomIn(m_settings.zoom)); });
    add(cmd::ZoomOut, [this] { setZoom(zoom::zoomOut(m_settings.zoom)); });
    add(cmd::ShowSonarSettings, [this] { toggleSettingsPanel(); });
    // Only the background colour passes true, because the cleared image is filled with that
    // colour. The other colours change without a clear.
    add(cmd::BackgroundColor, [this] { chooseColour(m_settings.bkColor, true); });
    add(cmd::PointsColor, [this] { chooseColour(m_settings.pointsColor, false); });
    add(cmd::ShapeLineColor, [this] { chooseColour(m_settings.circleColor, false); });
    add(cmd::ShowPipeFigures, [this] { togglePipeFigures(); });
    add(cmd::ShowPipeRun, [this] { togglePipeRun(); });
    add(cmd::TextColor, [this] { chooseColour(m_settings.textColor, false); });
    add(cmd::MeasureLineColor, [this] { chooseColour(m_settings.lineColor, false); });
    add(cmd::GridColor, [this] { chooseColour(m_settings.gridColor, false); });
    // Both transducer commands share one setter: forward is stored as 1 and aft as 0.
    add(cmd::XdcrFwd, [this] { setTransducerForward(true); });
    add(cmd::XdcrAft, [this] { setTransducerForward(false); });
    add(cmd::SetDefaultColors, [this] { setDefaultColours(); });
    // Each press moves the diameter by 0.01 up or down, within the clamp in circleDiameterStep.
    add(cmd::CircleDiameterUp, [this] { circleDiameterStep(+0.01); });
    add(cmd::CircleDiameterDown, [this] { circleDiameterStep(-0.01); });
}

void CPelorinDoc::chooseRecordFolder()
{
    const QString folder =
        m_prompter.chooseFolder(QString::fromLatin1(kRecordFolderTitle), m_settings.writeFileDirectory);
    // An empty answer keeps the previous folder. A chosen folder is stored through
    // folderWithSlash.
    if (!folder.isEmpty())
        m_settings.writeFileDirectory = folderWithSlash(folder);
}

void CPelorinDoc::toggleSettingsPanel()
{
    // Flips the stored visibility flag as 0 or 1. The panel itself is shown only when it is hidden
    // now and no playback runs; otherwise it is hidden.
    m_settings.settingsDlgVisible = m_settings.settingsDlgVisible ? 0 : 1;
    showPanel(!panelVisible() && !playback());
    settingsRefresh();
}

void CPelorinDoc::togglePipeFigures()
{
    // Flips the survey's flag and resets the pipe figures. It then writes the new flag to the
    // settings file; a write failure only logs a warning, and the toggle still stands.
    m_survey->setShowPipeFigures(!m_survey->showPipeFigures());
    m_survey->resetPipeFigures();
    if (!saveShowPipeFigures(settingsIniPath(), m_survey->showPipeFigures()))
        qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
    emit repaintRequested();
}

void CPelorinDoc::togglePipeRun()
{
    // Unlike the pipe figures, this flag is kept on the document and is announced through
    // pipeRunShown rather than a repaint.
    m_showPipeRun = !m_showPipeRun;
    if (!saveShowPipeRun(settingsIniPath(), m_showPipeRun))
        qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
    emit pipeRunShown(m_showPipeRun);
}

void CPelorinDoc::setTransducerForward(bool forward)
{
    m_settings.sonarFwdAft = forward ? 1 : 0;
    // pairMountingSense runs before the train angle is recomputed, so the recomputation sees the
    // settings as pairMountingSense left them.
    pairMountingSense(m_settings);
    controls().recomputeTrainAngle();
    settingsRefresh();
}

void CPelorinDoc::setDefaultColours()
{
    // A default-constructed SonarSettings supplies the default colours. bkChanged is taken before
    // the overwrite, because afterwards the comparison would always find them equal.
    const SonarSettings defaults;
    const bool bkChanged = m_settings.bkColor != defaults.bkColor;
    m_settings.pointsColor = defaults.pointsColor;
    m_settings.gridColor = defaults.gridColor;
    m_settings.bkColor = defaults.bkColor;
    m_settings.textColor = defaults.textColor;
    m_settings.circleColor = defaults.circleColor;
    m_settings.lineColor = defaults.lineColor;
    if (bkChanged)
        clearImage();
    emit repaintRequested();
}

void CPelorinDoc::circleDiameterStep(double metres)
{
    // Acts while the pipe shape is shown, so the hot keys follow what the operator sees.
    if (!m_settings.displayPipeShape)
        return;
    // Clamped to the range 0.1 to 12.0. For example, 11.995 + 0.01 gives 12.0, and 0.1 - 0.01
    // stays at 0.1.
    m_settings.circleDiameter = std::clamp(m_settings.circleDiameter + metres, 0.1, 12.0);
    emit fullRedrawRequested();
}

void CPelorinDoc::afterSettingsChange(AfterChange after)
{
    // Each table row names one follow-up. TrainAngle recomputes the angle before refreshing so the
    // texts show the new angle. PipeOverlay resets the figures and rebuilds the run shape before
    // the repaint.
    switch (after) {
    case AfterChange::Nothing: break;
    case AfterChange::Repaint: emit repaintRequested(); break;
    case AfterChange::SettingsRefresh: settingsRefresh(); break;
    case AfterChange::TrainAngle:
        controls().recomputeTrainAngle();
        settingsRefresh();
        break;
    case AfterChange::DiagnosticsWindow:
        applyDiagnosticsVisibility();
        refreshDiagnostics();
        break;
    case AfterChange::PipeOverlay:
        m_survey->resetPipeFigures();
        m_survey->updatePipeRunShape();
        emit repaintRequested();
        break;
    }
}

CommandContext CPelorinDoc::commandContext() const
{
    // Gathers the state that commandEnabled looks at. The diagnostics and survey pointers may be
    // null, and a null pointer counts as not shown.
    CommandContext context(m_settings);
    context.playback = playback();
    context.held = held();
    context.panelShown = panelVisible();
    context.diagnosticsShown = m_diag && m_diag->isVisible();
    context.pipeFigures = m_survey && m_survey->showPipeFigures();
    context.pipeRun = m_showPipeRun;
    context.fullScreen = m_fullScreen;
    return context;
}

bool CPelorinDoc::allowed(int id) const
{
    // The context is built again for each check, so the answer reflects the state at the moment of
    // the call.
    return commandEnabled(id, commandContext());
}

void CPelorinDoc::clearImage()
{
    // The image is reached only through m_image.with. It is cleared to the current background
    // colour, cast to the unsigned 32-bit form that clear takes.
    m_image.with([this](SonarImage& image) { image.clear(static_cast<std::uint32_t>(m_settings.bkColor)); });
    emit repaintRequested();
}
