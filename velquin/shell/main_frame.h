#pragma once

#include "shell/command_registry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <memory>

class CaptureFlow;
class DialogRunner;
class DocumentDialogs;
class CPelorinDoc;
class CPelorinView;
class MiniSettingsBar;
class QAction;
class QMenu;
class PlaybackBar;
class QToolBar;
class RecentFiles;
class StatusPanes;
class UiPrompter;
class CHelpDlg;
class PipeReportRunner;
class PipeRunPanel;
class QDockWidget;

// The main window, built and laid out: actions, menus, toolbar, the mini settings and playback
// bars, the status panes, docks, and the wiring between them, the view and the document. Every
// command is one QAction (data = command id) shared by the menu, the toolbar, the accelerators
// and the context menu; the view's, the document's and the frame's handlers share one registry.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CPelorinDoc& doc, UiPrompter& prompter, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The document's windows and dialogs, for the document to initialise with.
    DocumentDialogs& documentDialogs() const;
    // After the document is initialised.
    void attachDocument();
    // Puts the tool windows over the view where they hide no read-out, the gauges or the run
    // map: the settings under the range read-out at the left, the diagnostics under the
    // recording read-out at the right, beside the Pipe Run panel.
    void placeToolWindows();
    // The settings window stays where it was left unless that hides the gauges, the view's top
    // read-outs or the Pipe Run panel, or is off the screen.
    void keepSettingsWindowClear();
    // The gauge panel at the view's lower left, in screen coordinates.
    QRect gaugesOnScreen() const;
    static constexpr int kViewReadoutRows = 60;   // the view's two lines of texts at the top
    static constexpr int kViewColourBarRoom = 15; // the colour bar at the view's right edge
    static constexpr int kPrdPanelHeight = 354;
    // Runs a command as a menu click would (refused when disabled).
    bool runCommand(int id);
    QAction* action(int id) const { return m_actions.value(id); }
    const CommandRegistry& commands() const { return m_commands; }
    void refreshActions();
    // The document's view status plus what only the frame knows, handed to the view.
    void pushViewStatus();

    CPelorinView* view() const { return m_view; }
    const StatusPanes& statusPanes() const { return *m_status; }
    RecentFiles& recentFiles() const { return *m_recentFiles; }
    CaptureFlow& capture() const { return *m_capture; }
    QToolBar* mainToolBar() const { return m_toolBar; }
    PlaybackBar* playbackBar() const { return m_playbackBar; }
    QToolBar* miniBar() const { return m_miniBarHost; }
    QMenu* contextMenu() const { return m_contextMenu; }
    PipeReportRunner* pipeReport() const { return m_pipeReport; }
    QDockWidget* pipeRunDock() const { return m_pipeRunDock; }
    PipeRunPanel* pipeRunPanel() const { return m_pipeRun; }

    void statusUpdate();
    void startKeyIn(int kind);
    void toggleFullScreen();
    void showHelp();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void placeToolWindowsAgainSoon();
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createPlaybackBar();
    void createMiniBar();
    void connectView();
    void connectDocument();
    void registerCommands();
    QAction* aliasAction(int id, const QString& text);
    void arrowKey(int dx, int dy);
    // Esc in full screen, once no view mode is on; true when it was taken.
    bool leaveFullScreenOnEscape(QEvent* event);
    void openRecent(const QString& path);
    void createPipeRunDock();

    CPelorinDoc& m_doc;
    UiPrompter& m_prompter;
    CPelorinView* m_view;
    CommandRegistry m_commands;
    QHash<int, QAction*> m_actions;
    QList<QAction*> m_aliases; // second menu entries of a command (System menu)
    QList<QMenu*> m_menus;
    QMenu* m_contextMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    RecentFiles* m_recentFiles = nullptr;
    QToolBar* m_toolBar = nullptr;
    // Where the window was before full screen, to come back there.
    Qt::WindowStates m_windowedState = Qt::WindowNoState;
    QRect m_windowedGeometry;
    bool m_restackTools = false; // full screen changed: raise the tool windows at the next resize
    PlaybackBar* m_playbackBar = nullptr;
    QToolBar* m_miniBarHost = nullptr;
    MiniSettingsBar* m_miniBar = nullptr;
    std::unique_ptr<StatusPanes> m_status;
    QPointer<CHelpDlg> m_help;
    PipeReportRunner* m_pipeReport = nullptr;
    QDockWidget* m_pipeRunDock = nullptr;
    // Since the tool windows were first placed: a window manager frames and moves the main
    // window just after it is shown, and the places follow it for that short while.
    QElapsedTimer m_toolWindowsPlaced;
    PipeRunPanel* m_pipeRun = nullptr;
    CaptureFlow* m_capture;
    std::unique_ptr<DialogRunner> m_dialogs;
    bool m_closing = false;
};
