#include "shell/pipe_report_runner.h"

#include "display/measured_sections.h"
#include "pipe_report.h"
#include "report_pictures.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace {
constexpr int kProgressSteps = 1000;
}

PipeReportRunner::PipeReportRunner(UiPrompter& prompter, QWidget* window)
    : QObject(window), m_prompter(prompter), m_window(window)
{
}

PipeReportRunner::~PipeReportRunner()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

QString PipeReportRunner::outputFolder(const QString& input)
{
    const QFileInfo info(input);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-report"));
}

void PipeReportRunner::start(const SonarSettings& settings)
{
    if (running()) {
        if (m_progress)
            m_progress->raise();
        return;
    }
    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(shell_texts::kOpenDialogTitle);
    request.directory = settings.readFileDirectory;
    request.filters = QString::fromLatin1(shell_texts::kOpenFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString input = m_prompter.openFile(request);
    if (input.isEmpty())
        return;

    PipeReportRequest job;
    job.input = input;
    job.outDir = outputFolder(input);
    job.settings = settings;

    m_progress = new QProgressDialog(QStringLiteral("Pipe report of %1 ...").arg(QFileInfo(input).fileName()),
                                     QStringLiteral("Cancel"), 0, kProgressSteps, m_window);
    m_progress->setWindowTitle(QStringLiteral("Pipe Report"));
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });

    m_cancel = false;
    m_worker = std::thread([this, job] {
        const auto progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                this,
                [this, fraction] {
                    if (m_progress)
                        m_progress->setValue(int(fraction * kProgressSteps * 0.9));
                },
                Qt::QueuedConnection);
        };
        auto report = std::make_shared<PipeReport>(runPipeReport(job, progress, &m_cancel));
        QMetaObject::invokeMethod(
            this, [this, report] { done(report); }, Qt::QueuedConnection);
    });
}

void PipeReportRunner::done(const std::shared_ptr<PipeReport>& report)
{
    if (m_worker.joinable())
        m_worker.join();
    const bool cancelled = m_cancel.load();
    QString error = report->error;
    // Qt Charts draws on this thread only.
    bool ok = report->ok && writeReportPictures(*report, &error);
    if (m_progress) {
        m_progress->setValue(kProgressSteps);
        m_progress->close();
    }
    if (ok)
        m_prompter.message(
            QStringLiteral("Pipe report written to %1\n%2")
                .arg(QDir::toNativeSeparators(QFileInfo(report->csvPath).path()), report->summary()),
            UiPrompter::Icon::Information);
    else if (!cancelled)
        m_prompter.message(error);
    emit finished();
}
