#include "shell/pelorin_app.h"

#include "shell/command_line.h"
#include "shell/diag_dlg.h"
#include "shell/log_category.h"
#include "shell/main_frame.h"
#include "shell/pelorin_doc.h"
#include "shell/screen_capture.h"
#include "shell/signal_bridge.h"
#include "shell/ui_prompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <csignal>

CPelorinApp::CPelorinApp(UiPrompter* prompter, QObject* parent)
    : QObject(parent), m_ownPrompter(prompter ? nullptr : std::make_unique<QtUiPrompter>(nullptr)),
      m_prompter(prompter ? prompter : m_ownPrompter.get())
{
}

CPelorinApp::~CPelorinApp()
{
    // The window goes first: it closes the document, which still has to exist then.
    if (m_frame && m_doc)
        m_doc->closeDocument();
    m_frame.reset();
    m_doc.reset();
}

int CPelorinApp::exec()
{
    // Qt quits on the last window only from a running loop; a close during start-up would
    // otherwise leave the process waiting without a window.
    if (m_doc && m_doc->closed())
        return 0;
    return QApplication::exec();
}

void CPelorinApp::terminate()
{
    m_doc->prompts().close();
    m_prompter->closeAll();
    closeOnceDialogsReturned();
}

void CPelorinApp::closeOnceDialogsReturned()
{
    // A cancelled dialog's loop ends only after this event; the code that opened it must see
    // the cancel and finish before the document closes under it.
    if (m_prompter->busy()) {
        QTimer::singleShot(10, this, &CPelorinApp::closeOnceDialogsReturned);
        return;
    }
    m_frame->close();
}

bool CPelorinApp::initInstance(const QStringList& arguments, bool show)
{
    const VelquinCommandLine line = parseCommandLine(arguments);
    if (line.action != VelquinCommandLine::Action::Run)
        return false;
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Velquin"));

    const QStringList missing = screen_capture::missingWriters();
    if (!missing.isEmpty())
        qCWarning(lcShell) << "no image writer for" << missing.join(QStringLiteral(", "))
                           << "- saving the screen in these formats will fail";

    m_doc = std::make_unique<CPelorinDoc>(*m_prompter);
    m_frame = std::make_unique<CMainFrame>(*m_doc, *m_prompter);
    if (m_ownPrompter)
        m_ownPrompter->setParent(m_frame.get());
    m_doc->initialise(m_frame->documentDialogs());
    m_frame->attachDocument();
    if (show) {
        // Without a window manager "maximised" means nothing; start at the full screen size.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            m_frame->setGeometry(screen->availableGeometry());
        m_frame->showMaximized();
        m_frame->placeToolWindows();
        // The modeless windows were shown with the settings, before the main window: mapped
        // again now, the window manager keeps them above it; without one, raising does.
        m_doc->remapModelessWindows();
        m_doc->raiseModelessWindows();
    }

    // SIGTERM, SIGINT and SIGHUP close the window like "Exit": settings saved, files closed.
    m_signals = std::make_unique<SignalBridge>();
    connect(m_signals.get(), &SignalBridge::terminationRequested, this, &CPelorinApp::terminate);
    // A file size limit makes a write fail with a reason the operator is shown, instead of a kill.
    std::signal(SIGXFSZ, SIG_IGN);

    m_doc->diagnostics()->resetValues();
    m_doc->settingsRefresh();
    m_doc->refreshDiagnostics();
    m_doc->tellSettingsProblems();
    m_doc->fullConnect();
    m_frame->refreshActions();
    if (!line.recordName.isEmpty())
        m_doc->startRecordingFromCommandLine(line.recordName);
    if (!line.playFile.isEmpty())
        m_doc->openPlaybackFile(line.playFile);
    if (!missing.isEmpty())
        m_prompter->message(
            QStringLiteral("No image writer for %1: the screen cannot be saved in these formats.")
                .arg(missing.join(QStringLiteral(", "))));
    return true;
}
