/*
 * Builds the main window around one document and one view, and keeps their state and the window's
 * actions in step. The constructor creates actions from the command table, then menus, toolbar,
 * mini settings bar, playback bar and status bar. It then wires view and document signals and
 * registers the command handlers. Every action, alias and accelerator leads into runCommand().
 * That method refreshes enabled states from the document's command context plus the view's modes,
 * refuses disabled commands, runs the registry entry and pushes the new view status.
 * attachDocument() adds the pipe-run dock once the document has a survey. Tool windows are placed
 * against the view's on-screen rectangle, and placed again on moves and resizes for a few seconds
 * after the first placement.
 */
#include "shell/main_frame.h"

#include "display/overlay_context.h"
#include "display/sonar_image.h"
#include "document/time_stamp.h"
#include "runtime/live/sonar_link.h"
#include "shell/capture_flow.h"
#include "shell/command_ids.h"
#include "shell/command_registry.h"
#include "shell/command_table.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/dialog_runner.h"
#include "shell/help_dlg.h"
#include "shell/mini_settings_bar.h"
#include "shell/pelorin_doc.h"
#include "shell/pelorin_view.h"
#include "shell/pipe_report_runner.h"
#include "shell/pipe_run_panel.h"
#include "shell/playback_bar.h"
#include "shell/recent_files.h"
#include "shell/shell_texts.h"
#include "shell/status_panes.h"
#include "shell/toolbar_icons.h"
#include "shell/ui_prompter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <utility>

// The main window built and laid out (actions, menus, toolbar, bars, docks) and wired to the view
// and the document; every command it offers ends in the registry.

using namespace shell_texts;

namespace {
// Used by startKeyIn(). The gaps are measured from the main window's outer frame, not from the
// view.
constexpr int kKeyInRightGap = 15; // pixels left of the main window's right edge
constexpr int kKeyInTopGap = 31;   // pixels below the main window's top
} // namespace

// The steps run in a fixed order. createMenus() and createToolBar() look actions up by id, so
// createActions() must come first. The context menu that connectView() pops up is made in
// createMenus().
CMainFrame::CMainFrame(CPelorinDoc& doc, UiPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_prompter(prompter),
      m_view(new CPelorinView(doc.settings(), doc.colours(), this)),
      m_pipeReport(new PipeReportRunner(prompter, this)), m_capture(new CaptureFlow(*this, prompter, this))
{
    setWindowTitle(QString::fromLatin1(kTitleRealTimeResized));
    setAcceptDrops(true);
    setCentralWidget(m_view);
    createActions();
    createMenus();
    createToolBar();
    createMiniBar();
    createPlaybackBar();
    createStatusBar();
    connectView();
    connectDocument();
    registerCommands();
    m_dialogs = std::make_unique<DialogRunner>(*this, m_prompter);
}

CMainFrame::~CMainFrame() = default;

DocumentDialogs& CMainFrame::documentDialogs() const
{
    return *m_dialogs;
}

// Must run after the document has its survey, since the dock is built from the survey's feed.
// Adding the window's actions to the diagnostics window makes their window-context shortcuts fire
// there too.
void CMainFrame::attachDocument()
{
    createPipeRunDock();
    pushViewStatus();
    // The accelerators also work while the diagnostics window has the focus.
    if (m_doc.diagnostics())
        m_doc.diagnostics()->addActions(actions());
}

// The first call starts the timer that placeToolWindowsAgainSoon() checks. The diagnostics window
// goes to the view's top right, left of the colour bar room and below the readout rows. For
// example, a view spanning x 0..999 with a 300-wide window gets a left edge of 1000 −
// kViewColourBarRoom − 300.
void CMainFrame::placeToolWindows()
{
    if (!m_toolWindowsPlaced.isValid())
        m_toolWindowsPlaced.start();
    keepSettingsWindowClear();
    if (QWidget* diagnostics = m_doc.diagnostics()) {
        const QRect view(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        diagnostics->adjustSize();
        diagnostics->move(view.right() + 1 - kViewColourBarRoom - diagnostics->frameGeometry().width(),
                          view.top() + kViewReadoutRows);
    }
}

// The settings panel stays where it is unless it overlaps the gauges strip, the visible pipe-run
// dock or the readout rows, or sticks out of the screen's available area. In any of those cases it
// goes to the view's top-left, just below the readouts.
void CMainFrame::keepSettingsWindowClear()
{
    QWidget* settings = m_doc.panel();
    // Does nothing without a panel or while the main window is hidden, because every rectangle
    // below is measured from the view's position on screen.
    if (!settings || !isVisible())
        return;
    // Activating the layout applies pending geometry changes, so the view and dock rectangles read
    // next are current.
    if (QLayout* frameLayout = layout())
        frameLayout->activate();
    const QRect view(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
    // When the dock is absent or hidden, the empty QRect intersects nothing, so it never forces a
    // move.
    const QRect run = m_pipeRunDock && m_pipeRunDock->isVisible()
                          ? QRect(m_pipeRunDock->mapToGlobal(QPoint(0, 0)), m_pipeRunDock->size())
                          : QRect();
    const QScreen* shown = screen();
    // Without a screen, the view's rectangle stands in for the available area.
    const QRect available = shown ? shown->availableGeometry() : view;
    settings->adjustSize();
    const QRect at(settings->pos(), settings->frameGeometry().size());
    const QRect readouts(view.topLeft(), QSize(view.width(), kViewReadoutRows));
    if (at.intersects(gaugesOnScreen()) || at.intersects(run) || at.intersects(readouts) ||
        !available.contains(at))
        settings->move(view.left(), view.top() + kViewReadoutRows);
}

// Gives the gauges strip in global coordinates: from the view's left edge,
// overlays::kPrdPanelRight wide, ending on the view's bottom row. For example, a view at y 100
// that is 600 tall has a bottom of 699, so a 80-high strip starts at y 620.
QRect CMainFrame::gaugesOnScreen() const
{
    const QRect view(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
    return {view.left(), view.bottom() + 1 - kPrdPanelHeight, overlays::kPrdPanelRight, kPrdPanelHeight};
}

// Beside the sonar view. Sections come queued from the feed, so the panel takes them after the
// step that measured them has returned, never inside it.
void CMainFrame::createPipeRunDock()
{
    SurveyController* survey = m_doc.survey();
    // The dock is built at most once, and only when the document has a survey.
    if (m_pipeRunDock || !survey)
        return;
    m_pipeRunDock = new QDockWidget(QStringLiteral("Pipe Run"), this);
    m_pipeRunDock->setObjectName(QStringLiteral("pipeRunDock"));
    // Shown and hidden by its command alone, so the check mark and the settings file agree.
    m_pipeRunDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pipeRun = new PipeRunPanel(m_pipeRunDock);
    m_pipeRunDock->setWidget(m_pipeRun);
    addDockWidget(Qt::RightDockWidgetArea, m_pipeRunDock);
    PipeRunFeed& feed = survey->pipeRunFeed();
    m_pipeRun->setNominal(feed.nominal());
    m_pipeRun->restart();
    connect(
        &feed, &PipeRunFeed::sectionMeasured, m_pipeRun,
        [this](const MeasuredSection& section, qint64 offset) {
            // Units are read for each section, so a units change applies from the next section
            // onward.
            m_pipeRun->setUnits(m_doc.settings().units);
            m_pipeRun->addSection(section, offset);
        },
        Qt::QueuedConnection);
    connect(
        &feed, &PipeRunFeed::runRestarted, m_pipeRun,
        [this, &feed] {
            m_pipeRun->setNominal(feed.nominal());
            m_pipeRun->restart();
        },
        Qt::QueuedConnection);
    // Unlike the two connections above, the played offset uses the default connection type.
    connect(&feed, &PipeRunFeed::playedOffset, m_pipeRun, &PipeRunPanel::setPlayedOffset);
    // After a seek requested from the panel, the main window and the view get the focus back, so
    // hot keys act on the view again.
    connect(m_pipeRun, &PipeRunPanel::seekRequested, this, [this](qint64 offset) {
        m_doc.seekToOffset(offset);
        activateWindow();
        m_view->setFocus();
    });
    // The document decides the dock's visibility. Its settingsWindowPlaced signal makes the frame
    // check the settings panel against the dock again.
    connect(&m_doc, &CPelorinDoc::pipeRunShown, m_pipeRunDock, &QDockWidget::setVisible);
    connect(&m_doc, &CPelorinDoc::settingsWindowPlaced, this, &CMainFrame::keepSettingsWindowClear);
    // The starting visibility comes from the document's stored choice.
    m_pipeRunDock->setVisible(m_doc.showPipeRun());
}

// Runs after every command and before each repaint the document asks for, so the view paints with
// the document's current status.
void CMainFrame::pushViewStatus()
{
    m_view->setStatus(m_doc.viewStatus());
}

// Used by the frame's key handler and by the filter on the view, so Esc is seen whichever of the
// two has the focus. Returns true only when it used the key.
bool CMainFrame::leaveFullScreenOnEscape(QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return false;
    // Esc first ends what the view is doing; only then does it leave full screen.
    if (!m_doc.fullScreen() || m_view->textMode() || m_view->measureMode() || m_view->moveShapeMode())
        return false;
    toggleFullScreen();
    // Refreshing here lets the Full Screen check mark follow the new state.
    refreshActions();
    return true;
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    if (!leaveFullScreenOnEscape(event))
        QMainWindow::keyPressEvent(event);
}

// Only the view is installed with this filter here. The key-in check below runs for any object
// this window filters.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && leaveFullScreenOnEscape(event))
        return true;
    // A click anywhere in the main window puts the keyboard-entry dialog away.
    if (event->type() == QEvent::MouseButtonPress && m_doc.keyInDialog() && m_doc.keyInDialog()->isVisible())
        m_doc.keyInDialog()->hide();
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::connectView()
{
    m_view->setSonarImage(&m_doc.image());
    // The filter lets Esc pressed in the view reach leaveFullScreenOnEscape() before the view
    // handles it.
    m_view->installEventFilter(this);
    connect(m_view, &CPelorinView::clearImageRequested, this, [this] { m_doc.clearImage(); });
    connect(m_view, &CPelorinView::holdToggleRequested, this, [this] {
        m_doc.toggleHold();
        refreshActions();
    });
    connect(m_view, &CPelorinView::reverseRequested, this, [this] { m_doc.reverse(m_view->textMode()); });
    connect(m_view, &CPelorinView::keyInRequested, this, &CMainFrame::startKeyIn);
    // The release only toggles when hold is on; otherwise toggling would turn hold on.
    connect(m_view, &CPelorinView::releaseHoldRequested, this, [this] {
        if (m_doc.held())
            m_doc.toggleHold();
    });
    connect(m_view, &CPelorinView::cursorReadoutChanged, this, &CMainFrame::statusUpdate);
    connect(m_view, &CPelorinView::modesChanged, this, &CMainFrame::refreshActions);
    // States are refreshed before the popup, so the context menu opens with current enabled states
    // and check marks.
    connect(m_view, &CPelorinView::contextMenuRequested, this, [this](const QPoint& at) {
        refreshActions();
        m_contextMenu->popup(at);
    });
}

void CMainFrame::connectDocument()
{
    connect(&m_doc, &CPelorinDoc::titleChanged, this, &QWidget::setWindowTitle);
    connect(&m_doc, &CPelorinDoc::repaintRequested, this, [this] {
        pushViewStatus();
        m_view->requestRepaint();
    });
    // A full redraw uses viewUpdate(0), while the plain repaint above only asks the view to
    // repaint.
    connect(&m_doc, &CPelorinDoc::fullRedrawRequested, this, [this] {
        pushViewStatus();
        m_view->viewUpdate(0);
    });
    connect(&m_doc, &CPelorinDoc::statusResetMark, m_view, &CPelorinView::resetStatusBlink);
    connect(&m_doc, &CPelorinDoc::statusChanged, this, &CMainFrame::statusUpdate);
    // When a playback file opens, the mini settings bar gives way to the playback bar, and the
    // file's path goes to the recent-files list.
    connect(&m_doc, &CPelorinDoc::playbackOpened, this, [this] {
        m_miniBarHost->hide();
        m_playbackBar->showOpened();
        m_recentFiles->add(m_doc.playbackPath());
    });
    connect(&m_doc, &CPelorinDoc::playbackPacingChanged, m_playbackBar, &PlaybackBar::updatePacing);
    connect(&m_doc, &CPelorinDoc::panelVisibilityChanged, this, &CMainFrame::refreshActions);
    // When the key-in dialog closes, the main window and view take the focus back, so hot keys
    // reach the view.
    connect(&m_doc, &CPelorinDoc::keyInClosed, this, [this] {
        activateWindow();
        m_view->setFocus();
    });
}

// --- actions, menus, toolbar

void CMainFrame::createActions()
{
    // Each table entry becomes one action. Its id is kept in the action's data and used as the key
    // in m_actions.
    for (const CommandInfo& info : commandTable()) {
        auto* action = new QAction(QString::fromLatin1(info.text), this);
        action->setData(info.id);
        action->setCheckable(info.checkable);
        if (info.prompt)
            action->setStatusTip(QString::fromLatin1(info.prompt));
        // The frame refreshes check marks itself; Qt must not flip them on a click.
        if (info.checkable)
            connect(action, &QAction::triggered, action,
                    [action](bool) { action->setChecked(!action->isChecked()); });
        // Connected after the check-mark undo, so the mark is first put back. runCommand() then
        // sets it from the command context through refreshActions().
        connect(action, &QAction::triggered, this, [this, id = info.id] { runCommand(id); });
        m_actions.insert(info.id, action);
        // Adding the actions to the window itself keeps their shortcuts working while the menu bar
        // and toolbar are hidden in full screen.
        addAction(action);
    }
    const std::pair<int, QKeySequence> accelerators[] = {{cmd::RangeDown, Qt::Key_F1},
                                                         {cmd::RangeUp, Qt::Key_F2},
                                                         {cmd::GainDown, Qt::Key_F3},
                                                         {cmd::GainUp, Qt::Key_F4},
                                                         {cmd::CircleDiameterDown, Qt::Key_F5},
                                                         {cmd::CircleDiameterUp, Qt::Key_F6},
                                                         {cmd::ArrowUp, Qt::Key_Up},
                                                         {cmd::ArrowDown, Qt::Key_Down},
                                                         {cmd::ArrowLeft, Qt::Key_Left},
                                                         {cmd::ArrowRight, Qt::Key_Right},
                                                         {cmd::FullScreen, Qt::Key_F11}};
    for (const auto& [id, key] : accelerators) {
        // Every id in the table above must exist in the command table, because value() yields a
        // null pointer for a missing id.
        m_actions.value(id)->setShortcut(key);
        // With window context, a shortcut fires while any widget of this window has the focus, not
        // only the one holding the action.
        m_actions.value(id)->setShortcutContext(Qt::WindowShortcut);
    }
    m_actions.value(cmd::ShowPipeRun)->setShortcut(Qt::Key_F7);
    m_actions.value(cmd::ShowPipeRun)->setShortcutContext(Qt::WindowShortcut);
}

// Every menu and the context menu refresh the action states as they open, so disabled items show
// as disabled.
void CMainFrame::createMenus()
{
    // In the id lists, 0 stands for a separator. Each menu made here is also kept in m_menus.
    auto menu = [this](const QString& title, const QVector<int>& ids, QMenu* parent = nullptr) {
        QMenu* m = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
        for (int id : ids) {
            if (id == 0)
                m->addSeparator();
            else
                m->addAction(m_actions.value(id));
        }
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::refreshActions);
        m_menus << m;
        return m;
    };
    using namespace cmd;
    m_fileMenu =
        menu(QStringLiteral("&File"),
             {ConnectSonarHead, OpenPlayback, RecordStartStop, 0, SetRecordDirectory, ConvertToXyz,
              MakePipeReport, AutoSaveFileNames, 0, UdpXyzOutput, UdpRangeBearingOutput, 0, SaveScreen});
    // This separator is handed to RecentFiles as its place in the File menu, ahead of the Exit
    // group.
    QAction* recentSeparator = m_fileMenu->addSeparator();
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actions.value(Exit));
    m_recentFiles = new RecentFiles(m_fileMenu, recentSeparator, this);
    connect(m_recentFiles, &RecentFiles::openRequested, this, &CMainFrame::openRecent);

    QMenu* view = menu(QStringLiteral("&View"), {ClearImage, Hold, Reverse, RestoreImage, 0});
    // The zoom ids are used as a run counting up from Zoom50.
    QMenu* zoom =
        menu(QStringLiteral("&Zoom Factor"),
             {Zoom50, Zoom50 + 1, Zoom50 + 2, Zoom50 + 3, Zoom50 + 4, Zoom50 + 5, Zoom50 + 6, Zoom300}, view);
    view->addAction(m_actions.value(ZoomIn));
    view->addAction(m_actions.value(ZoomOut));
    // These items are added by hand rather than through menu(), so they come after the Zoom Factor
    // submenu instead of before it.
    for (int id : {0, int(RangeMarker), int(Diagnostics), int(ShowSonarSettings), int(ShowPipeRun), 0,
                   int(BackgroundColor), int(DisplayPitchRoll), int(UseExtPitchRoll), 0, int(FullScreen)}) {
        if (id == 0)
            view->addSeparator();
        else
            view->addAction(m_actions.value(id));
    }
    // The colour table range is inclusive at both ends.
    QVector<int> tables;
    for (int id = ColorTableFirst; id <= ColorTableLast; ++id)
        tables << id;
    menu(QStringLiteral("&ColorTable"), tables);
    menu(QStringLiteral("&Points"), {PointsColor, 0, PointsSmall, PointsMedium, PointsLarge});
    menu(QStringLiteral("Pipe &Shape"), {ShapeCircle, ShapeHorseShoe, 0, MoveShape, ShapeLineColor,
                                         PipeParameter, 0, DisplayOverlay, ShowPipeFigures});
    menu(QStringLiteral("&Text"), {TextInput, TextDelete, 0, TextColor, 0, TextSmall, TextSmall + 1,
                                   TextSmall + 2, TextSmall + 3, TextLargest});
    menu(QStringLiteral("&Measure"), {MeasureAdd, MeasureDelete, 0, MeasureLineColor});
    menu(QStringLiteral("&Grid"),
         {GridNone, GridRectangle, GridPolar, 0, GridColor, 0, GridSolid, GridDotted, GridDashed});
    QMenu* system =
        menu(QStringLiteral("&System"), {ComPortSetup, IpAddress, MinimumRange, SoundVelocity, 0});
    // Aliases put the same commands in the System menu under their own texts. refreshActions()
    // copies the primary action's state onto them.
    system->addAction(aliasAction(Diagnostics, QStringLiteral("&Diagnostics...")));
    system->addAction(aliasAction(ShowSonarSettings, QStringLiteral("Show S&onar Settings...")));
    system->addSeparator();
    menu(QStringLiteral("Xdcr Fwd / Aft"), {XdcrFwd, XdcrAft}, system);
    menu(QStringLiteral("Zero Up/ Down"), {ZeroUp, ZeroDown}, system);
    // Options starts empty, so the Units submenu comes first and the four actions follow it.
    QMenu* options = menu(QStringLiteral("&Options"), {});
    menu(QStringLiteral("Units"), {UnitsMeters, UnitsFeet, UnitsInches}, options);
    for (int id : {int(SetDefaultColors), int(DeleteAllDrawings), int(RollCorrection), int(Calibrate)})
        options->addAction(m_actions.value(id));
    menu(QStringLiteral("Profile"),
         {ProfileOff, ProfilePointsOnly, ProfileLowMix, ProfileMediumMix, ProfileHighMix});
    menu(QStringLiteral("&Help"), {Help, About});
    Q_UNUSED(zoom)

    m_contextMenu = new QMenu(this);
    // The context menu offers the main commands without the menu bar, which full screen hides.
    for (int id : {int(ConnectSonarHead), int(OpenPlayback), int(RecordStartStop)})
        m_contextMenu->addAction(m_actions.value(id));
    QMenu* contextZoom = m_contextMenu->addMenu(QStringLiteral("&Zoom Factor"));
    for (int id = Zoom50; id <= Zoom300; ++id)
        contextZoom->addAction(m_actions.value(id));
    // Full Screen too: without the menu bar this is the way back a mouse can find.
    for (int id : {int(Diagnostics), int(ShowSonarSettings), int(ClearImage), int(Hold), int(Reverse),
                   int(RestoreImage), int(FullScreen), int(Exit)})
        m_contextMenu->addAction(m_actions.value(id));
    connect(m_contextMenu, &QMenu::aboutToShow, this, &CMainFrame::refreshActions);
}

QAction* CMainFrame::aliasAction(int id, const QString& text)
{
    // Another text for the same command: it runs the command and mirrors its enabled state and
    // check mark, which refreshActions() copies over.
    const QAction* primary = m_actions.value(id);
    auto* alias = new QAction(text, this);
    alias->setData(id);
    alias->setCheckable(primary->isCheckable());
    alias->setStatusTip(primary->statusTip());
    if (alias->isCheckable())
        connect(alias, &QAction::triggered, alias, [alias](bool) { alias->setChecked(!alias->isChecked()); });
    connect(alias, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_aliases << alias;
    return alias;
}

void CMainFrame::createToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    // QMainWindow's state saving identifies toolbars by object name.
    m_toolBar->setObjectName(QStringLiteral("toolbar128"));
    m_toolBar->setMovable(false);
    using namespace cmd;
    for (int id : {ConnectSonarHead, OpenPlayback, RecordStartStop, RangeUp,    RangeDown,
                   GainUp,           GainDown,     SectorUp,        SectorDown, TrainDown,
                   TrainUp,          Hold,         RestoreImage,    ZoomIn,     ZoomOut,
                   DisplayOverlay,   MoveShape,    TextInput,       MeasureAdd, DeleteAllDrawings,
                   Diagnostics,      Help}) {
        QAction* a = m_actions.value(id);
        // The icon is set on the shared action, so menus showing the same action show the icon as
        // well.
        a->setIcon(toolbarIcon(id));
        m_toolBar->addAction(a);
    }
}

void CMainFrame::createMiniBar()
{
    // The bar starts hidden, and opening a playback file hides it again. The document is given the
    // bar itself.
    m_miniBarHost = new QToolBar(QStringLiteral("Mini Settings Bar"), this);
    m_miniBarHost->setObjectName(QStringLiteral("bar139"));
    m_miniBar = new MiniSettingsBar(m_miniBarHost);
    m_miniBarHost->addWidget(m_miniBar);
    addToolBar(Qt::TopToolBarArea, m_miniBarHost);
    m_miniBarHost->hide();
    m_doc.setMiniBar(m_miniBar);
    connect(m_miniBar, &MiniSettingsBar::rangeStep, this,
            [this](int d) { m_doc.rangeStep(d, SonarControls::Source::UpDown); });
    connect(m_miniBar, &MiniSettingsBar::rangeReleased, this, [this] { m_doc.rangeReleased(); });
    connect(m_miniBar, &MiniSettingsBar::gainStep, this,
            [this](int d) { m_doc.gainStep(d, SonarControls::Source::UpDown); });
    connect(m_miniBar, &MiniSettingsBar::sectorStep, this, [this](int d) { m_doc.sectorStep(d); });
    connect(m_miniBar, &MiniSettingsBar::trainStep, this, [this](int d) { m_doc.trainStep(d); });
}

void CMainFrame::createPlaybackBar()
{
    m_playbackBar = new PlaybackBar(m_doc, this);
    // A row of its own, as a docked dialog bar: beside the toolbar the slider would fall into
    // the overflow menu of a narrow window, and the view would not lose the bar's height that
    // the circle overlay allows for.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_playbackBar);
    // Hidden until the document reports an opened playback file.
    m_playbackBar->hide();
    connect(m_playbackBar, &PlaybackBar::viewFocusWanted, this, [this] {
        activateWindow();
        m_view->setFocus();
    });
}

void CMainFrame::createStatusBar()
{
    m_status = std::make_unique<StatusPanes>(statusBar());
}

void CMainFrame::refreshActions()
{
    // The document's context is overlaid with the view's three modes and whether help is open, and
    // that combined context decides each action's state.
    CommandContext context = m_doc.commandContext();
    if (m_view) {
        context.textMode = m_view->textMode();
        context.measureMode = m_view->measureMode();
        context.moveShapeMode = m_view->moveShapeMode();
    }
    context.helpOpen = m_help != nullptr;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QAction* a = it.value();
        a->setEnabled(commandEnabled(it.key(), context));
        if (a->isCheckable())
            a->setChecked(commandChecked(it.key(), context));
    }
    // Aliases are updated after all primary actions, because each alias copies its primary's fresh
    // state.
    for (QAction* alias : std::as_const(m_aliases)) {
        const QAction* primary = m_actions.value(alias->data().toInt());
        alias->setEnabled(primary->isEnabled());
        alias->setChecked(primary->isChecked());
    }
}

// --- command routing

bool CMainFrame::runCommand(int id)
{
    QAction* a = m_actions.value(id);
    // A refresh before the check catches commands reached by a shortcut without any menu opening.
    // An id with no action skips the check and still goes to the registry.
    refreshActions();
    if (a && !a->isEnabled())
        return false;
    const bool handled = m_commands.run(id);
    // Turning the pipe shape overlay off would otherwise leave move-shape mode on for a shape that
    // is not drawn, so the mode is ended here.
    if (id == cmd::DisplayOverlay && !m_doc.settings().displayPipeShape && m_view->moveShapeMode())
        m_view->toggleMoveShape();
    if (m_view)
        pushViewStatus();
    // A second refresh lets enabled states and check marks show what the command changed.
    refreshActions();
    return handled;
}

void CMainFrame::registerCommands()
{
    const auto add = [this](int id, CommandRegistry::Handler handler) {
        m_commands.add(id, std::move(handler));
    };
    // The view's own commands.
    add(cmd::TextInput, [this] { m_view->toggleTextMode(); });
    add(cmd::MeasureAdd, [this] { m_view->toggleMeasureMode(); });
    add(cmd::MoveShape, [this] { m_view->toggleMoveShape(); });
    add(cmd::TextDelete, [this] { m_view->deleteTexts(); });
    add(cmd::MeasureDelete, [this] { m_view->deleteLines(); });
    add(cmd::DeleteAllDrawings, [this] { m_view->deleteAllDrawings(); });
    add(cmd::RestoreImage, [this] { m_view->restoreImage(); });
    add(cmd::Reverse, [this] { m_doc.reverse(m_view->textMode()); });

    // The document's commands are registered between the view's commands and the window's
    // commands.
    m_doc.registerCommands(m_commands);

    // The window's commands and the head's setting steps of the toolbar and the hot keys.
    add(cmd::SaveScreen, [this] { m_capture->start(m_doc.settings().writeFileDirectory); });
    add(cmd::MakePipeReport, [this] { m_pipeReport->start(m_doc.settings()); });
    add(cmd::FullScreen, [this] { toggleFullScreen(); });
    add(cmd::SectorUp, [this] { m_doc.sectorStep(+1); });
    add(cmd::SectorDown, [this] { m_doc.sectorStep(-1); });
    add(cmd::TrainUp, [this] { m_doc.trainStep(+1); });
    add(cmd::TrainDown, [this] { m_doc.trainStep(-1); });
    add(cmd::RangeUp, [this] { m_doc.rangeStep(+1, SonarControls::Source::Command); });
    add(cmd::RangeDown, [this] { m_doc.rangeStep(-1, SonarControls::Source::Command); });
    add(cmd::GainUp, [this] { m_doc.gainStep(+1, SonarControls::Source::Command); });
    add(cmd::GainDown, [this] { m_doc.gainStep(-1, SonarControls::Source::Command); });
    // The numbers 0 to 3 are passed to startKeyIn(), which casts them to SonarControls::KeyInKind.
    add(cmd::KeyInRange, [this] { startKeyIn(0); });
    add(cmd::KeyInGain, [this] { startKeyIn(1); });
    add(cmd::KeyInSector, [this] { startKeyIn(2); });
    add(cmd::KeyInTrain, [this] { startKeyIn(3); });
    // Arrows pass the step as (dx, dy); down is +1 in y, following screen coordinates.
    add(cmd::ArrowDown, [this] { arrowKey(0, +1); });
    add(cmd::ArrowUp, [this] { arrowKey(0, -1); });
    add(cmd::ArrowLeft, [this] { arrowKey(-1, 0); });
    add(cmd::ArrowRight, [this] { arrowKey(+1, 0); });
    add(cmd::HideMiniSettingsBar, [this] { m_miniBarHost->hide(); });
    add(cmd::Help, [this] { showHelp(); });
    add(cmd::About, [this] {
        // The about box lives on the stack for the duration of runModal().
        CAboutDlg about(this);
        m_prompter.runModal(about);
    });
    add(cmd::Exit, [this] { close(); });
}

void CMainFrame::startKeyIn(int kind)
{
    // Keyboard entry is ignored during playback.
    if (m_doc.playback())
        return;
    // Sector entry makes no sense in the third sector mode.
    if (kind == 2 && m_doc.settings().sectorMode == 2)
        return;
    CKeyInDlg* dialog = m_doc.keyInDialog();
    const auto k = static_cast<SonarControls::KeyInKind>(kind);
    dialog->prepare(k, keyInPrompt(k, m_doc.settings().units));
    // The size is fitted to the new prompt before the dialog's width is read for placement.
    dialog->adjustSize();
    const QRect frame = frameGeometry();
    // The dialog's right edge sits kKeyInRightGap inside the frame's right edge. For example, a
    // frame right of 1279 with a 300-wide dialog gives x = 1279 − 15 − 300 + 1 = 965, so the
    // dialog's right edge lands on 1264.
    dialog->move(frame.right() - kKeyInRightGap - dialog->frameGeometry().width() + 1,
                 frame.top() + kKeyInTopGap);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The edit field is focused again after activation so typing goes straight into it.
    dialog->editField()->setFocus();
}

void CMainFrame::arrowKey(int dx, int dy)
{
    // In move-shape mode, each press shifts the circle offset by range divided by zoom. For
    // example, range 5 at zoom 2 moves it 2.5 per press. A zoom of zero or less counts as 1.
    if (m_view->moveShapeMode()) {
        SonarSettings& s = m_doc.settings();
        const double zoom = s.zoom > 0 ? s.zoom : 1.0;
        s.circleOffsetX += dx * s.range / zoom;
        s.circleOffsetY += dy * s.range / zoom;
        m_view->viewUpdate(0);
        return;
    }
    // Outside move-shape mode the key moves the mouse pointer itself by one pixel.
    QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
}

// --- status bar

void CMainFrame::statusUpdate()
{
    // A range or zoom change moves what the still cursor points at.
    m_view->refreshCursorReadout();
    // The status panes are filled from the document together with the freshly computed cursor
    // readout.
    m_status->update(m_doc, m_view->cursorReadout());
}

// --- full screen, help

namespace {
// How long a window manager may take to make the window full screen before it is done by hand.
constexpr int kFullScreenGraceMs = 400;
} // namespace

void CMainFrame::toggleFullScreen()
{
    const bool on = !m_doc.fullScreen();
    m_doc.setFullScreen(on);
    // The menu bar and toolbar are hidden in full screen, so the context menu and the accelerators
    // are the remaining way to reach commands.
    menuBar()->setVisible(!on);
    m_toolBar->setVisible(!on);
    // The window system's own full screen: changing the frame flags instead makes a new native
    // window, which window managers place afresh (a little lower each time) and stack above
    // the tool windows.
    if (on) {
        // The saved state drops the full-screen bit, so leaving full screen returns to maximized,
        // minimized or normal.
        m_windowedState = windowState() & ~Qt::WindowFullScreen;
        m_windowedGeometry = geometry();
        showFullScreen();
        // A window manager without the full-screen state (twm) leaves the window as it was:
        // then the window covers the screen by its own geometry.
        QTimer::singleShot(kFullScreenGraceMs, this, [this] {
            const QScreen* shown = screen();
            if (m_doc.fullScreen() && shown && geometry() != shown->geometry())
                setGeometry(shown->geometry());
        });
    } else {
        setWindowState(m_windowedState);
        // The saved geometry is put back only for a normal window, since the maximized or
        // minimized state sets its own size.
        if (!(m_windowedState & (Qt::WindowMaximized | Qt::WindowMinimized)))
            setGeometry(m_windowedGeometry);
        show();
    }
    // The next resizeEvent() reads this flag and raises the tool windows once more.
    m_restackTools = true;
    m_doc.raiseModelessWindows();
}

void CMainFrame::showHelp()
{
    // While help is open, a second request does nothing.
    if (m_help)
        return;
    CHelpDlg dialog(this);
    // Adding the window's actions lets the hot keys work while the modal help list has the focus.
    dialog.addActions(actions());
    // m_help points at a stack object only while runModal() runs and is cleared right after.
    // refreshActions() reads it as helpOpen.
    m_help = &dialog;
    refreshActions();
    m_prompter.runModal(dialog);
    m_help = nullptr;
}

void CMainFrame::openRecent(const QString& path)
{
    m_doc.openPlaybackFile(path);
    refreshActions();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here. The drop decides whether one of them is usable.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL is used, and only when it is a local file.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    openRecent(urls.first().toLocalFile());
}

// --- window events

void CMainFrame::placeToolWindowsAgainSoon()
{
    // Moves and resizes re-place the tool windows only within 3000 ms of the first placement.
    // Before any placement the timer is invalid, so nothing happens.
    constexpr qint64 kFramingTime = 3000; // ms
    // The zero-delay timer defers placement until the current move or resize has finished.
    if (m_toolWindowsPlaced.isValid() && m_toolWindowsPlaced.elapsed() < kFramingTime)
        QTimer::singleShot(0, this, &CMainFrame::placeToolWindows);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    placeToolWindowsAgainSoon();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeToolWindowsAgainSoon();
    // The window manager has now made the window full screen or put it back, and stacked it
    // anew: the tool windows go on top again.
    if (std::exchange(m_restackTools, false))
        QTimer::singleShot(0, this, [this] { m_doc.raiseModelessWindows(); });
    // An open recording keeps its title for as long as the file is open.
    if (m_doc.recording())
        return;
    // Otherwise the title is rebuilt for playback, with the file path, or set back to the
    // real-time title.
    if (m_doc.playback())
        setWindowTitle(QString::fromLatin1(kTitlePlayback) + m_doc.playbackPath() +
                       QString::fromLatin1(kTitleClose));
    else
        setWindowTitle(QString::fromLatin1(kTitleRealTimeResized));
}

bool CMainFrame::event(QEvent* event)
{
    // A prompt of a menu item or toolbar button would cover the link's warning; the warning wins.
    if (event->type() == QEvent::StatusTip && m_status && m_status->warning())
        return true;
    // Activating the main window or clicking in it, including on its frame, puts the key-in dialog
    // away.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::NonClientAreaMouseButtonPress) {
        if (m_doc.keyInDialog() && m_doc.keyInDialog()->isVisible())
            m_doc.keyInDialog()->hide();
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The capture and the playback timers are stopped before the document is closed, and the close
    // is then accepted.
    m_closing = true;
    m_capture->cancel();
    m_playbackBar->stopTimers();
    m_doc.closeDocument();
    event->accept();
}
