#pragma once

#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "document/sonar_settings.h"
#include "link/shot_state.h"
#include "link/sonar_hold.h"
#include "link/switch_command.h"
#include "runtime/ports/survey_outputs.h"
#include "runtime/survey/survey_controller.h"
#include "shell/command_states.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/key_in_dlg.h"
#include "shell/prompt_queue.h"
#include "shell/sonar_controls.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class CommandRegistry;
class DocumentDialogs;
class MiniSettingsBar;
class UiPrompter;
struct DiagSource;
struct SettingsLoadReport;
struct PanelTexts;
struct ViewStatus;
class SonarLink;

// The single sonar document: the settings, the switch command, the sonar image, the real-time
// link and the survey controller (playback, recording, XYZ conversion), and the commands routed
// to them. It creates no widget: the frame's DocumentDialogs make its windows and dialogs. It
// chooses what the operator is told, and the main frame shows what it reports and owns the timers.
class CPelorinDoc : public QObject {
    Q_OBJECT
public:
    CPelorinDoc(UiPrompter& prompter, QObject* parent = nullptr);
    ~CPelorinDoc() override;

    // Takes the windows and dialogs the frame made, loads the settings and starts the data
    // thread. The dialogs outlive every command; the document never creates a widget.
    void initialise(DocumentDialogs& dialogs);
    void setMiniBar(MiniSettingsBar* bar) { m_miniBar = bar; }
    // Puts the shown diagnostics window and settings panel in front of the main window.
    void raiseModelessWindows();
    // Maps the shown modeless windows again, after the main window: a window manager links a
    // tool window to the main window only when the main window was mapped first, and keeps only
    // a linked one above it (in full screen too).
    void remapModelessWindows();
    // Saves the settings and closes every file, socket and port. Safe to call twice.
    void closeDocument();
    bool closed() const { return m_closed; }
    // Messages raised inside steps and callbacks wait here for the event loop.
    PromptQueue& prompts() { return m_prompts; }

    SonarSettings& settings() { return m_settings; }
    const SonarSettings& settings() const { return m_settings; }
    SwitchCommand& command() { return m_command; }
    const SwitchCommand& command() const { return m_command; }
    GuardedSonarImage& image() { return m_image; }
    const CSonarBitmap& colours() const { return m_colours; }
    int trainAngle() const { return m_trainAngle; }
    bool clearPending() const { return m_clearPending; }

    bool playback() const { return m_survey && m_survey->playback(); }
    bool held() const;
    bool recording() const { return m_survey && m_survey->recording(); }
    bool xyzConverting() const { return m_survey && m_survey->converting(); }
    QString playbackPath() const { return m_survey ? m_survey->playbackPath() : QString(); }
    QString recordPath() const { return m_survey ? m_survey->recordPath() : QString(); }
    QString xyzPath() const { return m_survey ? m_survey->xyzPath() : QString(); }
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool on) { m_fullScreen = on; }
    // Date and time texts of the newest record: from the clock in real time, from the file in playback.
    QString dateText() const;
    QString timeText() const;
    bool thumbHeld() const { return m_thumbHeld; }
    void setThumbHeld(bool held) { m_thumbHeld = held; }
    bool panelVisible() const;
    bool diagnosticsVisible() const;
    bool connected() const;
    double loopTimeMs() const { return m_survey ? m_survey->loopTimeMs() : 0.0; }

    CCtrlPanelDlg* panel() const { return m_panel; }
    CKeyInDlg* keyInDialog() const { return m_keyIn; }
    CDiagDlg* diagnostics() const { return m_diag; }
    SonarLink* link() const { return m_link.get(); }
    SurveyController* survey() const { return m_survey.get(); }
    bool showPipeRun() const { return m_showPipeRun; }
    // Plays from a record's byte offset, as the position slider does.
    void seekToOffset(qint64 offset);

    // --- commands
    // Adds the commands the document carries out; a command its row disables now is refused.
    void registerCommands(CommandRegistry& registry);
    // The document's part of what command states depend on; the window adds its own.
    CommandContext commandContext() const;

    // Head setting steps of the hot keys, the toolbar and both control surfaces.
    void rangeStep(int delta, SonarControls::Source source);
    void gainStep(int delta, SonarControls::Source source);
    void sectorStep(int delta);
    void trainStep(int delta);
    void profileStep(int delta);
    void rangeReleased();
    void keyIn(SonarControls::KeyInKind kind, const QString& text);
    // The settings refresh: both surfaces, a pending clear, the status-reset mark.
    void settingsRefresh();
    PanelTexts panelTexts(bool miniBar) const;

    // --- real time
    void fullConnect();
    void toggleHold();
    void reverse(bool textMode);
    void startRecordingFromCommandLine(const QString& argument);

    // --- playback
    void openPlayback();
    // Opens a file for playback without the dialog (recent files, dropped files).
    void openPlaybackFile(const QString& path);
    void convertToXyz();
    void toggleRecord();
    void playbackStep();
    void seekToPercent(int percent);
    // Timer 1010 runs with this period; 0 = idle-time playback.
    bool playbackTimerWanted() const;
    bool idlePlaybackWanted() const;
    void setPlaybackSpeed(int speed);

    // The five small setting dialogs.
    void pipeParameterDialog();
    void comPortDialog();
    void ipAddressDialog();
    void minimumRangeDialog();
    void soundVelocityDialog();

    void clearImage();
    void refreshDiagnostics();
    DiagSource diagSource() const;
    ViewStatus viewStatus() const;
    // Averaged head pitch and roll, validity and the external depth for the status bar.
    struct Orientation {
        double pitch = 0, roll = 0, depth = 0;
        bool pitchValid = false, rollValid = false, depthValid = false;
    };
    Orientation orientation() const;
    // The status bar's message: "Ready", or why no records arrive in real time.
    QString linkStatusText() const;
    // Shows what the settings load met now, if not told yet (start-up: before connecting, so the
    // operator knows which head is being called).
    void tellSettingsProblems();
    // The link status is an alarm (shown in red, kept over menu prompts): a recording that
    // gets no data.
    bool recordingWithoutData() const;
    // Pings per second while records arrive; empty otherwise.
    QString pingRateText() const;

signals:
    void titleChanged(const QString& title);
    void repaintRequested();
    void statusChanged();
    void playbackOpened(qint64 length);
    void playbackPercent(int percent);
    void playbackPacingChanged();
    void panelVisibilityChanged();
    void statusResetMark();
    void fullRedrawRequested();
    void keyInClosed();
    void pipeRunShown(bool shown);
    // The settings window was put back where the settings file says.
    void settingsWindowPlaced();

private:
    void connectWindows();
    void loadSettings();
    void saveSettings();
    // A settings file that cannot be read or saved is told to the operator once per run.
    void noteSettingsProblem(const QString& text);
    void noteSettingsLoad(const SettingsLoadReport& report);
    void applyDiagnosticsVisibility();
    void showPanel(bool show);
    bool mayReplace(const QString& absolutePath);
    void recordFileFailed(const QString& path, const QString& reason);
    bool openRecordFile(const QString& path);
    void playbackStepped(int stepNumber);
    void conversionFinished(const SurveyController::ConversionEnd& end);
    void recordingFailed(const QString& path, const QString& reason);
    void openChosen(const QString& chosen);
    void afterSettingsChange(AfterChange after);
    // The command's row says whether it may run now (steps from the panel have no menu item).
    bool allowed(int id) const;
    void chooseColour(int& colourValue, bool clearOnChange);
    void chooseRecordFolder();
    void toggleSettingsPanel();
    void togglePipeFigures();
    void togglePipeRun();
    void setTransducerForward(bool forward);
    void setDefaultColours();
    void circleDiameterStep(double metres);
    void setZoom(double zoom);
    void setTitle(const QString& title);
    void recordingTitle();
    SonarControls controls();

    UiPrompter& m_prompter;
    PromptQueue m_prompts;
    SonarSettings m_settings;
    SwitchCommand m_command;
    int m_trainAngle = 0; // degrees as shown
    bool m_clearPending = false;
    bool m_fullScreen = false;
    bool m_showPipeRun = false; // [Pipe Run] Show Pipe Run
    bool m_closed = false;
    bool m_settingsProblemTold = false;
    QStringList m_settingsProblems; // waiting for the event loop to show them
    QStringList m_settingsToldTexts;

    CSonarBitmap m_colours;
    GuardedSonarImage m_image;                // before the link and the survey, which paint into it
    SonarHold m_hold;                         // before the link and the survey, which both obey it
    std::unique_ptr<SurveyOutputs> m_outputs; // before the link and the survey, which write to it
    std::unique_ptr<SonarLink> m_link;
    std::unique_ptr<SurveyController> m_survey; // after the link, which it drives
    bool m_thumbHeld = false;

    QPointer<CCtrlPanelDlg> m_panel;
    QPointer<CKeyInDlg> m_keyIn;
    QPointer<CDiagDlg> m_diag;
    MiniSettingsBar* m_miniBar = nullptr;
    DocumentDialogs* m_dialogs = nullptr;
};
