/*
 * Runs the external report program on a survey file chosen by the operator and follows it until it
 * ends. start() asks for the file and the report fields, saves the fields, builds the command line
 * and launches a QProcess beside a non-modal progress dialog. readOutput() turns the program's
 * stdout lines into progress and a summary line, and ended() reports the result through the
 * prompter and emits finished(). m_process is non-null only while a run is under way, so one
 * report runs at a time and a second start() just raises the progress dialog.
 */
#include "shell/pipe_report_runner.h"

#include "document/nominal_shape.h"
#include "document/settings_location.h"
#include "project_version.h"
#include "shell/log_category.h"
#include "shell/pipe_report_dialog.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {
// Range of the progress dialog: the fractions the program reports are scaled to 0..1000.
constexpr int kProgressSteps = 1000;
}

PipeReportRunner::PipeReportRunner(UiPrompter& prompter, QWidget* window)
    : QObject(window), m_prompter(prompter), m_window(window)
{
}

PipeReportRunner::~PipeReportRunner()
{
    if (m_process) {
        // Disconnected first so killing the process does not call ended() on a runner being
        // destroyed; the wait is capped at 3 seconds.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool PipeReportRunner::running() const
{
    return m_process != nullptr;
}

QString PipeReportRunner::outputFolder(const QString& input)
{
    const QFileInfo info(input);
    // A folder beside the input named after its complete base name, e.g. /data/run7.vqk gives
    // /data/run7-report and a.b.vqk gives a.b-report.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-report"));
}

QString PipeReportRunner::reportProgram()
{
    // The report program is looked up beside the application's executable.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/velquin-report");
}

QStringList PipeReportRunner::shapeOptions(const SonarSettings& settings)
{
    const NominalShape shape = NominalShape::fromSettings(settings);
    // Up to 10 significant digits, e.g. 0.3 gives "0.3".
    const auto metres = [](double m) { return QString::number(m, 'g', 10); };
    switch (shape.kind) {
    case NominalShape::Kind::Circle:
        return {QStringLiteral("--shape"), QStringLiteral("circle"), QStringLiteral("--nominal-diameter"),
                metres(shape.diameter)};
    case NominalShape::Kind::HorseShoe:
    case NominalShape::Kind::Oval:
        return {QStringLiteral("--shape"),
                shape.kind == NominalShape::Kind::Oval ? QStringLiteral("oval") : QStringLiteral("horseshoe"),
                QStringLiteral("--width"),
                metres(shape.width),
                QStringLiteral("--height"),
                metres(shape.height)};
    // An irregular shape passes no shape options.
    case NominalShape::Kind::Irregular: break;
    }
    return {};
}

void PipeReportRunner::start(const SonarSettings& settings)
{
    // A second request while a run is going only brings its progress dialog to the front.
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
    // Cancelling the file choice, or the dialog below, ends the request without starting anything.
    if (input.isEmpty())
        return;
    PipeReportDialog dialog(loadPipeReportFields(settingsIniPath()), input, m_window);
    if (!m_prompter.runModal(dialog))
        return;
    const PipeReportFields fields = dialog.fields();
    // A failed save is only logged; the report still runs with the fields given.
    if (!savePipeReportFields(settingsIniPath(), fields))
        qCWarning(lcShell) << "cannot write the settings file" << settingsIniPath();
    // The input file and the output folder come first as plain arguments, before the options.
    QStringList arguments{input, outputFolder(input), QStringLiteral("--progress"),
                          QStringLiteral("--program"),
                          QStringLiteral("Velquin %1").arg(QStringLiteral(PROJECT_VERSION_TEXT))};
    arguments << shapeOptions(settings);
    // Typed texts go as --name=TEXT, so a text that starts with "-" is never read as an option.
    const std::pair<const char*, const QString*> header[] = {
        {"--asset", &fields.asset},
        {"--run", &fields.run},
        {"--direction", &fields.direction},
        {"--client", &fields.client},
        {"--contractor", &fields.contractor},
        {"--operator", &fields.operatorName},
        {"--start-node", &fields.startNode},
        {"--finish-node", &fields.finishNode},
        {"--location", &fields.location},
        {"--material", &fields.material},
        {"--year-built", &fields.yearBuilt},
        {"--chainage-reference", &fields.chainageReference},
        {"--note", &fields.note},
    };
    for (const auto& [option, value] : header) {
        // Empty texts are left out rather than passed as empty values.
        if (!value->isEmpty())
            arguments << QString::fromLatin1(option) + QLatin1Char('=') + *value;
    }

    // State from the last run is reset before the new process exists, so its output starts from an
    // empty buffer and summary.
    m_outDir = outputFolder(input);
    m_output.clear();
    m_summary.clear();
    m_cancelled = false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PipeReportRunner::readOutput);
    connect(m_process, &QProcess::finished, this, &PipeReportRunner::ended);
    // A process that fails to start sends no finished signal, so ended() is called from here for
    // that case; other errors reach ended() through finished.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });

    m_progress = new QProgressDialog(QStringLiteral("Pipe report of %1 ...").arg(QFileInfo(input).fileName()),
                                     QStringLiteral("Cancel"), 0, kProgressSteps, m_window);
    m_progress->setWindowTitle(QStringLiteral("Pipe Report"));
    // The dialog deletes itself when ended() closes it.
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress->setWindowModality(Qt::NonModal);
    // Shown at once instead of after Qt's default delay.
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &PipeReportRunner::cancel);
    m_process->start(reportProgram(), arguments);
}

void PipeReportRunner::cancel()
{
    if (!m_process)
        return;
    // Marks the run as cancelled so ended(), reached through the kill, shows no error message.
    m_cancelled = true;
    m_process->kill();
}

void PipeReportRunner::readOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    // Stdout is buffered and only whole lines are handled; a partial line stays in m_output for
    // the next read.
    int end = 0;
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_output.left(end)).trimmed();
        m_output.remove(0, end + 1);
        if (line.startsWith(QLatin1String("progress "))) {
            bool good = false;
            // The text after "progress " is a fraction, e.g. "progress 0.25" sets 250 of 1000;
            // values outside 0..1 are clamped and unreadable ones ignored.
            const double fraction = line.mid(9).toDouble(&good);
            if (good && m_progress)
                m_progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
        } else if (!line.isEmpty() && !line.startsWith(QLatin1String("written to "))) {
            // Any other non-empty line except "written to ..." becomes the summary; the last such
            // line wins.
            m_summary = line;
        }
    }
}

void PipeReportRunner::ended()
{
    if (!m_process)
        return;
    // Drains stdout left unread, so a final progress or summary line is not lost.
    readOutput();
    // Clearing m_process first makes running() false and turns later calls of ended() or
    // readOutput() into no-ops.
    QProcess* process = std::exchange(m_process, nullptr);
    // Success needs a started process, a normal exit and exit code 0; a kill or a nonzero code
    // fails.
    const bool ok = process->error() != QProcess::FailedToStart &&
                    process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    QString error;
    if (process->error() == QProcess::FailedToStart)
        error = QStringLiteral("Cannot start %1: %2")
                    .arg(QDir::toNativeSeparators(reportProgram()), process->errorString());
    else // the reason is its last line; notes on the survey come before it
        error = QString::fromUtf8(process->readAllStandardError()).trimmed().split(QLatin1Char('\n')).last();
    // Deleted later rather than now, because ended() may be running inside one of the process's
    // signals.
    process->deleteLater();
    if (m_progress) {
        m_progress->setValue(kProgressSteps);
        m_progress->close();
    }
    const QString pdf = m_outDir + QStringLiteral("/report.pdf");
    if (ok) {
        const QString question =
            QString::fromLatin1(shell_texts::kPipeReportWritten)
                .arg(QDir::toNativeSeparators(m_outDir), m_summary, QDir::toNativeSeparators(pdf));
        if (m_prompter.askYesNo(question) && !QDesktopServices::openUrl(QUrl::fromLocalFile(pdf)))
            m_prompter.message(
                QString::fromLatin1(shell_texts::kNoPdfViewer).arg(QDir::toNativeSeparators(pdf)));
    } else if (!m_cancelled) {
        // A cancelled run ends silently; a failure with empty stderr gets the generic message.
        m_prompter.message(error.isEmpty() ? QStringLiteral("The pipe report stopped.") : error);
    }
    emit finished();
}
