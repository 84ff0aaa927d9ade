#pragma once

#include <QTimer>
#include <QToolBar>

class CPelorinDoc;
class QProgressBar;
class QSlider;
class UpDownField;

// The playback bar and the pace of playback: the file-position slider, the speed up-down and its
// meter, and the two timers that step the played file (timer 1010 at the chosen period, or
// idle-time steps at speed 0).
class PlaybackBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kSlowest = 50; // ms per record

    PlaybackBar(CPelorinDoc& doc, QWidget* parent = nullptr);

    QSlider* positionSlider() const { return m_position; }
    QProgressBar* speedMeter() const { return m_speedMeter; }
    UpDownField* speedControl() const { return m_speed; }
    QTimer& playbackTimer() { return m_playbackTimer; }
    QTimer& idleTimer() { return m_idleTimer; }

    // A file was opened for playback: the bar shows from the start at the file's speed.
    void showOpened();
    // Starts, retimes or stops the timers as the document wants; the bar goes with playback.
    void updatePacing();
    void stopTimers();
    // The speed up-down: the upper arrow makes playback faster.
    void speedStep(int delta);
    // The file-position slider let go at a position.
    void positionReleased(int position);

signals:
    // The single-key commands live in the view; the slider must not keep the keyboard.
    void viewFocusWanted();

private:
    void showSpeed(int speed);

    CPelorinDoc& m_doc;
    QSlider* m_position;
    UpDownField* m_speed;
    QProgressBar* m_speedMeter;
    QTimer m_playbackTimer; // 1010
    QTimer m_idleTimer;     // idle-time playback at speed 0
};
