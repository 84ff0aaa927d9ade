/*
 * Builds the playback toolbar and paces playback of CPelorinDoc. The position slider works in file
 * percent: a drag holds the thumb, a release seeks, and the document's playbackPercent moves it
 * back unless it is held. Two timers call playbackStep. One is periodic at the speed in
 * milliseconds. The other has a zero interval and stops itself once idle playback is no longer
 * wanted. updatePacing must run after the document's wishes change.
 */
#include "shell/playback_bar.h"

#include "shell/pelorin_doc.h"
#include "shell/up_down_field.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

PlaybackBar::PlaybackBar(CPelorinDoc& doc, QWidget* parent)
    : QToolBar(QStringLiteral("Playback"), parent), m_doc(doc), m_position(new QSlider(Qt::Horizontal, this)),
      m_speed(new UpDownField(this)), m_speedMeter(new QProgressBar(this))
{
    setObjectName(QStringLiteral("bar133"));
    setMovable(false);
    addWidget(new QLabel(QStringLiteral(" File Pos: "), this));
    m_position->setRange(0, 100);
    m_position->setTickInterval(10);
    m_position->setTickPosition(QSlider::TicksBelow);
    m_position->setMinimumWidth(300);
    addWidget(m_position);
    addWidget(new QLabel(QStringLiteral("  Speed "), this));
    m_speed->setMaximumWidth(70);
    addWidget(m_speed);
    // The meter shows kSlowest minus the speed, so faster playback fills more of it.
    m_speedMeter->setRange(0, kSlowest);
    m_speedMeter->setTextVisible(false);
    m_speedMeter->setMaximumWidth(150);
    addWidget(m_speedMeter);

    connect(m_position, &QSlider::sliderPressed, this, [this] { m_doc.setThumbHeld(true); });
    connect(m_position, &QSlider::sliderReleased, this, [this] { positionReleased(m_position->value()); });
    // Clicks on the groove or keys move the slider without a drag.
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        // actionTriggered comes before the new value is set, so the seek is queued to read the
        // value afterwards.
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] { positionReleased(m_position->value()); });
    });
    connect(m_speed, &UpDownField::stepped, this, &PlaybackBar::speedStep);
    connect(&doc, &CPelorinDoc::playbackPercent, this, [this](int percent) {
        // Leaves the slider alone while the operator holds it.
        if (!m_position->isSliderDown())
            m_position->setValue(percent);
    });

    m_playbackTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_playbackTimer, &QTimer::timeout, this, [this] { m_doc.playbackStep(); });
    // Idle-time playback: a zero-interval timer that runs only while there is idle work.
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_doc.idlePlaybackWanted())
            m_doc.playbackStep();
        else
            m_idleTimer.stop();
    });
}

void PlaybackBar::showOpened()
{
    show();
    m_position->setValue(0);
    showSpeed(m_doc.settings().playbackSpeed);
}

void PlaybackBar::showSpeed(int speed)
{
    m_speed->setText(QString::number(speed));
    m_speedMeter->setValue(kSlowest - speed);
}

void PlaybackBar::updatePacing()
{
    if (m_doc.playbackTimerWanted()) {
        // Restarts only on a changed period, since start() would reset the countdown on every
        // call.
        if (!m_playbackTimer.isActive() || m_playbackTimer.interval() != m_doc.settings().playbackSpeed)
            m_playbackTimer.start(m_doc.settings().playbackSpeed);
    } else {
        m_playbackTimer.stop();
    }
    if (m_doc.idlePlaybackWanted()) {
        if (!m_idleTimer.isActive())
            m_idleTimer.start();
    } else {
        m_idleTimer.stop();
    }
    if (!m_doc.playback() && isVisible())
        hide();
}

void PlaybackBar::stopTimers()
{
    m_playbackTimer.stop();
    m_idleTimer.stop();
}

void PlaybackBar::speedStep(int delta)
{
    // The delta is subtracted, so a positive step shortens the period and speeds playback. The
    // result stays between 0 and kSlowest.
    const int speed = std::clamp(m_doc.settings().playbackSpeed - delta, 0, kSlowest);
    showSpeed(speed);
    m_doc.setPlaybackSpeed(speed);
}

void PlaybackBar::positionReleased(int position)
{
    // The thumb is held over the seek, then released.
    m_doc.setThumbHeld(true);
    m_doc.seekToPercent(position);
    m_doc.setThumbHeld(false);
    emit viewFocusWanted();
}
