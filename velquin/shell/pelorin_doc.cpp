/*
 * Sets up and tears down the sonar document: initialise takes the frame's windows, builds the
 * survey outputs, the link and the survey controller in that order, loads the settings file and
 * joins the link's and survey's signals to the document's own. Problems met in the settings file
 * gather in m_settingsProblems and are shown once, through a queued call to tellSettingsProblems;
 * any found after that are only logged. closeDocument saves the settings, leaves playback and
 * shuts the link down, and runs at most once.
 */
#include "shell/pelorin_doc.h"

#include "display/sonar_image.h"
#include "document/ini_file.h"
#include "document/settings_ini.h"
#include "document/settings_location.h"
#include "link/range_table.h"
#include "runtime/live/real_time_sonar_data.h"
#include "runtime/live/sonar_link.h"
#include "shell/control_texts.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/document_dialogs.h"
#include "shell/key_in_dlg.h"
#include "shell/log_category.h"
#include "shell/mini_settings_bar.h"
#include "shell/pipe_run_settings.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDir>

using namespace shell_texts;

// The document's lifetime: start-up wiring of the link, the survey and the windows, the
// settings file, which windows show, and closing.

CPelorinDoc::CPelorinDoc(UiPrompter& prompter, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_prompts(prompter)
{
}

// closeDocument returns at once when the document was already closed or initialise never built the
// link.
CPelorinDoc::~CPelorinDoc()
{
    closeDocument();
}

bool CPelorinDoc::panelVisible() const
{
    // The QPointer reads null when no panel was given or it has been deleted, which counts as
    // hidden.
    return m_panel && m_panel->isVisible();
}

bool CPelorinDoc::diagnosticsVisible() const
{
    // The setting is an int flag: any nonzero value counts as shown.
    return m_settings.diagnosticsVisible != 0;
}

void CPelorinDoc::initialise(DocumentDialogs& dialogs)
{
    m_dialogs = &dialogs;
    // Both folders start as the program folder; loading the settings may change them.
    m_settings.readFileDirectory = folderWithSlash(programFolder());
    m_settings.writeFileDirectory = m_settings.readFileDirectory;
    // Must come before loadSettings, which checks m_panel to fill settingsPanelExists and moves
    // the panel.
    connectWindows();
    // Both exist before the settings load, which hands the survey its part of the file.
    m_outputs = std::make_unique<SurveyOutputs>(m_settings);
    // The survey controller takes *m_link, so the link has to exist first.
    m_link = std::make_unique<SonarLink>(m_settings, m_command, m_image, m_colours, *m_outputs, m_hold);
    m_survey = std::make_unique<SurveyController>(m_settings, m_command, m_image, m_colours, *m_link,
                                                  *m_outputs, m_hold, m_trainAngle);
    // Runs after the survey exists, since loading hands it the pipe figure setting.
    loadSettings();
    QString saveProblem;
    // An unsavable file is found at start-up and joins the load problems, instead of showing up
    // only when closing.
    if (!IniFile::canSave(settingsIniPath(), &saveProblem))
        noteSettingsProblem(QString::fromLatin1(kSettingsUnsavable).arg(settingsIniPath(), saveProblem));

    connect(m_link.get(), &SonarLink::repaintRequested, this, &CPelorinDoc::repaintRequested);
    connect(m_link.get(), &SonarLink::statusRefreshRequested, this, &CPelorinDoc::statusChanged);
    connect(m_link.get(), &SonarLink::diagnosticsRefreshRequested, this, &CPelorinDoc::refreshDiagnostics);
    // A clear that is waiting is done before the surfaces are refreshed; the panel gets
    // panelTexts(false) and the mini bar its own form, panelTexts(true).
    connect(m_link.get(), &SonarLink::controlsRefreshRequested, this, [this] {
        if (m_clearPending) {
            m_link->clearImageAndHistory();
            m_clearPending = false;
        }
        const PanelTexts texts = panelTexts(false);
        if (m_panel)
            m_panel->refresh(texts);
        if (m_miniBar)
            m_miniBar->refresh(panelTexts(true));
        emit fullRedrawRequested();
    });
    // The titles of the link's own moments: a connect attempt names real time, a started
    // recording names its file, and a stopped live recording says real time again. A
    // reconnect while recording keeps the file's name: the recording goes on.
    connect(m_link.get(), &SonarLink::linkStateChanged, this, [this](LinkState state) {
        // Only the Connecting state changes the title; the other states reach the status bar and
        // diagnostics through the connections below.
        if (state != LinkState::Connecting)
            return;
        if (recording())
            recordingTitle();
        else
            setTitle(QString::fromLatin1(kTitleRealTime));
    });
    connect(m_outputs.get(), &SurveyOutputs::recordingStarted, this, &CPelorinDoc::recordingTitle);
    connect(m_outputs.get(), &SurveyOutputs::recordingStopped, this, [this] {
        // During playback a stopped recording leaves the title as it is.
        if (!m_link->playback())
            setTitle(QString::fromLatin1(kTitleRealTimeStopped));
    });
    // The link reads the angle through this lambda each time, so later changes to m_trainAngle
    // reach it without another call.
    m_link->setShownTrainAngle([this] { return m_trainAngle; });
    connect(m_outputs.get(), &SurveyOutputs::recordingFailed, this, &CPelorinDoc::recordingFailed);
    // A head lost or found changes the status bar and the time-based diagnostics at once.
    connect(m_link.get(), &SonarLink::linkStateChanged, this, &CPelorinDoc::statusChanged);
    connect(m_link.get(), &SonarLink::noDataChanged, this, &CPelorinDoc::statusChanged);
    connect(m_link.get(), &SonarLink::linkStateChanged, this, &CPelorinDoc::refreshDiagnostics);
    connect(m_link.get(), &SonarLink::noDataChanged, this, &CPelorinDoc::refreshDiagnostics);
    connect(m_link.get(), &SonarLink::holdChanged, this, [this] {
        emit playbackPacingChanged();
        emit repaintRequested();
    });

    connect(m_survey.get(), &SurveyController::repaintRequested, this, &CPelorinDoc::repaintRequested);
    connect(m_survey.get(), &SurveyController::pacingChanged, this, &CPelorinDoc::playbackPacingChanged);
    connect(m_survey.get(), &SurveyController::stepped, this, &CPelorinDoc::playbackStepped);
    connect(m_survey.get(), &SurveyController::conversionFinished, this, &CPelorinDoc::conversionFinished);
    // Inside a step: the message waits for the event loop.
    connect(
        m_survey.get(), &SurveyController::playbackEndsDamaged, this, [this](const QString& path, qint64 at) {
            m_prompts.post(QString::fromLatin1(kFileEndsDamaged).arg(QDir::toNativeSeparators(path)).arg(at));
        });
    applyDiagnosticsVisibility();
}

void CPelorinDoc::connectWindows()
{
    m_diag = m_dialogs->diagnostics();
    m_keyIn = m_dialogs->keyIn();
    m_panel = m_dialogs->panel();
    // Clearing the flag makes the next save store the diagnostics window as hidden.
    connect(m_diag, &CDiagDlg::closedByUser, this, [this] { m_settings.diagnosticsVisible = 0; });
    connect(m_diag, &CDiagDlg::touched, this, [this] {
        // Touching either modeless window puts the key-in dialog away.
        if (m_keyIn)
            m_keyIn->hide();
    });
    connect(m_keyIn, &CKeyInDlg::entered, this, &CPelorinDoc::keyIn);
    connect(m_keyIn, &CKeyInDlg::closed, this, &CPelorinDoc::keyInClosed);
    // Range and gain steps from the panel are tagged as up-down steps; sector, train and profile
    // steps take only the delta.
    connect(m_panel, &CCtrlPanelDlg::rangeStep, this,
            [this](int d) { rangeStep(d, SonarControls::Source::UpDown); });
    connect(m_panel, &CCtrlPanelDlg::gainStep, this,
            [this](int d) { gainStep(d, SonarControls::Source::UpDown); });
    connect(m_panel, &CCtrlPanelDlg::sectorStep, this, &CPelorinDoc::sectorStep);
    connect(m_panel, &CCtrlPanelDlg::trainStep, this, &CPelorinDoc::trainStep);
    connect(m_panel, &CCtrlPanelDlg::profileStep, this, &CPelorinDoc::profileStep);
    connect(m_panel, &CCtrlPanelDlg::holdKey, this, &CPelorinDoc::toggleHold);
    connect(m_panel, &CCtrlPanelDlg::closedByUser, this, [this] {
        m_settings.settingsDlgVisible = 0;
        emit panelVisibilityChanged();
    });
    connect(m_panel, &CCtrlPanelDlg::touched, this, [this] {
        if (m_keyIn)
            m_keyIn->hide();
    });
}

void CPelorinDoc::loadSettings()
{
    SettingsIoOptions options;
    // The loader is told whether playback is on and whether a panel exists to place.
    options.playback = playback();
    options.settingsPanelExists = m_panel != nullptr;
    SettingsLoadReport report;
    loadSettingsFile(settingsIniPath(), m_settings, options, &report);
    noteSettingsLoad(report);
    m_survey->setShowPipeFigures(loadShowPipeFigures(settingsIniPath()));
    m_showPipeRun = loadShowPipeRun(settingsIniPath());
    // Measured whether the panel is shown or not: hiding it loses nothing of the run.
    m_survey->pipeRunFeed().setActive(true);
    m_survey->updatePipeRunShape();
    // In playback the file's head settings are not applied to the switch command, and the shown
    // train angle stays as it was.
    if (!playback()) {
        pairMountingSense(m_settings);
        // The range is taken before applyLoadedSettings, which returns an index of zero or more
        // when the file's range and index disagree; the message then gives the file's index, this
        // range with two decimals, and the index now in the settings.
        const double fileRange = m_settings.range;
        const int fileIndex = applyLoadedSettings(m_settings, m_command);
        if (fileIndex >= 0)
            noteSettingsProblem(QString::fromLatin1(kSettingsRangeIndexDisagrees)
                                    .arg(fileIndex)
                                    .arg(QString::asprintf("%.2f", fileRange))
                                    .arg(m_settings.rangeIndex));
        // The shown angle comes from the command's train together with the two up/down flags.
        m_trainAngle = trainAngleShown(m_command.train(), m_settings.sonarUpDown, m_settings.zeroUpDown);
    }
    if (m_panel) {
        m_panel->move(m_settings.settingsLeft, m_settings.settingsTop);
        // Tells the frame the panel moved to its saved place, so the frame can react to where it
        // landed.
        emit settingsWindowPlaced();
    }
    // Every load leaves full screen off.
    m_fullScreen = false;
    applyDiagnosticsVisibility();
}

void CPelorinDoc::saveSettings()
{
    SettingsIoOptions options;
    options.playback = playback();
    options.settingsPanelExists = m_panel != nullptr;
    if (m_panel) {
        // frameGeometry includes the window frame, and QRect's right() and bottom() are inclusive,
        // hence the +1: left 100 and width 300 give right() 399, stored as 400.
        const QRect frame = m_panel->frameGeometry();
        m_settings.settingsLeft = frame.left();
        m_settings.settingsTop = frame.top();
        m_settings.settingsRight = frame.right() + 1;
        m_settings.settingsBottom = frame.bottom() + 1;
    }
    QString problem;
    if (saveSettingsFile(settingsIniPath(), m_settings, options, &problem))
        return;
    const QString text = QString::fromLatin1(kSettingsUnsavable).arg(settingsIniPath(), problem);
    // Once the operator has been told, a failed save is only logged.
    if (m_settingsProblemTold) {
        qCWarning(lcShell).noquote() << text;
        return;
    }
    if (!m_settingsProblems.isEmpty()) { // joins the message already waiting
        noteSettingsProblem(text);
        return;
    }
    // Saving runs from commands and from closing the window, never inside a step: tell it now.
    m_settingsProblemTold = true;
    // Shown at once rather than queued, unlike the load problems.
    m_prompter.message(text);
}

void CPelorinDoc::noteSettingsLoad(const SettingsLoadReport& report)
{
    switch (report.problem) {
    case SettingsLoadReport::Problem::None: break;
    case SettingsLoadReport::Problem::Unreadable:
        noteSettingsProblem(QString::fromLatin1(kSettingsUnreadable).arg(settingsIniPath(), report.reason));
        break;
    case SettingsLoadReport::Problem::TooLarge:
        noteSettingsProblem(QString::fromLatin1(kSettingsTooLarge).arg(settingsIniPath()));
        break;
    case SettingsLoadReport::Problem::NoSystemSection:
        noteSettingsProblem(
            QString::fromLatin1(kSettingsNoSystemSection).arg(settingsIniPath(), m_settings.ipAddress));
        break;
    }
    // One text naming every key whose value was not used as it stood.
    QStringList lines;
    for (const SettingsKeyNote& note : report.keys) {
        // Each key note picks the not-a-number or out-of-range text and names the key, the value
        // given and the value used.
        const char* form =
            note.kind == SettingsKeyNote::Kind::NotANumber ? kSettingsKeyNotANumber : kSettingsKeyOutOfRange;
        lines << QString::fromLatin1(form).arg(note.key, note.given, note.used);
    }
    if (!lines.isEmpty())
        noteSettingsProblem(lines.join(QLatin1Char('\n')));
}

void CPelorinDoc::tellSettingsProblems()
{
    // At most one message per run; with nothing waiting it does nothing.
    if (m_settingsProblemTold || m_settingsProblems.isEmpty())
        return;
    m_settingsProblemTold = true;
    // Problems are shown together, separated by a blank line.
    const QString text = m_settingsProblems.join(QStringLiteral("\n\n"));
    // Kept so that the same texts met on a later reload are not even logged again.
    m_settingsToldTexts += m_settingsProblems;
    m_settingsProblems.clear();
    m_prompter.message(text);
}

void CPelorinDoc::noteSettingsProblem(const QString& text)
{
    // The operator hears of the settings file once per run; what goes wrong later is logged,
    // unless it is what was told already (every connect reads the file again).
    if (m_settingsProblemTold) {
        if (!m_settingsToldTexts.contains(text))
            qCWarning(lcShell).noquote() << text;
        return;
    }
    // A text already waiting is dropped.
    if (m_settingsProblems.contains(text))
        return;
    m_settingsProblems << text;
    // Only the first waiting text queues the call; later ones join the list the queued call will
    // show.
    if (m_settingsProblems.size() > 1)
        return;
    // Loading also runs inside the link's connect step: the message waits for the event loop.
    QMetaObject::invokeMethod(this, &CPelorinDoc::tellSettingsProblems, Qt::QueuedConnection);
}

void CPelorinDoc::closeDocument()
{
    if (m_closed || !m_link)
        return;
    // Set first, so a call that comes back in during saving or shutdown returns at once.
    m_closed = true;
    m_prompts.close();
    m_link->orientation().setSuspended(true);
    // Saved while playback is still on, so the save options reflect the session being closed.
    saveSettings();
    m_survey->leavePlayback();
    m_link->shutdown();
    if (m_diag)
        m_diag->hide();
    if (m_panel)
        m_panel->hide();
    if (m_keyIn)
        m_keyIn->hide();
}

void CPelorinDoc::applyDiagnosticsVisibility()
{
    // With no diagnostics window there is nothing to show or hide.
    if (!m_diag)
        return;
    m_diag->setVisible(m_settings.diagnosticsVisible != 0);
}

void CPelorinDoc::raiseModelessWindows()
{
    // Only shown windows are raised, the panel first and then the diagnostics, which ends up on
    // top.
    for (QWidget* window : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_diag)}) {
        if (window && window->isVisible())
            window->raise();
    }
}

void CPelorinDoc::remapModelessWindows()
{
    for (QWidget* window : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_diag)}) {
        if (window && window->isVisible()) {
            window->hide();
            window->show();
        }
    }
}

void CPelorinDoc::showPanel(bool show)
{
    // Without a panel nothing changes and no signal is sent.
    if (!m_panel)
        return;
    m_panel->setVisible(show);
    emit panelVisibilityChanged();
}
