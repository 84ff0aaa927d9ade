/*
 * Saves a picture of the main window: start asks the prompter for a file name and then starts a
 * single-shot settle timer. When the timer fires, capture grabs the window with its frame, saves
 * it in the format the name asks for and reports any failure through the prompter. finished is
 * emitted each time the timer fires. cancel stops the timer, so neither a picture nor finished
 * follows.
 */
#include "shell/capture_flow.h"

#include "shell/screen_capture.h"
#include "shell/shell_texts.h"
#include "shell/ui_prompter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

CaptureFlow::CaptureFlow(QWidget& window, UiPrompter& prompter, QObject* parent)
    : QObject(parent), m_window(window), m_prompter(prompter)
{
    // Single-shot: one start gives exactly one capture, kSettleMs (150 ms) after the dialog
    // closes.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &CaptureFlow::capture);
}

void CaptureFlow::start(const QString& directory)
{
    // pending is the timer's own state, so a second start during the wait is dropped, dialog and
    // all.
    if (pending())
        return;
    UiPrompter::FileRequest request;
    request.title = QString::fromLatin1(screen_capture::kDialogTitle);
    request.directory = directory;
    request.filters = QString::fromLatin1(screen_capture::kFilters);
    request.filterIndex = 0;
    m_chosen = m_prompter.saveFile(request);
    // The timer starts even when the dialog returned an empty name, so finished still follows a
    // cancelled dialog.
    m_settle.start();
}

void CaptureFlow::cancel()
{
    m_settle.stop();
    m_chosen.clear();
}

QImage CaptureFlow::grabWindow()
{
    // Repaint first so the dialog leaves no trace, then take the whole window with its frame.
    m_window.repaint();
    QImage image;
    const QRect frame = m_window.frameGeometry();
    // An empty frame leaves the image null, and capture then reports that it cannot save.
    if (frame.isEmpty())
        return image;
    QWindow* handle = m_window.windowHandle();
    // The screen the window is on; the primary screen when the window has no native handle yet.
    QScreen* screen = handle ? handle->screen() : QGuiApplication::primaryScreen();
    if (screen)
        image = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    // Offscreen and some window systems give no screen pixels: render the window itself.
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        image = m_window.grab().toImage();
    return image;
}

void CaptureFlow::capture()
{
    // The name is taken and cleared before grabbing, so no stale name is left for the next
    // capture.
    const QString path = m_chosen;
    m_chosen.clear();
    const QImage image = grabWindow();
    if (image.isNull()) {
        m_prompter.message(QString::fromLatin1(screen_capture::kCantSave));
    } else if (!path.isEmpty()) {
        const QByteArray format = screen_capture::formatForPath(path);
        QString error;
        // formatForPath gives an empty format for a name whose extension it cannot save, and that
        // is reported as a warning.
        if (format.isEmpty()) {
            m_prompter.message(QString::fromLatin1(screen_capture::kInvalidFormat),
                               UiPrompter::Icon::Warning);
        } else if (!screen_capture::save(image, path, format, &error)) {
            m_prompter.message(
                QString::fromLatin1(screen_capture::kCantSave) +
                QString::fromLatin1(shell_texts::kFileAndReason).arg(QDir::toNativeSeparators(path), error));
        }
    }
    emit finished();
}
