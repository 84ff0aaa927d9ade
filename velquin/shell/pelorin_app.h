#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class CMainFrame;
class CPelorinDoc;
class QtUiPrompter;
class SignalBridge;
class UiPrompter;

// Start-up and shutdown of the program: the document, the main window, the first connect
// and a recording named on the command line.
class CPelorinApp : public QObject {
    Q_OBJECT
public:
    // prompter: null for the real dialogs.
    explicit CPelorinApp(UiPrompter* prompter = nullptr, QObject* parent = nullptr);
    ~CPelorinApp() override;

    // Runs the start-up steps; false ends the program (also for a command line that is not a
    // plain run: main answers help, version and refusals first). arguments: the command line
    // without the program name and Qt's own options.
    bool initInstance(const QStringList& arguments, bool show = true);
    // Runs the event loop; returns at once when the program already ended during start-up
    // (a termination signal while a start-up message box was open).
    int exec();

    CMainFrame* mainFrame() const { return m_frame.get(); }
    CPelorinDoc* document() const { return m_doc.get(); }

private:
    // SIGTERM, SIGINT, SIGHUP: every open dialog is cancelled, then the window closes as "Exit" does.
    void terminate();
    void closeOnceDialogsReturned();

    std::unique_ptr<QtUiPrompter> m_ownPrompter;
    UiPrompter* m_prompter;
    std::unique_ptr<CPelorinDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<SignalBridge> m_signals;
};
