#include "runtime/survey/survey_controller.h"

#include "display/guarded_sonar_image.h"
#include "display/image_binding.h"
#include "display/playback_shots.h"
#include "document/output_files.h"
#include "document/playback_stepper.h"
#include "document/sonar_settings.h"
#include "document/udp_datagrams.h"
#include "document/vqk_reader.h"
#include "link/return_record.h"
#include "link/sonar_hold.h"
#include "runtime/live/real_time_sonar_data.h"
#include "runtime/live/sonar_link.h"
#include "runtime/ports/survey_outputs.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// Whether playback would ever paint a shot from this file: a record the reader takes whole
// whose return header has an accepted marker. Without one, playback would wrap for ever
// over nothing. Stops at the first such record.
bool holdsPlayableRecord(QIODevice* file)
{
    VqkReader reader(file);
    for (;;) {
        const VqkReader::Result read = reader.next();
        if (read.status == VqkReader::Status::End)
            return false;
        if (read.status == VqkReader::Status::Record &&
            return_record::isAcceptedMarker(read.record.header.data(), read.record.header.size()))
            return true;
    }
}
} // namespace

// Hands each played record to the playback shots and keeps its time stamp for the status bar
// and the datagrams.
class SurveyController::Tap : public PlaybackSink {
public:
    explicit Tap(SurveyController& survey) : m_survey(survey) {}
    void restoreRecord(const SonarDataRecord& record) override
    {
        m_survey.m_playDate = record.date;
        m_survey.m_playTime = record.time;
        m_survey.m_playMilliseconds = record.milliseconds;
        // The sector is drawn where the file says it was scanned, not where the live train points.
        m_survey.m_shownTrainAngle = static_cast<int>(record.trainAngleShown);
        m_survey.m_shots->restoreRecord(record);
    }
    bool acceptsHeader(const SonarDataRecord& record) const override
    {
        return m_survey.m_shots->acceptsHeader(record);
    }
    bool decodeHeader(const SonarDataRecord& record) override
    {
        const bool accepted = m_survey.m_shots->decodeHeader(record);
        if (accepted)
            m_survey.m_link.clearNoData();
        return accepted;
    }
    void paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine) override
    {
        m_survey.m_shots->paintShot(record, echoLine);
    }
    void endOfFile() override { m_survey.m_shots->endOfFile(); }

private:
    SurveyController& m_survey;
};

SurveyController::SurveyController(SonarSettings& settings, SwitchCommand& command, GuardedSonarImage& image,
                                   const CSonarBitmap& colours, SonarLink& link, SurveyOutputs& outputs,
                                   const SonarHold& hold, int& shownTrainAngle, QObject* parent)
    : QObject(parent), m_settings(settings), m_image(image), m_link(link), m_outputs(outputs), m_hold(hold),
      m_shownTrainAngle(shownTrainAngle),
      m_shots(std::make_unique<PlaybackShots>(settings, command, colours, &m_profileOutput))
{
    // Played points reach the XYZ file through the profile output, and go out as UDP
    // datagrams like live ones.
    m_profileOutput.setPointHook([this](const ProfilePoint& point, const XyzPoint& xyz) {
        addPipeFiguresPoint(point, xyz);
        sendPlayedDatagrams(xyz);
    });
    m_shots->setPaintedHook([this](const SonarDataRecord& record) { m_outputs.writeRecord(record); });
    m_shots->setEndOfFileHook([this] {
        if (m_converting)
            finishConversion();
    });
    connect(&m_link.dataThread(), &RealTimeSonarData::shotPainted, this,
            [this](const PaintedShot& shot) { addPipeFiguresPoint(shot.point, shot.xyz); });
}

SurveyController::~SurveyController() = default;

// --- playback

SurveyController::OpenResult SurveyController::openPlayback(const QString& path)
{
    if (path.right(3).toLower() != QLatin1String("vqk"))
        return OpenResult::WrongFileType;
    // The file is checked before anything stops: a refused file leaves the recording and the
    // playback running.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        m_openError = file->errorString();
        return OpenResult::CannotOpen;
    }
    if (file->size() < kMinimumPlaybackBytes)
        return OpenResult::NoData;
    if (!holdsPlayableRecord(file.get()))
        return OpenResult::NoRecords;
    file->seek(0);
    closePlaybackFile();
    m_outputs.stopRecording();
    const QFileInfo info(path);
    m_playFile = std::move(file);
    m_stepper = std::make_unique<PlaybackStepper>(m_playFile.get());
    m_playPath = info.absoluteFilePath();
    m_settings.readFileDirectory = folderWithSlash(info.absolutePath());
    m_settings.openFileFilterIndex = 1;
    m_playback = true;
    m_steps = 0;
    m_cutReported = false;
    // As at the file's wrap: the first points are the new file's, not the last file's two
    // profile samples still in the history.
    m_shots->state().clearHistory();
    m_shots->state().shotCounter = 0;
    m_loopTimer.invalidate();
    m_link.setPlayback(true);
    m_link.disconnectLink();
    m_link.closeSerialPorts();
    m_outputs.openUdp();
    m_xyzName = xyzFileName(m_playPath);
    m_pipeFigures.reset();
    m_runFeed.restart();
    m_timerStopped = false;
    emit repaintRequested();
    emit pacingChanged();
    return OpenResult::Opened;
}

void SurveyController::leavePlayback()
{
    m_playback = false;
    m_timerStopped = false;
    emit pacingChanged();
    closeFiles();
    m_link.setPlayback(false);
    m_runFeed.restart();
}

qint64 SurveyController::playbackLength() const
{
    return m_playFile ? m_playFile->size() : 0;
}

void SurveyController::step()
{
    if (!m_playback || !m_stepper || m_hold.held() || m_inStep)
        return;
    m_inStep = true;
    const NoPromptZone stepping;
    qint64 stepOffset = -1;
    qint64 cutAt = -1;
    m_image.with([this, &stepOffset, &cutAt](SonarImage& image) {
        const ImageBinding binding(*m_shots, image);
        Tap tap(*this);
        const PlaybackStepper::Step done = m_stepper->step(tap);
        stepOffset = done.outcome == PlaybackStepper::Outcome::Painted ? done.offset : qint64(-1);
        if (done.outcome == PlaybackStepper::Outcome::Damaged && done.wrapped)
            cutAt = done.offset;
    });
    // Said once per opened file: the file loops, and the operator needs to hear it only once.
    if (cutAt >= 0 && !m_cutReported) {
        m_cutReported = true;
        emit playbackEndsDamaged(m_playPath, cutAt);
    }
    // Measured only now that the image lock is free.
    m_runFeed.flush(stepOffset);
    if (m_converting && m_xyz.failed())
        finishConversion();
    if (m_loopTimer.isValid())
        m_loopTimeMs = static_cast<double>(m_loopTimer.nsecsElapsed()) / 1e6;
    m_loopTimer.start();
    emit stepped(++m_steps);
    m_inStep = false;
}

bool SurveyController::seekToPercent(int percent)
{
    if (!m_playback || !m_stepper)
        return false;
    const int position = percent >= 100 ? 0 : std::max(percent, 0);
    return seekToOffset(m_stepper->length() / 100 * position);
}

bool SurveyController::seekToOffset(qint64 offset)
{
    if (!m_playback || !m_stepper)
        return false;
    m_stepper->seek(std::clamp<qint64>(offset, 0, m_stepper->length()));
    m_runFeed.breakRun();
    return true;
}

int SurveyController::percent() const
{
    return m_stepper ? m_stepper->percent() : 0;
}

void SurveyController::pauseTimer()
{
    m_timerStopped = true;
    emit pacingChanged();
}

void SurveyController::resumeTimer()
{
    m_timerStopped = false;
    emit pacingChanged();
}

bool SurveyController::timerWanted() const
{
    return m_playback && m_stepper && !m_hold.held() && !m_timerStopped && m_settings.playbackSpeed > 0;
}

bool SurveyController::idleStepsWanted() const
{
    return m_playback && m_stepper && !m_hold.held() && m_settings.playbackSpeed == 0;
}

void SurveyController::setSpeed(int msPerStep)
{
    m_settings.playbackSpeed = std::clamp(msPerStep, 0, kMaxPlaybackSpeed);
    resumeTimer();
}

QString SurveyController::dateText() const
{
    return m_playback ? m_playDate : m_link.timeStamp().date;
}

QString SurveyController::timeText() const
{
    return m_playback ? m_playTime : m_link.timeStamp().time;
}

ShotState SurveyController::currentShot() const
{
    return m_playback ? m_shots->state() : m_link.dataThread().lastShot();
}

const ExternalOrientation& SurveyController::playedOrientation() const
{
    return m_shots->orientation();
}

void SurveyController::sendPlayedDatagrams(const XyzPoint& xyz)
{
    if (!m_outputs.udpOpen())
        return;
    const TiltState& tilt = m_shots->state().tilt;
    m_outputs.sendShot(datagramLabel(m_playDate, m_playTime, m_playMilliseconds), xyz, tilt.pitchAverage,
                       tilt.rollAverage);
}

// --- recording

bool SurveyController::playsFile(const QString& path) const
{
    return m_playback && isSameFile(path, m_playPath);
}

bool SurveyController::startRecording(const QString& absolutePath)
{
    return m_outputs.startRecording(absolutePath);
}

void SurveyController::stopRecording()
{
    m_outputs.stopRecording();
}

bool SurveyController::recording() const
{
    return m_outputs.recording();
}

QString SurveyController::recordPath() const
{
    return m_outputs.recordPath();
}

QString SurveyController::recordError() const
{
    return m_outputs.recordError();
}

std::uint64_t SurveyController::recordedBytes() const
{
    return m_outputs.recordedBytes();
}

// --- conversion

SurveyController::ConversionStart SurveyController::startConversion()
{
    m_converting = true;
    ConversionStart result = ConversionStart::Started;
    // A link under the XYZ name reaches the survey itself; the flag stays set without a file.
    if (!m_xyz.isOpen() && isSameFile(m_xyzName, m_playPath))
        result = ConversionStart::SameAsPlayback;
    else if (!m_xyz.isOpen() && !m_xyz.create(m_xyzName))
        result = ConversionStart::CannotCreate;
    m_profileOutput.setConversion(m_xyz.isOpen() ? &m_xyz : nullptr);
    emit repaintRequested();
    return result;
}

// Runs inside a step (end of file, or a line the disk refused): the flag, the file and
// timer 1010 are done with before anyone hears of it.
void SurveyController::finishConversion()
{
    m_converting = false;
    m_profileOutput.setConversion(nullptr);
    ConversionEnd end;
    end.hadFile = m_xyz.isOpen();
    end.written = m_xyz.finish();
    end.fileName = m_xyz.fileName();
    if (!end.written)
        end.reason = m_xyz.errorString();
    pauseTimer();
    emit repaintRequested();
    emit conversionFinished(end);
}

// --- pipe figures

void SurveyController::addPipeFiguresPoint(const ProfilePoint& point, const XyzPoint& xyz)
{
    if (m_showPipeFigures && m_settings.displayPipeShape)
        m_pipeFigures.add(point, xyz, NominalShape::fromSettings(m_settings));
    if (!m_runFeed.active())
        return;
    updatePipeRunShape();
    // Live points arrive one by one, outside any step and lock; played ones wait for the step's end.
    m_runFeed.add(point, xyz, m_playback && m_shots->orientation().depthValid);
    if (!m_inStep)
        m_runFeed.flush();
}

void SurveyController::updatePipeRunShape()
{
    m_runFeed.setNominal(m_settings.displayPipeShape ? std::optional(NominalShape::fromSettings(m_settings))
                                                     : std::nullopt);
}

// --- files

void SurveyController::closePlaybackFile()
{
    m_stepper.reset();
    m_playFile.reset();
}

void SurveyController::closeFiles()
{
    closePlaybackFile();
    m_outputs.stopRecording();
    m_converting = false;
    m_profileOutput.setConversion(nullptr);
    m_xyz.close();
}
