#include "shell/pelorin_doc.h"

#include "display/sonar_image.h"
#include "document/ini_file.h"
#include "document/output_files.h"
#include "document/settings_ini.h"
#include "document/settings_location.h"
#include "document/time_stamp.h"
#include "link/range_table.h"
#include "runtime/live/real_time_sonar_data.h"
#include "runtime/live/sonar_link.h"
#include "shell/control_texts.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/key_in_dlg.h"
#include "shell/log_category.h"
#include "shell/mini_settings_bar.h"
#include "shell/pipe_run_settings.h"
#include "shell/port_texts.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace shell_texts;

CPelorinDoc::CPelorinDoc(UiPrompter& prompter, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_prompts(prompter)
{
}

CPelorinDoc::~CPelorinDoc()
{
    closeDocument();
}

SonarControls CPelorinDoc::controls()
{
    return SonarControls{m_settings, m_command, m_trainAngle, m_clearPending};
}

bool CPelorinDoc::held() const
{
    return m_link && m_link->held();
}

bool CPelorinDoc::connected() const
{
    return m_link && m_link->linkState() == LinkState::Connected;
}

bool CPelorinDoc::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

bool CPelorinDoc::diagnosticsVisible() const
{
    return m_settings.diagnosticsVisible != 0;
}

// --- life cycle

void CPelorinDoc::initialise(QWidget* dialogParent)
{
    m_dialogParent = dialogParent;
    m_settings.readFileDirectory = folderWithSlash(programFolder());
    m_settings.writeFileDirectory = m_settings.readFileDirectory;
    createDialogs(dialogParent);
    // Both exist before the settings load, which hands the survey its part of the file.
    m_outputs = std::make_unique<SurveyOutputs>(m_settings);
    m_link = std::make_unique<SonarLink>(m_settings, m_command, m_image, m_colours, *m_outputs, m_hold);
    m_survey = std::make_unique<SurveyController>(m_settings, m_command, m_image, m_colours, *m_link,
                                                  *m_outputs, m_hold, m_trainAngle);
    loadSettings();
    QString saveProblem;
    if (!IniFile::canSave(settingsIniPath(), &saveProblem))
        noteSettingsProblem(QString::fromLatin1(kSettingsUnsavable).arg(settingsIniPath(), saveProblem));

    connect(m_link.get(), &SonarLink::repaintRequested, this, &CPelorinDoc::repaintRequested);
    connect(m_link.get(), &SonarLink::statusRefreshRequested, this, &CPelorinDoc::statusChanged);
    connect(m_link.get(), &SonarLink::diagnosticsRefreshRequested, this, &CPelorinDoc::refreshDiagnostics);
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
        if (state != LinkState::Connecting)
            return;
        if (recording())
            recordingTitle();
        else
            setTitle(QString::fromLatin1(kTitleRealTime));
    });
    connect(m_outputs.get(), &SurveyOutputs::recordingStarted, this, &CPelorinDoc::recordingTitle);
    connect(m_outputs.get(), &SurveyOutputs::recordingStopped, this, [this] {
        if (!m_link->playback())
            setTitle(QString::fromLatin1(kTitleRealTimeStopped));
    });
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
    applyDiagnosticsVisibility();
}

void CPelorinDoc::createDialogs(QWidget* parent)
{
    if (!m_diag) {
        m_diag = new CDiagDlg(parent);
        connect(m_diag, &CDiagDlg::closedByUser, this, [this] { m_settings.diagnosticsVisible = 0; });
        connect(m_diag, &CDiagDlg::touched, this, [this] {
            if (m_keyIn)
                m_keyIn->hide();
        });
    }
    if (!m_keyIn) {
        m_keyIn = new CKeyInDlg(parent);
        connect(m_keyIn, &CKeyInDlg::entered, this, &CPelorinDoc::keyIn);
        connect(m_keyIn, &CKeyInDlg::closed, this, &CPelorinDoc::keyInClosed);
    }
    if (!m_panel) {
        m_panel = new CCtrlPanelDlg(parent);
        m_panel->adjustSize();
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
}

void CPelorinDoc::loadSettings()
{
    SettingsIoOptions options;
    options.playback = playback();
    options.settingsPanelExists = m_panel != nullptr;
    QString readProblem;
    if (!loadSettingsFile(settingsIniPath(), m_settings, options, &readProblem))
        noteSettingsProblem(QString::fromLatin1(kSettingsUnreadable).arg(settingsIniPath(), readProblem));
    m_survey->setShowPipeFigures(loadShowPipeFigures(settingsIniPath()));
    m_showPipeRun = loadShowPipeRun(settingsIniPath());
    m_survey->pipeRunFeed().setActive(m_showPipeRun);
    m_survey->updatePipeRunShape();
    if (!playback()) {
        applyLoadedSettings(m_settings, m_command);
        m_trainAngle = trainAngleShown(m_command.train(), m_settings.sonarUpDown, m_settings.zeroUpDown);
    }
    if (m_panel)
        m_panel->move(m_settings.settingsLeft, m_settings.settingsTop);
    m_fullScreen = false;
    applyDiagnosticsVisibility();
}

void CPelorinDoc::saveSettings()
{
    SettingsIoOptions options;
    options.playback = playback();
    options.settingsPanelExists = m_panel != nullptr;
    if (m_panel) {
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
    m_prompter.message(text);
}

void CPelorinDoc::noteSettingsProblem(const QString& text)
{
    // The operator hears of the settings file once per run; what goes wrong later is logged.
    if (m_settingsProblemTold) {
        qCWarning(lcShell).noquote() << text;
        return;
    }
    if (m_settingsProblems.contains(text))
        return;
    m_settingsProblems << text;
    if (m_settingsProblems.size() > 1)
        return;
    // Loading also runs inside the link's connect step: the message waits for the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_settingsProblemTold || m_settingsProblems.isEmpty())
                return;
            m_settingsProblemTold = true;
            const QString text = m_settingsProblems.join(QStringLiteral("\n\n"));
            m_settingsProblems.clear();
            m_prompter.message(text);
        },
        Qt::QueuedConnection);
}

void CPelorinDoc::closeDocument()
{
    if (m_closed || !m_link)
        return;
    m_closed = true;
    m_prompts.close();
    m_link->orientation().setSuspended(true);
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
    if (!m_diag)
        return;
    m_diag->setVisible(m_settings.diagnosticsVisible != 0);
}

void CPelorinDoc::raiseModelessWindows()
{
    for (QWidget* window : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_diag)}) {
        if (window && window->isVisible())
            window->raise();
    }
}

void CPelorinDoc::showPanel(bool show)
{
    if (!m_panel)
        return;
    m_panel->setVisible(show);
    emit panelVisibilityChanged();
}

void CPelorinDoc::setTitle(const QString& title)
{
    emit titleChanged(title);
}

// --- real time

void CPelorinDoc::fullConnect()
{
    m_survey->leavePlayback();
    const bool orientationOpen = m_link->fullConnect([this] {
        loadSettings();
        if (m_settings.settingsDlgVisible)
            showPanel(true);
    });
    if (!orientationOpen) {
        for (const QString& text :
             orientationPortTexts(m_link->orientation().failure(), m_settings.prdComPort))
            m_prompter.message(text);
    }
    settingsRefresh();
    refreshDiagnostics();
}

void CPelorinDoc::toggleHold()
{
    m_link->toggleHold();
    emit repaintRequested();
}

void CPelorinDoc::reverse(bool textMode)
{
    if (playback() || textMode)
        return;
    m_link->requestReverse();
}

void CPelorinDoc::startRecordingFromCommandLine(const QString& argument)
{
    const QString path = recordPathFromCommandLine(argument);
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (mayReplace(absolute))
        openRecordFile(absolute);
}

// A name already in use: a device, FIFO or folder is refused as a file that cannot be created
// (before anyone is asked to replace it); anything else is replaced only on Yes.
bool CPelorinDoc::mayReplace(const QString& absolutePath)
{
    const QString refusal = outputRefusal(absolutePath);
    if (!refusal.isEmpty()) {
        qCWarning(lcShell) << "cannot record to" << absolutePath << refusal;
        recordFileFailed();
        return false;
    }
    const QFileInfo info(absolutePath);
    return (!info.exists() && !info.isSymLink()) ||
           m_prompter.askYesNo(absolutePath + QString::fromLatin1(kReplaceQuestion));
}

void CPelorinDoc::recordFileFailed()
{
    m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
    m_prompter.message(QString::fromLatin1(kRecordOpenError));
}

bool CPelorinDoc::openRecordFile(const QString& path)
{
    if (!m_survey->startRecording(path)) {
        recordFileFailed();
        return false;
    }
    emit statusChanged();
    return true;
}

void CPelorinDoc::recordingTitle()
{
    const bool playing = playback();
    if (recording())
        setTitle(QString::fromLatin1(playing ? kTitleCopy : kTitleRecord) + recordPath() +
                 QString::fromLatin1(kTitleClose));
    else if (playing)
        setTitle(QString::fromLatin1(kTitlePlayback) + playbackPath() + QString::fromLatin1(kTitleClose));
    else
        setTitle(QString::fromLatin1(kTitleRealTimeStopped));
}

void CPelorinDoc::toggleRecord()
{
    if (recording()) {
        m_survey->stopRecording();
        recordingTitle();
        return;
    }
    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kSaveDialogTitle);
    request.directory = m_settings.writeFileDirectory;
    request.proposed = folderWithSlash(m_settings.writeFileDirectory) +
                       makeTimeStamp(QDateTime::currentDateTime()).fileName + QStringLiteral(".vqk");
    request.filters = QString::fromLatin1(kSaveFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    // The played file is refused before anyone is asked whether to replace it.
    request.confirmOverwrite = false;
    const QString chosen = m_prompter.saveFile(request);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    if (m_survey->playsFile(info.absoluteFilePath())) {
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
        return;
    }
    if (!mayReplace(info.absoluteFilePath()))
        return;
    m_settings.writeFileDirectory = folderWithSlash(info.absolutePath());
    openRecordFile(info.absoluteFilePath());
}

// --- playback

void CPelorinDoc::openPlayback()
{
    if (m_link->held())
        m_link->toggleHold();
    // Timer 1010 waits for the dialog. The live link stays up: a cancelled dialog must not
    // leave the operator without a picture.
    m_survey->pauseTimer();
    saveSettings();

    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kOpenDialogTitle);
    request.directory = m_settings.readFileDirectory;
    request.filters = QString::fromLatin1(kOpenFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString chosen = m_prompter.openFile(request);
    if (chosen.isEmpty()) {
        if (playback())
            m_survey->resumeTimer();
        return;
    }
    openChosen(chosen);
}

void CPelorinDoc::openPlaybackFile(const QString& path)
{
    if (m_link->held())
        m_link->toggleHold();
    m_survey->pauseTimer();
    saveSettings();
    openChosen(path);
}

void CPelorinDoc::openChosen(const QString& chosen)
{
    switch (m_survey->openPlayback(chosen)) {
    case SurveyController::OpenResult::WrongFileType:
    case SurveyController::OpenResult::NoRecords:
        m_prompter.message(QString::fromLatin1(kWrongFileType));
        return;
    case SurveyController::OpenResult::CannotOpen:
        m_prompter.message(QString::fromLatin1(kErrorOpeningFile));
        return;
    case SurveyController::OpenResult::NoData:
        m_prompter.message(QString::fromLatin1(kFileHasNoData));
        return;
    case SurveyController::OpenResult::Opened: break;
    }
    showPanel(false);
    emit playbackOpened(m_survey->playbackLength());
    setTitle(QString::fromLatin1(kTitlePlayback) + playbackPath() + QString::fromLatin1(kTitleClose));
}

void CPelorinDoc::convertToXyz()
{
    if (m_link->held())
        m_link->toggleHold();
    openPlayback();
    if (!playback())
        return;
    switch (m_survey->startConversion()) {
    case SurveyController::ConversionStart::Started: break;
    case SurveyController::ConversionStart::SameAsPlayback:
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
        break;
    case SurveyController::ConversionStart::CannotCreate:
        m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
        m_prompter.message(QString::fromLatin1(kXyzCreateError));
        break;
    }
}

// Runs inside a playback step: the messages wait for the event loop.
void CPelorinDoc::conversionFinished(const SurveyController::ConversionEnd& end)
{
    // Without a file the operator was told at the start; "complete" would claim lines that are not there.
    if (!end.hadFile)
        return;
    if (end.written)
        m_prompts.post(QString::fromLatin1(kConversionComplete), UiPrompter::Icon::Information);
    else
        m_prompts.post(QString::fromLatin1(kConversionWriteFailed)
                           .arg(QDir::toNativeSeparators(end.fileName), end.reason));
}

// The link has already stopped the recording; may run inside a step or the receive path.
void CPelorinDoc::recordingFailed(const QString& path, const QString& reason)
{
    recordingTitle();
    emit statusChanged();
    emit repaintRequested();
    m_prompts.post(QString::fromLatin1(kRecordWriteFailed).arg(QDir::toNativeSeparators(path), reason));
}

bool CPelorinDoc::playbackTimerWanted() const
{
    return m_survey && m_survey->timerWanted();
}

bool CPelorinDoc::idlePlaybackWanted() const
{
    return m_survey && m_survey->idleStepsWanted();
}

void CPelorinDoc::setPlaybackSpeed(int speed)
{
    m_survey->setSpeed(speed);
}

void CPelorinDoc::playbackStep()
{
    if (m_survey)
        m_survey->step();
}

// Still inside the step: only signals, no prompts.
void CPelorinDoc::playbackStepped(int stepNumber)
{
    emit repaintRequested();
    if (!m_thumbHeld)
        emit playbackPercent(m_survey->percent());
    emit statusChanged();
    if (stepNumber % 3 == 0)
        refreshDiagnostics();
}

void CPelorinDoc::seekToPercent(int percent)
{
    if (m_survey && m_survey->seekToPercent(percent))
        clearImage();
}

void CPelorinDoc::seekToOffset(qint64 offset)
{
    if (m_survey && m_survey->seekToOffset(offset)) {
        clearImage();
        if (!m_thumbHeld)
            emit playbackPercent(m_survey->percent());
    }
}

void CPelorinDoc::clearImage()
{
    m_image.with([this](SonarImage& image) { image.clear(static_cast<std::uint32_t>(m_settings.bkColor)); });
    emit repaintRequested();
}
