/*
 * Drives the survey through the link and the survey controller: connecting, holding, recording,
 * opening playback and XYZ conversion. It reports each outcome through the title, signals and the
 * prompter. Opening playback, whether from a dialog or a given path, first releases a hold, pauses
 * the playback timer and saves the settings; openChosen then resumes the timer whenever an earlier
 * playback should go on. Record paths pass mayReplace before openRecordFile, so refusals and the
 * replace question come first. Code that may run inside a playback step or the receive path posts
 * its messages through m_prompts rather than prompting.
 */
#include "shell/pelorin_doc.h"

#include "document/output_files.h"
#include "document/settings_location.h"
#include "document/time_stamp.h"
#include "runtime/live/sonar_link.h"
#include "shell/log_category.h"
#include "shell/port_texts.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using namespace shell_texts;

// The survey: connecting to the head, holding, recording, playing back and converting, and the
// title and messages each of them ends with.

void CPelorinDoc::setTitle(const QString& title)
{
    emit titleChanged(title);
}

bool CPelorinDoc::held() const
{
    // Without a link, the document counts as not held.
    return m_link && m_link->held();
}

bool CPelorinDoc::connected() const
{
    return m_link && m_link->linkState() == LinkState::Connected;
}

void CPelorinDoc::fullConnect()
{
    // Playback is left before the link connects. The callback loads the settings and shows the
    // panel again if they say it was visible.
    m_survey->leavePlayback();
    const bool orientationOpen = m_link->fullConnect([this] {
        loadSettings();
        if (m_settings.settingsDlgVisible)
            showPanel(true);
    });
    // A failed orientation port is reported but does not undo the connection.
    if (!orientationOpen) {
        for (const QString& text :
             orientationPortTexts(m_link->orientation().failure(), m_settings.prdComPort))
            m_prompter.message(text);
    }
    settingsRefresh();
    refreshDiagnostics();
}

void CPelorinDoc::toggleHold()
{
    m_link->toggleHold();
    emit repaintRequested();
}

void CPelorinDoc::reverse(bool textMode)
{
    // Reverse is refused during playback and in text mode.
    if (playback() || textMode)
        return;
    m_link->requestReverse();
}

void CPelorinDoc::startRecordingFromCommandLine(const QString& argument)
{
    const QString path = recordPathFromCommandLine(argument);
    if (path.isEmpty())
        return;
    // The path is made absolute first, so the refusal, the question and the open all name the same
    // file.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (mayReplace(absolute))
        openRecordFile(absolute);
}

// A name already in use: a device, FIFO or folder is refused as a file that cannot be created
// (before anyone is asked to replace it); anything else is replaced only on Yes.
bool CPelorinDoc::mayReplace(const QString& absolutePath)
{
    const QString refusal = outputRefusal(absolutePath);
    if (!refusal.isEmpty()) {
        recordFileFailed(absolutePath, refusal);
        return false;
    }
    const QFileInfo info(absolutePath);
    // A path that does not exist and is not a symlink needs no question. A symlink always asks,
    // even one whose target is missing.
    return (!info.exists() && !info.isSymLink()) ||
           m_prompter.askYesNo(absolutePath + QString::fromLatin1(kReplaceQuestion));
}

void CPelorinDoc::recordFileFailed(const QString& path, const QString& reason)
{
    m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
    m_prompter.message(QString::fromLatin1(kRecordOpenError) +
                       QString::fromLatin1(kFileAndReason).arg(QDir::toNativeSeparators(path), reason));
}

bool CPelorinDoc::openRecordFile(const QString& path)
{
    // On failure, the survey's recordError becomes the reason shown.
    if (!m_survey->startRecording(path)) {
        recordFileFailed(path, m_survey->recordError());
        return false;
    }
    emit statusChanged();
    return true;
}

void CPelorinDoc::recordingTitle()
{
    const bool playing = playback();
    // During playback a recording is a copy of the played file, so the title differs.
    if (recording())
        setTitle(QString::fromLatin1(playing ? kTitleCopy : kTitleRecord) + recordPath() +
                 QString::fromLatin1(kTitleClose));
    else if (playing)
        setTitle(QString::fromLatin1(kTitlePlayback) + playbackPath() + QString::fromLatin1(kTitleClose));
    else
        setTitle(QString::fromLatin1(kTitleRealTimeStopped));
}

void CPelorinDoc::toggleRecord()
{
    if (recording()) {
        m_survey->stopRecording();
        recordingTitle();
        return;
    }
    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kSaveDialogTitle);
    request.directory = m_settings.writeFileDirectory;
    // The proposed name is the record folder, a time-stamp file name and the .vqk suffix.
    request.proposed = folderWithSlash(m_settings.writeFileDirectory) +
                       makeTimeStamp(QDateTime::currentDateTime()).fileName + QStringLiteral(".vqk");
    request.filters = QString::fromLatin1(kSaveFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    // The played file is refused before anyone is asked whether to replace it.
    request.confirmOverwrite = false;
    const QString chosen = m_prompter.saveFile(request);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The played file is compared in absolute form, so a relative answer still matches it.
    if (m_survey->playsFile(info.absoluteFilePath())) {
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
        return;
    }
    if (!mayReplace(info.absoluteFilePath()))
        return;
    // The folder is remembered once both checks pass, even if opening then fails.
    m_settings.writeFileDirectory = folderWithSlash(info.absolutePath());
    openRecordFile(info.absoluteFilePath());
}

// --- playback

void CPelorinDoc::openPlayback()
{
    // Any hold is released first, so the picture is not left frozen.
    if (m_link->held())
        m_link->toggleHold();
    // Timer 1010 waits for the dialog. The live link stays up: a cancelled dialog must not
    // leave the operator without a picture.
    m_survey->pauseTimer();
    saveSettings();

    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(kOpenDialogTitle);
    request.directory = m_settings.readFileDirectory;
    request.filters = QString::fromLatin1(kOpenFilter);
    request.defaultSuffix = QStringLiteral("vqk");
    const QString chosen = m_prompter.openFile(request);
    if (chosen.isEmpty()) {
        // On cancel, the paused timer resumes only if a playback is running.
        if (playback())
            m_survey->resumeTimer();
        return;
    }
    openChosen(chosen);
}

void CPelorinDoc::openPlaybackFile(const QString& path)
{
    if (m_link->held())
        m_link->toggleHold();
    m_survey->pauseTimer();
    saveSettings();
    openChosen(path);
}

void CPelorinDoc::openChosen(const QString& chosen)
{
    // Whatever is refused or declined, what ran before goes on.
    const auto carryOn = [this] {
        if (playback())
            m_survey->resumeTimer();
    };
    // A running recording is given up only on the operator's Yes. Declining keeps the recording
    // and resumes any earlier playback.
    if (recording() && !m_prompter.askYesNo(QString::fromLatin1(kStopRecordingToPlay)
                                                .arg(QDir::toNativeSeparators(recordPath()),
                                                     QDir::toNativeSeparators(chosen)))) {
        carryOn();
        return;
    }
    const SurveyController::OpenResult result = m_survey->openPlayback(chosen);
    // For every result except Opened, any earlier playback resumes before the message is shown.
    if (result != SurveyController::OpenResult::Opened)
        carryOn();
    const QString named = QString::fromLatin1(kFileNamed).arg(QDir::toNativeSeparators(chosen));
    switch (result) {
    case SurveyController::OpenResult::WrongFileType:
    // NoRecords shares the wrong-type message.
    case SurveyController::OpenResult::NoRecords:
        m_prompter.message(QString::fromLatin1(kWrongFileType) + named);
        return;
    case SurveyController::OpenResult::CannotOpen:
        m_prompter.message(
            QString::fromLatin1(kErrorOpeningFile) +
            QString::fromLatin1(kFileAndReason).arg(QDir::toNativeSeparators(chosen), m_survey->openError()));
        return;
    case SurveyController::OpenResult::NoData:
        m_prompter.message(QString::fromLatin1(kFileHasNoData) + named);
        return;
    case SurveyController::OpenResult::Opened: break;
    }
    // On success the panel is hidden, the playback length is announced and the title names the
    // file.
    showPanel(false);
    emit playbackOpened(m_survey->playbackLength());
    setTitle(QString::fromLatin1(kTitlePlayback) + playbackPath() + QString::fromLatin1(kTitleClose));
}

void CPelorinDoc::convertToXyz()
{
    if (m_link->held())
        m_link->toggleHold();
    // Conversion starts on whatever is playing after the dialog: the newly opened file or, after a
    // cancel, the one already playing.
    openPlayback();
    if (!playback())
        return;
    switch (m_survey->startConversion()) {
    case SurveyController::ConversionStart::Started: break;
    case SurveyController::ConversionStart::SameAsPlayback:
        m_prompter.message(QString::fromLatin1(kUsedAsPlayback));
        break;
    case SurveyController::ConversionStart::CannotCreate:
        m_prompter.message(QString::fromLatin1(kFailedToOpenDocument));
        m_prompter.message(QString::fromLatin1(kXyzCreateError) +
                           QString::fromLatin1(kFileAndReason)
                               .arg(QDir::toNativeSeparators(m_survey->xyzPath()), m_survey->xyzError()));
        break;
    }
}

// Runs inside a playback step: the messages wait for the event loop.
void CPelorinDoc::conversionFinished(const SurveyController::ConversionEnd& end)
{
    // Without a file the operator was told at the start; "complete" would claim lines that are not there.
    if (!end.hadFile)
        return;
    // A written file gets an information prompt; a failed write names the file and the reason.
    if (end.written)
        m_prompts.post(QString::fromLatin1(kConversionComplete), UiPrompter::Icon::Information);
    else
        m_prompts.post(QString::fromLatin1(kConversionWriteFailed)
                           .arg(QDir::toNativeSeparators(end.fileName), end.reason));
}

// The link has already stopped the recording; may run inside a step or the receive path.
void CPelorinDoc::recordingFailed(const QString& path, const QString& reason)
{
    // The title falls back to playback or stopped, because recording has already ended.
    recordingTitle();
    emit statusChanged();
    emit repaintRequested();
    m_prompts.post(QString::fromLatin1(kRecordWriteFailed).arg(QDir::toNativeSeparators(path), reason));
}

bool CPelorinDoc::playbackTimerWanted() const
{
    return m_survey && m_survey->timerWanted();
}

bool CPelorinDoc::idlePlaybackWanted() const
{
    return m_survey && m_survey->idleStepsWanted();
}

void CPelorinDoc::setPlaybackSpeed(int speed)
{
    m_survey->setSpeed(speed);
}

void CPelorinDoc::playbackStep()
{
    if (m_survey)
        m_survey->step();
}

// Still inside the step: only signals, no prompts.
void CPelorinDoc::playbackStepped(int stepNumber)
{
    emit repaintRequested();
    // The percent is not emitted while m_thumbHeld is set.
    if (!m_thumbHeld)
        emit playbackPercent(m_survey->percent());
    emit statusChanged();
    // Diagnostics refresh on every third step, for example steps 0, 3 and 6.
    if (stepNumber % 3 == 0)
        refreshDiagnostics();
}

void CPelorinDoc::seekToPercent(int percent)
{
    // The image is cleared only when the seek succeeded.
    if (m_survey && m_survey->seekToPercent(percent))
        clearImage();
}

void CPelorinDoc::seekToOffset(qint64 offset)
{
    if (m_survey && m_survey->seekToOffset(offset)) {
        clearImage();
        // As with a step, the percent is held back while m_thumbHeld is set.
        if (!m_thumbHeld)
            emit playbackPercent(m_survey->percent());
    }
}
