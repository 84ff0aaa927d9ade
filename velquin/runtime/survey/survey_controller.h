#pragma once

#include "display/measured_sections.h"
#include "document/live_pipe_figures.h"
#include "document/xyz_conversion.h"
#include "link/shot_state.h"
#include "runtime/survey/pipe_run_feed.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class CSonarBitmap;
class PlaybackShots;
class PlaybackStepper;
class GuardedSonarImage;
class QFile;
class SonarHold;
class SonarLink;
class SurveyOutputs;
class SwitchCommand;
struct ExternalOrientation;
struct SonarSettings;

// What the survey does with its files, without a window: playback stepping, recording and
// Copy to File, and the XYZ conversion. It reports what happened as results and signals; the
// shell chooses the words, the titles and when to prompt. Lives on the user-interface thread.
class SurveyController : public QObject {
    Q_OBJECT
public:
    // Files shorter than this hold no record worth playing.
    static constexpr qint64 kMinimumPlaybackBytes = 100;
    static constexpr int kMaxPlaybackSpeed = 50; // ms per step

    // NoRecords: long enough, but not one record in it could be played (random bytes, say).
    enum class OpenResult { Opened, WrongFileType, CannotOpen, NoData, NoRecords };
    enum class ConversionStart { Started, SameAsPlayback, CannotCreate };
    // How a conversion ended. Without a file the operator was told at the start.
    struct ConversionEnd {
        bool hadFile = false;
        bool written = false; // every line is on disk under the XYZ name
        QString fileName;
        QString reason; // the system's, when not written
    };

    // shownTrainAngle: degrees as shown, owned by the document; playback sets it from each record.
    // outputs and hold are the ones the link was given.
    SurveyController(SonarSettings& settings, SwitchCommand& command, GuardedSonarImage& image,
                     const CSonarBitmap& colours, SonarLink& link, SurveyOutputs& outputs,
                     const SonarHold& hold, int& shownTrainAngle, QObject* parent = nullptr);
    ~SurveyController() override;

    // --- playback
    // Opens a .vqk file for playback: the recording stops, the link lets go of the head and
    // the first step starts from the file's beginning. Any other result changes nothing.
    OpenResult openPlayback(const QString& path);
    // Why the last CannotOpen could not open the file (the system's words).
    QString openError() const { return m_openError; }
    // Back to real time: the playback file, the recording and the conversion close.
    void leavePlayback();
    bool playback() const { return m_playback; }
    QString playbackPath() const { return m_playPath; }
    qint64 playbackLength() const;
    // One record: restores it, paints its shot under the image lock, writes the copy and the
    // XYZ line. Never prompts; results come as signals. Does nothing while held or inside a step.
    void step();
    // The slider's maximum wraps to the start, as the end of the file does. False without a file.
    bool seekToPercent(int percent);
    int percent() const;
    // Timer 1010: stopped while a dialog chooses a file and after a conversion, until the operator acts.
    void pauseTimer();
    void resumeTimer();
    bool timerWanted() const;     // timer 1010 runs with the playback speed as its period
    bool idleStepsWanted() const; // speed 0: steps run whenever the event loop is idle
    void setSpeed(int msPerStep);
    double loopTimeMs() const { return m_loopTimeMs; }
    // Date and time texts of the newest record: from the clock in real time, from the file in playback.
    QString dateText() const;
    QString timeText() const;
    // The shot the status and diagnostics describe: the played one, else the head's newest.
    ShotState currentShot() const;
    const ExternalOrientation& playedOrientation() const;

    // --- recording and Copy to File (a recording while playing back)
    bool playsFile(const QString& path) const;
    // False when the file cannot be created; recordError() says why.
    bool startRecording(const QString& absolutePath);
    void stopRecording();
    bool recording() const;
    QString recordPath() const;
    QString recordError() const;
    std::uint64_t recordedBytes() const;

    // --- XYZ conversion of the file being played
    ConversionStart startConversion();
    bool converting() const { return m_converting; }
    QString xyzPath() const { return m_xyzName; }
    // Why the XYZ file could not be created or written.
    QString xyzError() const { return m_xyz.errorString(); }

    // --- pipe figures of the painted points, live and played
    void setShowPipeFigures(bool show) { m_showPipeFigures = show; }
    bool showPipeFigures() const { return m_showPipeFigures; }
    void resetPipeFigures() { m_pipeFigures.reset(); }
    const LivePipeFigures& pipeFigures() const { return m_pipeFigures; }
    void addPipeFiguresPoint(const ProfilePoint& point, const XyzPoint& xyz);

    // --- sections for the Pipe Run panel, live and played
    PipeRunFeed& pipeRunFeed() { return m_runFeed; }
    // The feed follows the pipe shape overlay: its shape while it is drawn, none otherwise.
    void updatePipeRunShape();
    // Seeks the playback to a record's byte offset, as the slider does. False without a file.
    bool seekToOffset(qint64 offset);

    // Closes the playback file, the recording and the conversion.
    void closeFiles();

signals:
    // After every step, still inside it: receivers must not prompt.
    void stepped(int stepNumber);
    // Once per opened file, inside a step: the file ends in a damaged record at this byte
    // offset (a recording cut short), and playback loops before it.
    void playbackEndsDamaged(const QString& path, qint64 offset);
    // Emitted inside a step: receivers queue what they tell the operator.
    void conversionFinished(const SurveyController::ConversionEnd& end);
    void pacingChanged();
    void repaintRequested();

private:
    class Tap;
    void finishConversion();
    void closePlaybackFile();
    void sendPlayedDatagrams(const XyzPoint& xyz);

    SonarSettings& m_settings;
    GuardedSonarImage& m_image;
    SonarLink& m_link;
    SurveyOutputs& m_outputs;
    const SonarHold& m_hold;
    int& m_shownTrainAngle;

    ProfilePointOutput m_profileOutput;
    std::unique_ptr<PlaybackShots> m_shots; // set to the image for each step, under its lock
    bool m_playback = false;
    bool m_timerStopped = false;
    bool m_inStep = false;
    bool m_cutReported = false; // playbackEndsDamaged said for this file
    QString m_openError;
    int m_steps = 0;
    QString m_playPath;
    std::unique_ptr<QFile> m_playFile;
    std::unique_ptr<PlaybackStepper> m_stepper;
    QString m_playDate, m_playTime, m_playMilliseconds;
    QElapsedTimer m_loopTimer;
    double m_loopTimeMs = 0.0;

    XyzConversion m_xyz;
    bool m_converting = false;
    QString m_xyzName;

    LivePipeFigures m_pipeFigures;
    bool m_showPipeFigures = false; // [Pipe Figures] Show Pipe Figures
    PipeRunFeed m_runFeed;
};
