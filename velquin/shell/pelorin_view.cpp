/*
 * Draws the sonar view by composing each frame into an off-screen canvas held in device pixels and
 * copying it to the window in one drawImage call. Mouse and key events, menu slots and the blink
 * timer all go to ViewInteraction. Its InteractionEffect results pass through apply(), which turns
 * them into signals, timer starts, cursor changes and frame requests. Frame requests are merged by
 * a single-shot timer paced to the screen refresh, measured from the last paint. The canvas is
 * reallocated on every resize and when the device pixel ratio changes, and the shape offsets are
 * kept relative to the view centre.
 */
#include "shell/pelorin_view.h"

#include "display/guarded_sonar_image.h"
#include "display/image_lock.h"
#include "display/sonar_bitmap.h"
#include "display/zoom.h"
#include "document/sonar_settings.h"
#include "link/range_table.h"
#include "shell/log_category.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
// Interval of the caret and move-shape blink; apply() restarts the blink timer with it whenever an
// effect asks.
constexpr int kBlinkMs = 500;

// The normal cursor: a small cross in a square, hot spot (8, 8).
QCursor crossInSquareCursor()
{
    QBitmap shape(16, 16);
    QBitmap mask(16, 16);
    shape.fill(Qt::color0);
    mask.fill(Qt::color0);
    // Shape and mask get the same strokes, so each drawn pixel is opaque in the shape's colour and
    // every other pixel stays transparent.
    for (QBitmap* b : {&shape, &mask}) {
        QPainter p(b);
        p.setPen(Qt::color1);
        p.drawRect(3, 3, 10, 10);
        p.drawLine(8, 1, 8, 15);
        p.drawLine(1, 8, 15, 8);
    }
    return QCursor(shape, mask, 8, 8);
}
} // namespace

CPelorinView::CPelorinView(SonarSettings& settings, const CSonarBitmap& colours, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_colours(colours)
{
    // Every pixel comes from the canvas copy: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    // A refresh rate outside 20 to 500 Hz is ignored and the 16 ms default stays; otherwise the
    // interval is whole milliseconds per refresh, e.g. 60 Hz gives floor(16.67) = 16 ms and 144 Hz
    // gives 6 ms.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double rate = screen->refreshRate();
        if (rate >= 20.0 && rate <= 500.0)
            m_frameIntervalMs = std::max(1, static_cast<int>(std::floor(1000.0 / rate)));
    }
    // Single-shot so at most one frame is pending: scheduleFrame() does nothing while it runs,
    // which merges bursts of repaint requests into one update().
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { update(); });
    // Started here so the first scheduleFrame() has a time to measure from before any paint has
    // restarted it.
    m_sincePaint.start();

    m_blinkTimer.setSingleShot(true);
    // Each blink tick goes to the interaction, whose effect may ask for the next tick, so the
    // blink keeps going only as long as the interaction asks for it.
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] { apply(m_interaction.blinkTimer()); });

    m_normalCursor = crossInSquareCursor();
    setCursor(m_normalCursor);
}

InteractionContext CPelorinView::context() const
{
    InteractionContext c;
    // A zoom of zero or below is read as 1.
    c.zoom = m_settings.zoom > 0.0 ? m_settings.zoom : 1.0;
    const QPoint offset = m_interaction.imageOffset();
    // The anchor is the view centre moved by the image offset, e.g. an 800x600 view with offset
    // (10, -20) gives (410, 280).
    c.anchor = QPoint(width() / 2 + offset.x(), height() / 2 + offset.y());
    c.rangeOfIndex = range_table::metresForIndex(m_settings.rangeIndex);
    c.speedOfSound = m_settings.speedOfSound;
    c.playback = m_status.playback;
    c.displayPipeShape = m_settings.displayPipeShape != 0;
    return c;
}

void CPelorinView::apply(const InteractionEffect& effect)
{
    using A = InteractionEffect::Action;
    // Starting an active timer begins the 500 ms count again, so each effect that asks for it
    // delays the next tick.
    if (effect.startBlinkTimer)
        m_blinkTimer.start(kBlinkMs);
    switch (effect.action) {
    case A::None: break;
    case A::ClearImage: emit clearImageRequested(); break;
    case A::ToggleHold:
        emit holdToggleRequested();
        // Re-enters apply() with the interaction's own effect for the repaint hint.
        viewUpdate(ViewInteraction::HintRepaint);
        break;
    case A::ZoomCycle:
        m_settings.zoom = zoom::zoomCycle(m_settings.zoom);
        emit clearImageRequested();
        scheduleFrame();
        break;
    case A::KeyInRange: emit keyInRequested(KeyInRange); break;
    case A::KeyInGain: emit keyInRequested(KeyInGain); break;
    case A::KeyInSectorWidth: emit keyInRequested(KeyInSectorWidth); break;
    case A::KeyInTrain: emit keyInRequested(KeyInTrain); break;
    case A::Reverse: emit reverseRequested(); break;
    }
    if (effect.readoutChanged)
        emit cursorReadoutChanged();
    if (effect.modesChanged) {
        updateCursorShape();
        emit modesChanged();
    }
    if (effect.repaint)
        scheduleFrame();
}

void CPelorinView::scheduleFrame()
{
    // A pending frame already covers this request.
    if (m_frameTimer.isActive())
        return;
    const qint64 since = m_sincePaint.elapsed();
    // The delay is the frame interval less the time since the last paint, floored at 0: with 16 ms
    // and 5 ms since the paint the frame comes in 11 ms; with 40 ms since, it comes as soon as the
    // event loop runs.
    m_frameTimer.start(static_cast<int>(std::max<qint64>(0, m_frameIntervalMs - since)));
}

void CPelorinView::requestRepaint()
{
    scheduleFrame();
}

void CPelorinView::viewUpdate(int hint)
{
    apply(m_interaction.viewUpdate(hint));
}
void CPelorinView::toggleTextMode()
{
    apply(m_interaction.toggleTextMode());
}
void CPelorinView::toggleMeasureMode()
{
    apply(m_interaction.toggleMeasureMode());
}
void CPelorinView::toggleMoveShape()
{
    apply(m_interaction.toggleMoveShape(m_settings.displayPipeShape != 0));
}
void CPelorinView::deleteTexts()
{
    apply(m_interaction.deleteTexts());
}
void CPelorinView::deleteLines()
{
    apply(m_interaction.deleteLines());
}
void CPelorinView::deleteAllDrawings()
{
    apply(m_interaction.deleteAllDrawings());
}

void CPelorinView::restoreImage()
{
    // Done here rather than while a frame is composed: the clear takes the image lock, which
    // the caller of a paint may already hold.
    m_settings.zoom = 1.0;
    m_interaction.resetPositions();
    m_settings.circleOffsetX = width() / 2;
    m_settings.circleOffsetY = height() / 2;
    // Marks the shape as centred so composeInto() does not centre it again and resizeEvent() moves
    // it with the centre from now on.
    m_shapeCentred = true;
    emit clearImageRequested();
    scheduleFrame();
}

void CPelorinView::resetStatusBlink()
{
    m_composer.resetBlink();
}

void CPelorinView::composeInto(QImage& canvas, QSize client)
{
    // An empty client leaves the canvas and the interaction state untouched.
    if (client.width() <= 0 || client.height() <= 0)
        return;
    // Remembered so a mode change made inside the frame can be announced afterwards.
    const bool moveShapeBefore = m_interaction.moveShapeMode();
    m_interaction.frameStart(m_settings.displayPipeShape != 0);

    // The first frame centres the shape on the client; after that only resizes and restoreImage()
    // move it here.
    if (!m_shapeCentred) {
        m_settings.circleOffsetX = client.width() / 2;
        m_settings.circleOffsetY = client.height() / 2;
        m_shapeCentred = true;
    }

    const FrameComposer::Result result =
        m_composer.compose(canvas, client, m_settings, m_image, m_colours, m_status, m_interaction);
    // A negative length means no new measurement in this frame, so the last one is kept.
    if (result.lastMeasuredLength >= 0.0)
        m_lastMeasuredLength = result.lastMeasuredLength;
    // Signals leave the paint first: their receivers may lock what the painter's caller holds.
    if (result.heldCleared)
        QMetaObject::invokeMethod(
            this, [this] { emit releaseHoldRequested(); }, Qt::QueuedConnection);
    if (moveShapeBefore != m_interaction.moveShapeMode())
        QMetaObject::invokeMethod(
            this, [this] { emit modesChanged(); }, Qt::QueuedConnection);
}

QImage CPelorinView::composeFrame(QSize client)
{
    // Width is rounded up to a multiple of 4 and both sides are at least 1, e.g. a 641x480 client
    // gets a 644x480 canvas, of which only 641x480 is returned.
    QImage canvas(std::max(1, (client.width() + 3) / 4 * 4), std::max(1, client.height()),
                  QImage::Format_RGB32);
    canvas.fill(Qt::black);
    composeInto(canvas, client);
    return canvas.copy(0, 0, client.width(), client.height());
}

void CPelorinView::paintEvent(QPaintEvent*)
{
    // Restarted at the start of each paint so scheduleFrame() paces the next frame from this one.
    m_sincePaint.restart();
    const NoPromptZone painting;
    const QSize client = size();
    // Moved to a screen of another scale: the canvas follows its device pixels.
    if (!m_canvas.isNull() && m_canvas.devicePixelRatio() != devicePixelRatio())
        allocateCanvas(client);
    const QSize device = deviceSize(client, m_canvas.devicePixelRatio());
    // With no canvas yet (no resize has allocated one) or a height that differs from the device
    // size, the frame is skipped; the width may exceed it because of the rounding to 4.
    if (m_canvas.isNull() || m_canvas.height() != device.height() || m_canvas.width() < device.width())
        return;
    composeInto(m_canvas, client);
    QPainter p(this);
    // Only the device-size part of the canvas is copied, scaled into the logical client rect, so
    // the padding columns never reach the window.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(client)), m_canvas, QRectF(QPointF(0, 0), QSizeF(device)));
}

QSize CPelorinView::deviceSize(QSize client, qreal ratio)
{
    // Rounds up so fractional device sizes are covered, e.g. 801x601 at ratio 1.25 gives 1002x752.
    return QSize(qCeil(client.width() * ratio), qCeil(client.height() * ratio));
}

void CPelorinView::allocateCanvas(QSize client)
{
    // The canvas holds device pixels: on a scaled screen the grids, shapes and texts are drawn at
    // the screen's own resolution, and the sonar picture's pixels become whole blocks of it.
    const qreal ratio = devicePixelRatio();
    const QSize device = deviceSize(client, ratio);
    // Width rounded up to a multiple of 4, e.g. 1002 device pixels give 1004; paintEvent() copies
    // only the first 1002.
    m_canvas = QImage((device.width() + 3) / 4 * 4, device.height(), QImage::Format_RGB32);
    m_canvas.setDevicePixelRatio(ratio);
    m_canvas.fill(Qt::black);
    qCDebug(lcView) << "canvas" << m_canvas.size() << "at" << ratio;
}

void CPelorinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize client = size();
    if (client.width() <= 0 || client.height() <= 0)
        return;
    // The shape's offsets count from the view's centre, and so does the picture: when the view
    // grows or shrinks (full screen, the playback bar, a resized window) the offsets follow
    // the centre, so the shape stays on the head.
    // (A resize while hidden arrives without its old size: the view keeps its own.)
    if (m_shapeCentred && m_lastSize.isValid()) {
        // Half the change goes to each offset, the shift of the centre, e.g. widening from 800 to
        // 1000 moves circleOffsetX by 100.
        m_settings.circleOffsetX += (client.width() - m_lastSize.width()) / 2.0;
        m_settings.circleOffsetY += (client.height() - m_lastSize.height()) / 2.0;
    }
    m_lastSize = client;
    // A fresh black canvas on every non-empty resize; paintEvent() needs its height to match the
    // device size exactly.
    allocateCanvas(client);
}

void CPelorinView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        apply(m_interaction.leftButtonDown(event->position().toPoint(), context()));
    else if (event->button() == Qt::RightButton)
        apply(m_interaction.rightButtonDown());
    event->accept();
}

void CPelorinView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        apply(m_interaction.leftButtonUp(m_settings));
    event->accept();
}

void CPelorinView::mouseMoveEvent(QMouseEvent* event)
{
    apply(m_interaction.mouseMove(event->position().toPoint(), context()));
    // Set on every move, not only when an effect reports changed modes.
    updateCursorShape();
    event->accept();
}

bool CPelorinView::event(QEvent* event)
{
    // While a text is typed every character belongs to it: keep window shortcuts and focus
    // changes (Tab) from taking keys away from the annotation.
    const bool typing = m_interaction.textMode() && m_interaction.typing();
    // A shortcut override with printable text is accepted, so Qt delivers the key as a KeyPress
    // here instead of firing a window shortcut.
    if (typing && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) {
            event->accept();
            return true;
        }
    }
    if (typing && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Backtab go straight to keyPressEvent(), before QWidget::event() can use them to
        // move the focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void CPelorinView::keyPressEvent(QKeyEvent* event)
{
    QString text;
    switch (event->key()) {
    // Backspace, Return/Enter and Escape reach the interaction as the ASCII control characters BS,
    // CR and ESC.
    case Qt::Key_Backspace: text = QChar(0x08); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: text = QChar(0x0D); break;
    case Qt::Key_Escape: text = QChar(0x1B); break;
    default: text = event->text(); break;
    }
    if (text.isEmpty()) {
        // Arrows and function keys belong to the main window's accelerators.
        QWidget::keyPressEvent(event);
        return;
    }
    // A key event can carry more than one character; each goes to the interaction on its own and
    // its effect is applied before the next.
    for (const QChar c : text)
        apply(m_interaction.character(c, context()));
    event->accept();
}

void CPelorinView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

void CPelorinView::updateCursorShape()
{
    // Text mode wins over measure mode when both are set; neither gives the cross-in-square
    // cursor.
    if (m_interaction.textMode())
        setCursor(Qt::IBeamCursor);
    else if (m_interaction.measureMode())
        setCursor(Qt::CrossCursor);
    else
        setCursor(m_normalCursor);
}
