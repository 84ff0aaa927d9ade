#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;
class UiPrompter;

// Save Screen: the name from the save dialog, then the whole window with its frame once the
// window system has taken the dialog away, then the file in the format the name asks for.
// The wait is a timer, not a nested event loop, so nothing else runs inside the command.
class CaptureFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150; // the window system removes the dialog asynchronously

    CaptureFlow(QWidget& window, UiPrompter& prompter, QObject* parent = nullptr);

    // Asks for the name; the picture follows after the settle time. Ignored while one is pending.
    void start(const QString& directory);
    bool pending() const { return m_settle.isActive(); }
    // The window is closing: the pending picture is not taken.
    void cancel();

signals:
    // Written, refused or cancelled by the operator.
    void finished();

private:
    void capture();
    QImage grabWindow();

    QWidget& m_window;
    UiPrompter& m_prompter;
    QTimer m_settle;
    QString m_chosen;
};
