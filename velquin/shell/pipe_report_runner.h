#pragma once

#include "document/sonar_settings.h"
#include "report/report_pdf.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>

class QProgressDialog;
class QWidget;
class UiPrompter;
struct PipeReport;

// The "Pipe Report..." command: the operator picks a sonar data file and gives the
// asset, run and direction for report.pdf (kept in [Pipe Report]); the report runs on a
// worker thread behind a progress dialog that does not block the window, and when it is
// back on this thread the pictures and report.pdf are drawn and the prompter says where
// the outputs went (a folder beside the file, named after it) and offers to open the PDF
// with the desktop's viewer.
// One report at a time; closing the program cancels a running one and waits for it.
class PipeReportRunner : public QObject {
    Q_OBJECT
public:
    PipeReportRunner(UiPrompter& prompter, QWidget* window);
    ~PipeReportRunner() override;

    // Asks for the file and starts; settings are the program's current ones.
    void start(const SonarSettings& settings);
    bool running() const { return m_worker.joinable(); }

    // Output folder of a sonar data file: beside it, its name without the extension
    // plus "-report".
    static QString outputFolder(const QString& input);

signals:
    // After the operator has been told (tests wait for it).
    void finished();

private:
    void done(const std::shared_ptr<PipeReport>& report);

    UiPrompter& m_prompter;
    QWidget* m_window;
    QPointer<QProgressDialog> m_progress;
    std::atomic<bool> m_cancel{false};
    ReportPdfInfo m_info;
    std::shared_ptr<DrawnSections> m_drawn; // filled by the worker, read after it is joined
    std::thread m_worker;
};
