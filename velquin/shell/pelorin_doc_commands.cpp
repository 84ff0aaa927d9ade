#include "shell/pelorin_doc.h"

#include "display/sonar_image.h"
#include "display/zoom.h"
#include "document/settings_ini.h"
#include "document/settings_location.h"
#include "shell/command_ids.h"
#include "shell/command_states.h"
#include "shell/log_category.h"
#include "shell/pipe_run_settings.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QColor>

using namespace shell_texts;

// The menu, toolbar and accelerator commands the document carries out.

namespace {
QColor toQColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int toColourValue(const QColor& colour)
{
    return static_cast<int>(colourValue(colour.red(), colour.green(), colour.blue()));
}
} // namespace

void CPelorinDoc::chooseColour(int& value, bool clearOnChange)
{
    const QColor chosen = m_prompter.chooseColor(toQColor(value));
    if (!chosen.isValid())
        return;
    const int newValue = toColourValue(chosen);
    const bool changed = newValue != value;
    value = newValue;
    if (clearOnChange && changed)
        clearImage();
}

void CPelorinDoc::setZoom(double zoom)
{
    m_settings.zoom = zoom;
    clearImage();
}

bool CPelorinDoc::handleCommand(int id)
{
    if (const CommandState* row = findCommandState(id)) {
        if (!commandEnabled(id, commandContext()))
            return true;
        if (applySettingsChange(*row, id, m_settings)) {
            afterSettingsChange(row->after);
            return true;
        }
    }
    double factor = 0;
    if (zoom::factorForCommand(id, &factor)) {
        setZoom(factor);
        return true;
    }
    switch (id) {
    case cmd::ConnectSonarHead: fullConnect(); return true;
    case cmd::PipeParameter: pipeParameterDialog(); return true;
    case cmd::ComPortSetup: comPortDialog(); return true;
    case cmd::IpAddress: ipAddressDialog(); return true;
    case cmd::MinimumRange: minimumRangeDialog(); return true;
    case cmd::SoundVelocity: soundVelocityDialog(); return true;
    case cmd::OpenPlayback: openPlayback(); return true;
    case cmd::RecordStartStop: toggleRecord(); return true;
    case cmd::SetRecordDirectory: {
        const QString folder =
            m_prompter.chooseFolder(QString::fromLatin1(kRecordFolderTitle), m_settings.writeFileDirectory);
        if (!folder.isEmpty())
            m_settings.writeFileDirectory = folderWithSlash(folder);
        return true;
    }
    case cmd::ConvertToXyz: convertToXyz(); return true;
    case cmd::ClearImage: clearImage(); return true;
    case cmd::Hold: toggleHold(); return true;
    case cmd::ZoomIn: setZoom(zoom::zoomIn(m_settings.zoom)); return true;
    case cmd::ZoomOut: setZoom(zoom::zoomOut(m_settings.zoom)); return true;
    case cmd::ShowSonarSettings:
        m_settings.settingsDlgVisible = m_settings.settingsDlgVisible ? 0 : 1;
        showPanel(!panelVisible() && !playback());
        settingsRefresh();
        return true;
    case cmd::BackgroundColor: chooseColour(m_settings.bkColor, true); return true;
    case cmd::PointsColor: chooseColour(m_settings.pointsColor, false); return true;
    case cmd::ShapeLineColor: chooseColour(m_settings.circleColor, false); return true;
    case cmd::ShowPipeFigures:
        m_survey->setShowPipeFigures(!m_survey->showPipeFigures());
        m_survey->resetPipeFigures();
        if (!saveShowPipeFigures(settingsIniPath(), m_survey->showPipeFigures()))
            qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
        emit repaintRequested();
        return true;
    case cmd::ShowPipeRun:
        m_showPipeRun = !m_showPipeRun;
        m_survey->pipeRunFeed().setActive(m_showPipeRun);
        m_survey->updatePipeRunShape();
        if (!saveShowPipeRun(settingsIniPath(), m_showPipeRun))
            qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
        emit pipeRunShown(m_showPipeRun);
        return true;
    case cmd::TextColor: chooseColour(m_settings.textColor, false); return true;
    case cmd::MeasureLineColor: chooseColour(m_settings.lineColor, false); return true;
    case cmd::GridColor: chooseColour(m_settings.gridColor, false); return true;
    case cmd::XdcrFwd:
    case cmd::XdcrAft:
        m_settings.sonarFwdAft = id == cmd::XdcrFwd ? 1 : 0;
        m_settings.sonarUpDown = id == cmd::XdcrFwd ? 0 : 1;
        controls().recomputeTrainAngle();
        settingsRefresh();
        return true;
    case cmd::SetDefaultColors: {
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
        return true;
    }
    default: return false;
    }
}

void CPelorinDoc::afterSettingsChange(AfterChange after)
{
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
    return commandEnabled(id, commandContext());
}
