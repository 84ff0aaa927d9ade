#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>

class QDialog;
class QWidget;

// Answers the real modal dialogs the way an operator would: it watches for the active modal
// widget from the event loop (so it also runs inside their nested loops) and answers each in
// the order of its script. A file dialog gets its file name typed and Return; a message box
// gets its OK or Yes button. Anything not in the script is recorded and cancelled.
class ModalDriver : public QObject {
public:
    struct Step {
        enum class Kind { File, Message, Dialog };
        Kind kind = Kind::Message;
        QString expect; // the file dialog's title, or a part of the message text
        QString path;   // typed into a file dialog
        // Called at each look while the dialog is open; the answer waits until it says true.
        std::function<bool()> ready;
        // Instead of answering: SIGTERM to this process, as the operator's desktop would.
        bool terminate = false;
        bool no = false;                    // a question answered No
        std::function<void(QDialog&)> fill; // a dialog of the program's own, filled in and accepted
    };

    ModalDriver();
    void expectFile(const QString& title, const QString& path);
    void expectMessage(const QString& part, std::function<bool()> ready = {});
    void terminateAtMessage(const QString& part);
    // A Yes/No question answered No.
    void expectQuestionNo(const QString& part);
    // A dialog of the program's own, by its title: fill sets its fields, then OK.
    void expectDialog(const QString& title, std::function<void(QDialog&)> fill);
    bool done() const { return m_script.empty(); }
    // Milliseconds since the driver sent SIGTERM (-1: not sent).
    qint64 sinceTermination() const { return m_terminated.isValid() ? m_terminated.elapsed() : -1; }

    QStringList seen;           // every dialog answered: title, or the message text
    int overwriteQuestions = 0; // the save dialog's own "replace it?" questions, answered Yes
    QStringList unexpected;     // dialogs not in the script (cancelled)

private:
    void look();

    std::deque<Step> m_script;
    QTimer m_timer;
    // Answered, their loops perhaps not yet ended: a file dialog is active again for a moment
    // after its own overwrite question closes.
    QList<QPointer<QWidget>> m_answered;
    QElapsedTimer m_terminated;
};

// Fails the test program when the user-interface thread's event loop does not turn for 2 s
// (a dialog or paint that deadlocks never returns, so the test cannot fail by itself), or
// when the test is still running after deadlineMs (a dialog left open for good).
class StallWatchdog {
public:
    explicit StallWatchdog(long long deadlineMs = 60000);
    ~StallWatchdog();

private:
    QTimer m_beat;
    std::atomic<long long> m_lastBeatMs{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
