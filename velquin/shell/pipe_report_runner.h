#pragma once

#include "document/sonar_settings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QProcess;
class QProgressDialog;
class QWidget;
class UiPrompter;

// The "Pipe Report..." command: the operator picks a sonar data file and gives the
// asset, run and direction for report.pdf (kept in [Pipe Report]); velquin-report (beside this
// program) then makes the figures, pictures and report.pdf in a process of its own, so neither
// the window nor the head link and recording on this thread ever wait for it, behind a progress
// dialog with Cancel that does not block the window. When it ends the prompter says where the
// outputs went (a folder beside the file, named after it) and offers to open the PDF with the
// desktop's viewer. One report at a time; closing the program ends a running one.
class PipeReportRunner : public QObject {
    Q_OBJECT
public:
    PipeReportRunner(UiPrompter& prompter, QWidget* window);
    ~PipeReportRunner() override;

    // Asks for the file and starts; the nominal shape is the program's current one.
    void start(const SonarSettings& settings);
    bool running() const;
    // Ends a running report as Cancel does (its outputs are those velquin-report leaves).
    void cancel();

    // Output folder of a sonar data file: beside it, its name without the extension
    // plus "-report".
    static QString outputFolder(const QString& input);
    // The report program: velquin-report in this program's folder.
    static QString reportProgram();
    // Its options for the nominal shape of the settings; none for the irregular circle, which
    // it then reads from the settings file.
    static QStringList shapeOptions(const SonarSettings& settings);

signals:
    // After the operator has been told (tests wait for it).
    void finished();

private:
    void readOutput();
    void ended();

    UiPrompter& m_prompter;
    QWidget* m_window;
    QPointer<QProgressDialog> m_progress;
    QProcess* m_process = nullptr; // a child of this object while a report runs
    QByteArray m_output;           // standard output not yet read as lines
    QString m_summary;             // the last line that was not progress
    QString m_outDir;
    bool m_cancelled = false;
};
