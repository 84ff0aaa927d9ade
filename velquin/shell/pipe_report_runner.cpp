#include "shell/pipe_report_runner.h"

#include "display/measured_sections.h"
#include "document/settings_location.h"
#include "project_version.h"
#include "report/pipe_report.h"
#include "shell/log_category.h"
#include "shell/pipe_report_dialog.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QUrl>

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
    request.title = QString::fromLatin1(shell_texts::kPipeReportOpenTitle);
    request.directory = settings.readFileDirectory;
    request.filters = QString::fromLatin1(shell_texts::kOpenFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString input = m_prompter.openFile(request);
    if (input.isEmpty())
        return;
    PipeReportDialog dialog(loadPipeReportFields(settingsIniPath()), input, m_window);
    if (!m_prompter.runModal(dialog))
        return;
    const PipeReportFields fields = dialog.fields();
    if (!savePipeReportFields(settingsIniPath(), fields))
        qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
    m_info = ReportPdfInfo();
    m_info.asset = fields.asset;
    m_info.run = fields.run;
    m_info.direction = fields.direction;
    m_info.client = fields.client;
    m_info.contractor = fields.contractor;
    m_info.operatorName = fields.operatorName;
    m_info.startNode = fields.startNode;
    m_info.finishNode = fields.finishNode;
    m_info.location = fields.location;
    m_info.material = fields.material;
    m_info.yearBuilt = fields.yearBuilt;
    m_info.note = fields.note;
    if (!fields.chainageReference.isEmpty())
        m_info.chainageReference = fields.chainageReference;
    m_info.program = QStringLiteral("Velquin %1").arg(QStringLiteral(PROJECT_VERSION_TEXT));
    m_info.surveyPath = input;

    PipeReportRequest job;
    job.input = input;
    job.outDir = outputFolder(input);
    job.settings = settings;
    m_drawn = std::make_shared<DrawnSections>(job.limits, m_info.sectionEvery);
    job.sectionTap = [drawn = m_drawn](const MeasuredSection& section) { drawn->add(section); };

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
        m_drawn->finish();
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
    QString pdf;
    const bool ok = report->ok && writeReportPdf(*report, *m_drawn, m_info, &pdf, &error);
    m_drawn.reset();
    if (m_progress) {
        m_progress->setValue(kProgressSteps);
        m_progress->close();
    }
    if (ok) {
        const QString question = QString::fromLatin1(shell_texts::kPipeReportWritten)
                                     .arg(QDir::toNativeSeparators(QFileInfo(report->csvPath).path()),
                                          report->summary(), QDir::toNativeSeparators(pdf));
        if (m_prompter.askYesNo(question) && !QDesktopServices::openUrl(QUrl::fromLocalFile(pdf)))
            m_prompter.message(
                QString::fromLatin1(shell_texts::kNoPdfViewer).arg(QDir::toNativeSeparators(pdf)));
    } else if (!cancelled)
        m_prompter.message(error);
    emit finished();
}
