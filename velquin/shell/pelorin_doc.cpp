#include "shell/pelorin_doc.h"

#include "display/image_lock.h"
#include "display/playback_shots.h"
#include "display/sonar_image.h"
#include "display/view/view_status.h"
#include "display/zoom.h"
#include "document/playback_stepper.h"
#include "document/settings_ini.h"
#include "document/udp_datagrams.h"
#include "document/io/udp_output.h"
#include "document/ini_file.h"
#include "document/output_files.h"
#include "document/settings_location.h"
#include "document/time_stamp.h"
#include "link/io/real_time_sonar_data.h"
#include "link/io/sonar_link.h"
#include "link/range_table.h"
#include "link/shot_decoder.h"
#include "shell/command_ids.h"
#include "shell/command_states.h"
#include "shell/control_texts.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/key_in_dlg.h"
#include "shell/mini_settings_bar.h"
#include "shell/shell_log.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace shell_texts;

// Forwards a playback step to the playback shots and keeps the time stamp of the record
// being played for the status bar and the datagrams.
class CPelorinDoc::PlaybackTap : public PlaybackSink {
public:
    explicit PlaybackTap(CPelorinDoc& doc) : m_doc(doc) {}
    void restoreRecord(const SonarDataRecord& record) override
    {
        m_doc.m_playDate = record.date;
        m_doc.m_playTime = record.time;
        m_doc.m_playMilliseconds = record.milliseconds;
        // The sector is drawn where the file says it was scanned, not where the live train points.
        m_doc.m_trainAngle = static_cast<int>(record.trainAngleShown);
        m_doc.m_shots->restoreRecord(record);
    }
    bool decodeHeader(const SonarDataRecord& record) override
    {
        const bool accepted = m_doc.m_shots->decodeHeader(record);
        if (accepted)
            m_doc.m_link->clearNoData();
        return accepted;
    }
    void paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine) override
    {
        m_doc.m_shots->paintShot(record, echoLine);
    }
    void endOfFile() override { m_doc.m_shots->endOfFile(); }

private:
    CPelorinDoc& m_doc;
};

namespace {
QColor toQColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int toColourValue(const QColor& colour)
{
    return static_cast<int>(colourValue(colour.red(), colour.green(), colour.blue()));
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
// Playback reads the file's stored values, real time the sensor's last sentence; both show alike.
template <typename Orientation>
void showExternalOrientation(ViewStatus& v, const Orientation& ext)
{
    v.extPitch = ext.pitch;
    v.extRoll = ext.roll;
    v.extDepth = ext.depth;
    v.extPitchValid = ext.pitchValid;
    v.extRollValid = ext.rollValid;
    v.extDepthValid = ext.depthValid;
}

} // namespace

CPelorinDoc::CPelorinDoc(UiPrompter& prompter, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_prompts(prompter), m_image(std::make_unique<SonarImage>())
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

std::mutex& CPelorinDoc::imageMutex()
{
    return m_link ? m_link->dataThread().imageMutex() : m_startupImageMutex;
}

bool CPelorinDoc::held() const
{
    return m_link && m_link->held();
}

bool CPelorinDoc::recording() const
{
    return m_link && m_link->isRecording();
}

QString CPelorinDoc::recordPath() const
{
    return m_link ? m_link->recordFile().path() : QString();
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
    m_settings.readFileDirectory = withSlash(programFolder());
    m_settings.writeFileDirectory = m_settings.readFileDirectory;
    createDialogs(dialogParent);
    loadSettings();
    QString saveProblem;
    if (!IniFile::canSave(settingsIniPath(), &saveProblem))
        noteSettingsProblem(QString::fromLatin1(kSettingsUnsavable).arg(settingsIniPath(), saveProblem));
    m_link = std::make_unique<SonarLink>(m_settings, m_command, *m_image, m_colours);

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
    connect(m_link.get(), &SonarLink::windowTitleChanged, this, &CPelorinDoc::setTitle);
    m_link->setShownTrainAngle([this] { return m_trainAngle; });
    connect(m_link.get(), &SonarLink::message, this, [this](const QString& text) { m_prompter.message(text); });
    connect(m_link.get(), &SonarLink::recordingFailed, this, &CPelorinDoc::recordingFailed);
    connect(m_link.get(), &SonarLink::linkStateChanged, this, &CPelorinDoc::statusChanged);
    connect(&m_link->dataThread(), &RealTimeSonarData::shotPainted, this,
            [this](const PaintedShot& shot) { addPipeFiguresPoint(shot.point, shot.xyz); });
    connect(m_link.get(), &SonarLink::holdChanged, this, [this] {
        emit playbackPacingChanged();
        emit repaintRequested();
    });

    // Playback paints on this thread with its own shot state; its profile points reach the
    // XYZ file through the profile output and the UDP datagrams through the link's socket.
    m_shots = std::make_unique<PlaybackShots>(m_settings, m_command, *m_image, m_colours, &m_profileOutput);
    // Played-back points go out as UDP datagrams like live ones.
    m_profileOutput.setPointHook([this](const ProfilePoint& point, const XyzPoint& xyz) {
        addPipeFiguresPoint(point, xyz);
        UdpOutput& udp = m_link->udpOutput();
        if (!udp.isOpen())
            return;
        const QString label = datagramLabel(m_playDate, m_playTime, m_playMilliseconds);
        if (m_settings.enableUdpOutputXyz)
            udp.send(xyzDatagram(label, xyz.x, xyz.y, xyz.z), m_settings.outputUdpAddress, m_settings.outputUdpPort);
        if (m_settings.enableUdpOutputPrd) {
            const TiltState& tilt = m_shots->state().tilt;
            udp.send(rangeBearingDatagram(label, tilt.pitchAverage, tilt.rollAverage, xyz.z, xyz.correctedRange,
                                          xyz.angle),
                     m_settings.outputUdpAddress, m_settings.outputUdpPort);
        }
    });
    m_shots->setPaintedHook([this](const SonarDataRecord& record) { m_link->writeRecord(record); });
    m_shots->setEndOfFileHook([this] {
        if (m_xyzConverting)
            finishConversion();
    });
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
        connect(m_panel, &CCtrlPanelDlg::gainStep, this, [this](int d) { gainStep(d, SonarControls::Source::UpDown); });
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
    options.playback = m_playback;
    options.settingsPanelExists = m_panel != nullptr;
    QString readProblem;
    if (!loadSettingsFile(settingsIniPath(), m_settings, options, &readProblem))
        noteSettingsProblem(QString::fromLatin1(kSettingsUnreadable).arg(settingsIniPath(), readProblem));
    m_showPipeFigures = loadShowPipeFigures(settingsIniPath());
    if (!m_playback) {
        applyLoadedSettings(m_settings, m_command);
        m_trainAngle = trainAngleShown(m_command.train(), m_settings.sonarUpDown, m_settings.zeroUpDown);
    }
    if (m_panel)
        m_panel->move(m_settings.settingsLeft, m_settings.settingsTop);
    m_fullScreen = false;
    applyDiagnosticsVisibility();
}

void CPelorinDoc::addPipeFiguresPoint(const ProfilePoint& point, const XyzPoint& xyz)
{
    if (m_showPipeFigures && m_settings.displayPipeShape)
        m_pipeFigures.add(point, xyz, NominalShape::fromSettings(m_settings));
}

void CPelorinDoc::saveSettings()
{
    SettingsIoOptions options;
    options.playback = m_playback;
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
    if (!m_settingsProblems.isEmpty()) {  // joins the message already waiting
        noteSettingsProblem(text);
        return;
    }
    // Saving runs from commands and from closing the window, never inside a step: tell it now.
    m_settingsProblemTold = true;
    m_prompter.message(text);
}

void CPelorinDoc::noteSettingsProblem(const QString& text)
{
    if (m_settingsProblemTold || m_settingsProblems.contains(text))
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
    closeDataFiles();
    m_link->shutdown();
    m_playback = false;
    emit playbackPacingChanged();
    if (m_diag)
        m_diag->hide();
    if (m_panel)
        m_panel->hide();
    if (m_keyIn)
        m_keyIn->hide();
}

void CPelorinDoc::closeDataFiles()
{
    closePlaybackFile();
    m_link->stopRecording();
    m_xyzConverting = false;
    m_profileOutput.setConversion(nullptr);
    m_xyz.close();
}

void CPelorinDoc::closePlaybackFile()
{
    m_stepper.reset();
    m_playFile.reset();
}

void CPelorinDoc::applyDiagnosticsVisibility()
{
    if (!m_diag)
        return;
    m_diag->setVisible(m_settings.diagnosticsVisible != 0);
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

// --- settings refresh and steps

PanelTexts CPelorinDoc::panelTexts(bool miniBar) const
{
    PanelTexts t;
    const double metres = RangeTable::metresForIndex(m_settings.rangeIndex);
    t.range = miniBar ? control_texts::miniBarRange(metres, m_settings.units)
                      : control_texts::panelRange(m_settings.rangeIndex, metres, m_settings.units);
    t.gain = control_texts::gain(m_command.gain());
    t.sector = control_texts::degrees(m_command.sectorWidth() * 3);
    t.train = control_texts::degrees(m_trainAngle);
    t.profile = control_texts::profileMode(m_settings.profileDispMode);
    return t;
}

void CPelorinDoc::settingsRefresh()
{
    if (m_miniBar)
        m_miniBar->refresh(panelTexts(true));
    if (m_panel)
        m_panel->refresh(panelTexts(false));
    if (m_clearPending) {
        if (m_link)
            m_link->clearImageAndHistory();
        m_clearPending = false;
    }
    if (!connected()) {
        emit statusResetMark();
        emit repaintRequested();
    }
}

void CPelorinDoc::rangeStep(int delta, SonarControls::Source source)
{
    if (!allowed(cmd::RangeUp))
        return;
    if (controls().rangeStep(delta, source))
        settingsRefresh();
}

void CPelorinDoc::gainStep(int delta, SonarControls::Source source)
{
    if (!allowed(cmd::GainUp))
        return;
    if (controls().gainStep(delta, source))
        settingsRefresh();
}

void CPelorinDoc::sectorStep(int delta)
{
    if (!allowed(cmd::SectorUp))
        return;
    if (controls().sectorStep(delta))
        settingsRefresh();
}

void CPelorinDoc::trainStep(int delta)
{
    if (!allowed(cmd::TrainUp))
        return;
    if (controls().trainStep(delta))
        settingsRefresh();
}

void CPelorinDoc::profileStep(int delta)
{
    controls().profileStep(delta);
    settingsRefresh();
}

void CPelorinDoc::rangeReleased()
{
    if (!allowed(cmd::RangeUp))
        return;
    controls().rangeFromPosition(m_settings.rangeIndex);
}

void CPelorinDoc::keyIn(SonarControls::KeyInKind kind, const QString& text)
{
    if (!allowed(cmd::KeyInRange))
        return;
    if (controls().keyIn(kind, text))
        settingsRefresh();
}

// --- real time

void CPelorinDoc::fullConnect()
{
    m_playback = false;
    m_timerStopped = false;
    emit playbackPacingChanged();
    closeDataFiles();
    m_link->setPlayback(false);
    const QString orientationMessage = m_link->fullConnect([this] {
        loadSettings();
        if (m_settings.settingsDlgVisible)
            showPanel(true);
    });
    if (!orientationMessage.isEmpty())
        m_prompter.message(orientationMessage);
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
    if (m_playback || textMode)
        return;
    m_link->requestReverse();
}

void CPelorinDoc::startRecordingFromCommandLine(const QString& argument)
{
    const QString path = recordPathFromCommandLine(argument);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // The operator is asked about the name as typed, not a path the program made up.
    if (info.exists() && !m_prompter.askYesNo(path + QString::fromLatin1(kReplaceQuestion)))
        return;
    openRecordFile(info.absoluteFilePath());
}

bool CPelorinDoc::openRecordFile(const QString& path)
{
    if (!m_link->startRecording(path)) {
        m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
        m_prompter.message(QString::fromLatin1(RecordFile::kOpenError));
        return false;
    }
    recordingTitle();
    emit statusChanged();
    return true;
}

void CPelorinDoc::recordingTitle()
{
    const QString path = m_link->recordFile().path();
    if (m_link->isRecording())
        setTitle(QString::fromLatin1(m_playback ? kTitleCopy : kTitleRecord) + path + QString::fromLatin1(kTitleClose));
    else if (m_playback)
        setTitle(QString::fromLatin1(kTitlePlayback) + m_playPath + QString::fromLatin1(kTitleClose));
    else
        setTitle(QString::fromLatin1(kTitleRealTimeStopped));
}

void CPelorinDoc::toggleRecord()
{
    if (m_link->isRecording()) {
        m_link->stopRecording();
        recordingTitle();
        return;
    }
    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kSaveDialogTitle);
    request.directory = m_settings.writeFileDirectory;
    request.proposed = withSlash(m_settings.writeFileDirectory)
                       + makeTimeStamp(QDateTime::currentDateTime()).fileName + QStringLiteral(".vqk");
    request.filters = QString::fromLatin1(kSaveFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString chosen = m_prompter.saveFile(request);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    if (m_playback && isSameFile(info.absoluteFilePath(), m_playPath)) {
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
        return;
    }
    m_settings.writeFileDirectory = withSlash(info.absolutePath());
    openRecordFile(info.absoluteFilePath());
}

// --- playback

void CPelorinDoc::openPlayback()
{
    if (m_link->held())
        m_link->toggleHold();
    // Timer 1010 and the watchdog stop until a file is open or the dialog is cancelled.
    // Timer 1010 waits for the dialog. The live link stays up: a cancelled dialog must not
    // leave the operator without a picture.
    m_timerStopped = true;
    emit playbackPacingChanged();
    saveSettings();

    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kOpenDialogTitle);
    request.directory = m_settings.readFileDirectory;
    request.filters = QString::fromLatin1(kOpenFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString chosen = m_prompter.openFile(request);
    if (chosen.isEmpty()) {
        if (m_playback) {
            m_timerStopped = false;
            emit playbackPacingChanged();
        }
        return;
    }
    openChosen(chosen);
}

void CPelorinDoc::openPlaybackFile(const QString& path)
{
    if (m_link->held())
        m_link->toggleHold();
    m_timerStopped = true;
    emit playbackPacingChanged();
    saveSettings();
    openChosen(path);
}

void CPelorinDoc::openChosen(const QString& chosen)
{
    if (chosen.right(3).toLower() != QLatin1String("vqk")) {
        m_prompter.message(QString::fromLatin1(kWrongFileType));
        return;
    }
    closePlaybackFile();
    m_link->stopRecording();

    auto file = std::make_unique<QFile>(chosen);
    if (!file->open(QIODevice::ReadOnly)) {
        m_prompter.message(QString::fromLatin1(kErrorOpeningFile));
        return;
    }
    if (file->size() < 100) {
        m_prompter.message(QString::fromLatin1(kFileHasNoData));
        return;
    }
    const QFileInfo info(chosen);
    m_playFile = std::move(file);
    m_stepper = std::make_unique<PlaybackStepper>(m_playFile.get());
    m_playPath = info.absoluteFilePath();
    m_settings.readFileDirectory = withSlash(info.absolutePath());
    m_settings.openFileFilterIndex = 1;
    m_playback = true;
    m_steps = 0;
    m_loopTimer.invalidate();
    m_link->setPlayback(true);
    m_link->disconnectLink();
    m_link->closeSerialPorts();
    m_link->udpOutput().open();
    showPanel(false);
    emit playbackOpened(m_playFile->size());
    setTitle(QString::fromLatin1(kTitlePlayback) + m_playPath + QString::fromLatin1(kTitleClose));
    m_xyzName = xyzFileName(m_playPath);
    m_pipeFigures.reset();
    m_timerStopped = false;
    emit repaintRequested();
    emit playbackPacingChanged();
}

void CPelorinDoc::convertToXyz()
{
    if (m_link->held())
        m_link->toggleHold();
    openPlayback();
    if (!m_playback)
        return;
    m_xyzConverting = true;
    if (!m_xyz.isOpen() && isSameFile(m_xyzName, m_playPath)) {
        // A link under the XYZ name reaches the survey itself; the flag stays set without a file.
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
    } else if (!m_xyz.isOpen() && !m_xyz.create(m_xyzName)) {
        m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
        m_prompter.message(QString::fromLatin1(XyzConversion::kCreateError));
    }
    m_profileOutput.setConversion(m_xyz.isOpen() ? &m_xyz : nullptr);
    emit repaintRequested();
}

// Runs inside a playback step (end of file, or a line the disk refused): the messages wait for
// the event loop, after the flag, the file and timer 1010 are done with.
void CPelorinDoc::finishConversion()
{
    m_xyzConverting = false;
    m_profileOutput.setConversion(nullptr);
    const bool hadFile = m_xyz.isOpen();
    const bool written = m_xyz.finish();
    m_timerStopped = true;
    emit playbackPacingChanged();
    emit repaintRequested();
    // Without a file the operator was told at the start; "complete" would claim lines that are not there.
    if (!hadFile)
        return;
    if (written)
        m_prompts.post(QString::fromLatin1(kConversionComplete), UiPrompter::Icon::Information);
    else
        m_prompts.post(QString::fromLatin1(kConversionWriteFailed).arg(QDir::toNativeSeparators(m_xyz.fileName()),
                                                                       m_xyz.errorString()));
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
    return m_playback && m_stepper && !held() && !m_timerStopped && m_settings.playbackSpeed > 0;
}

bool CPelorinDoc::idlePlaybackWanted() const
{
    return m_playback && m_stepper && !held() && m_settings.playbackSpeed == 0;
}

void CPelorinDoc::setPlaybackSpeed(int speed)
{
    m_settings.playbackSpeed = std::clamp(speed, 0, 50);
    m_timerStopped = false;
    emit playbackPacingChanged();
}

void CPelorinDoc::playbackStep()
{
    if (!m_playback || !m_stepper || held() || m_inStep)
        return;
    m_inStep = true;
    const NoPromptZone stepping;
    {
        ImageLock lock(imageMutex());
        PlaybackTap tap(*this);
        m_stepper->step(tap);
    }
    if (m_xyzConverting && m_xyz.failed())
        finishConversion();
    emit repaintRequested();
    if (m_loopTimer.isValid())
        m_loopTimeMs = static_cast<double>(m_loopTimer.nsecsElapsed()) / 1e6;
    m_loopTimer.start();
    if (!m_thumbHeld && m_stepper)
        emit playbackPercent(m_stepper->percent());
    emit statusChanged();
    if (++m_steps % 3 == 0)
        refreshDiagnostics();
    m_inStep = false;
}

void CPelorinDoc::seekToPercent(int percent)
{
    if (!m_playback || !m_stepper)
        return;
    // The slider's maximum wraps to the start, as the end of the file does.
    const int position = percent >= 100 ? 0 : std::max(percent, 0);
    m_stepper->seek(m_stepper->length() / 100 * position);
    clearImage();
}

void CPelorinDoc::clearImage()
{
    if (!m_image)
        return;
    ImageLock lock(imageMutex());
    m_image->clear(static_cast<std::uint32_t>(m_settings.bkColor));
    emit repaintRequested();
}

// --- status and diagnostics

QString CPelorinDoc::dateText() const
{
    return m_playback ? m_playDate : (m_link ? m_link->timeStamp().date : QString());
}

QString CPelorinDoc::timeText() const
{
    return m_playback ? m_playTime : (m_link ? m_link->timeStamp().time : QString());
}

// The shot the status and diagnostics describe: the played one, else the head's newest.
ShotState CPelorinDoc::currentShot() const
{
    return m_playback || !m_link ? m_shots->state() : m_link->dataThread().lastShot();
}

DiagSource CPelorinDoc::diagSource() const
{
    DiagSource s;
    const ShotState shot = currentShot();
    s.marker = QString::fromLatin1(shot.headerText.data());
    s.status = shot.status;
    s.rangeIndex = m_settings.rangeIndex;
    s.rangeMetres = RangeTable::metresForIndex(m_settings.rangeIndex);
    s.units = m_settings.units;
    s.gain = m_command.gain();
    s.sectorUnits = m_command.sectorWidth();
    s.trainAngle = m_trainAngle;
    s.headPosition = shot.headPosition;
    s.dataBytes = shot.dataByteCount;
    s.profileRange = static_cast<int>(shot.profileHistory.entry(0).rawRange);
    s.frequency = m_settings.frequency;
    s.absorption = m_command.absorption();
    s.pulseLength = m_command.pulseLength();
    s.sendDelay = m_settings.sendDelay;
    s.soundVelocity = m_settings.speedOfSound;
    s.ipAddress = m_settings.ipAddress;
    s.sonarType = m_settings.sonarType;
    s.playback = m_playback;
    s.pitchWord = shot.tilt.pitchWord;
    s.rollWord = shot.tilt.rollWord;
    s.pitch = shot.tilt.pitchAverage;
    s.roll = shot.tilt.rollAverage;
    s.shotPeriodMs = shot.shotPeriodMs;
    s.loopTimeMs = m_playback ? m_loopTimeMs : shot.loopTimeMs;
    s.droppedBytes = m_link ? static_cast<long long>(m_link->droppedBytes()) : 0;
    return s;
}

void CPelorinDoc::refreshDiagnostics()
{
    if (m_diag && m_shots)
        m_diag->updateValues(diagSource());
}

CPelorinDoc::Orientation CPelorinDoc::orientation() const
{
    Orientation o;
    if (!m_shots)
        return o;
    const ShotState shot = currentShot();
    o.pitch = shot.tilt.pitchAverage;
    o.roll = shot.tilt.rollAverage;
    o.pitchValid = shot.tilt.pitchValid != 0;
    o.rollValid = shot.tilt.rollValid != 0;
    if (m_playback) {
        const ExternalOrientation& ext = m_shots->orientation();
        o.depth = ext.depth;
        o.depthValid = ext.depthValid;
    } else if (m_link) {
        const ExternalOrientationValues& ext = m_link->orientation().values();
        o.depth = ext.depth;
        o.depthValid = ext.depthValid;
    }
    return o;
}

ViewStatus CPelorinDoc::viewStatus() const
{
    ViewStatus v;
    if (!m_shots)
        return v;
    const ShotState shot = currentShot();
    v.connected = connected();
    v.noData = m_link && m_link->noData();
    v.playback = m_playback;
    v.recording = recording() && !m_playback;
    v.copying = recording() && m_playback;
    v.held = held();
    v.xyzConverting = m_xyzConverting;
    if (m_showPipeFigures)
        v.pipeFigures = pipeFiguresReadout(m_pipeFigures.last(), m_settings.units);
    v.oneSecondTick = m_link && m_link->blink();
    v.outputFileBytes = recording() ? static_cast<std::uint64_t>(m_link->recordFile().recordsWritten()) * 512u : 0u;
    v.shotCounter = static_cast<std::uint32_t>(shot.shotCounter);
    v.ipAddress = m_settings.ipAddress;
    v.headAngle = shot.headAngle;
    v.stepDirection = shot.stepDirection;
    v.stepSize = m_command.stepSize();
    v.sectorWidth = m_command.sectorWidth();
    v.trainAngle = m_trainAngle;
    v.headPitch = shot.tilt.pitchAverage;
    v.headRoll = shot.tilt.rollAverage;
    v.headPitchValid = shot.tilt.pitchValid != 0;
    v.headRollValid = shot.tilt.rollValid != 0;
    if (m_playback)
        showExternalOrientation(v, m_shots->orientation());
    else if (m_link)
        showExternalOrientation(v, m_link->orientation().values());
    return v;
}

// --- settings commands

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
        const QString folder = m_prompter.chooseFolder(QString::fromLatin1(kRecordFolderTitle), m_settings.writeFileDirectory);
        if (!folder.isEmpty())
            m_settings.writeFileDirectory = withSlash(folder);
        return true;
    }
    case cmd::ConvertToXyz: convertToXyz(); return true;
    case cmd::ClearImage: clearImage(); return true;
    case cmd::Hold: toggleHold(); return true;
    case cmd::ZoomIn: setZoom(zoom::zoomIn(m_settings.zoom)); return true;
    case cmd::ZoomOut: setZoom(zoom::zoomOut(m_settings.zoom)); return true;
    case cmd::ShowSonarSettings:
        m_settings.settingsDlgVisible = m_settings.settingsDlgVisible ? 0 : 1;
        showPanel(!panelVisible() && !m_playback);
        settingsRefresh();
        return true;
    case cmd::BackgroundColor: chooseColour(m_settings.bkColor, true); return true;
    case cmd::PointsColor: chooseColour(m_settings.pointsColor, false); return true;
    case cmd::ShapeLineColor: chooseColour(m_settings.circleColor, false); return true;
    case cmd::ShowPipeFigures:
        m_showPipeFigures = !m_showPipeFigures;
        m_pipeFigures.reset();
        if (!saveShowPipeFigures(settingsIniPath(), m_showPipeFigures))
            qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
        emit repaintRequested();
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
        m_pipeFigures.reset();
        emit repaintRequested();
        break;
    }
}

CommandContext CPelorinDoc::commandContext() const
{
    CommandContext context(m_settings);
    context.playback = m_playback;
    context.held = held();
    context.panelShown = panelVisible();
    context.diagnosticsShown = m_diag && m_diag->isVisible();
    context.pipeFigures = m_showPipeFigures;
    context.fullScreen = m_fullScreen;
    return context;
}

bool CPelorinDoc::allowed(int id) const
{
    return commandEnabled(id, commandContext());
}
