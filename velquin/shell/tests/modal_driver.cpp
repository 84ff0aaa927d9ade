/*
 * A 20 ms timer checks the application's active modal widget and answers it from a queue of
 * scripted steps, consuming them strictly in the order the expect and terminate calls added them.
 * Each answered widget is remembered so a later tick does not answer it again. A modal that does
 * not match the front step is logged in unexpected and, if it is a dialog, rejected. A file
 * dialog's own overwrite question is confirmed outside the script and counted. A separate watchdog
 * thread ends the process when the event loop stops turning or a deadline passes.
 */
#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
long long nowMs()
{
    // The steady clock keeps stall and deadline checks unaffected by wall-clock changes.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Queued, so a dialog opened by the answer runs its loop outside this driver's timer.
void clickLater(QAbstractButton* button)
{
    if (button)
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}
} // namespace

ModalDriver::ModalDriver()
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::look);
    m_timer.start();
}

void ModalDriver::expectFile(const QString& title, const QString& path)
{
    Step step;
    step.kind = Step::Kind::File;
    step.expect = title;
    step.path = path;
    m_script.push_back(step);
}

void ModalDriver::expectMessage(const QString& part, std::function<bool()> ready)
{
    Step step;
    step.expect = part;
    step.ready = std::move(ready);
    m_script.push_back(step);
}

void ModalDriver::expectQuestionNo(const QString& part)
{
    Step step;
    step.expect = part;
    step.no = true;
    m_script.push_back(step);
}

void ModalDriver::expectDialog(const QString& title, std::function<void(QDialog&)> fill)
{
    Step step;
    step.kind = Step::Kind::Dialog;
    step.expect = title;
    step.fill = std::move(fill);
    m_script.push_back(step);
}

void ModalDriver::terminateAtMessage(const QString& part)
{
    Step step;
    step.expect = part;
    step.terminate = true;
    m_script.push_back(step);
}

void ModalDriver::look()
{
    QWidget* modal = QApplication::activeModalWidget();
    m_answered.removeAll(nullptr);
    if (!modal || !modal->isVisible() || m_answered.contains(modal))
        return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* files = qobject_cast<QFileDialog*>(modal);
    // The save dialog's own overwrite question: the operator means to replace the file.
    if (box && qobject_cast<QFileDialog*>(box->parentWidget())) {
        m_answered << box;
        ++overwriteQuestions;
        clickLater(box->button(QMessageBox::Yes));
        return;
    }
    // Only the front step is compared, so a modal that belongs to a later step counts as
    // unexpected.
    const Step* step = m_script.empty() ? nullptr : &m_script.front();
    auto* own = !box && !files ? qobject_cast<QDialog*>(modal) : nullptr;
    const bool matches =
        step && ((box && step->kind == Step::Kind::Message && box->text().contains(step->expect)) ||
                 (files && step->kind == Step::Kind::File && files->windowTitle() == step->expect) ||
                 (own && step->kind == Step::Kind::Dialog && own->windowTitle() == step->expect));
    // On a mismatch the step is not popped, so the script keeps waiting for the modal it expects.
    if (!matches) {
        unexpected << (box ? box->text() : modal->windowTitle());
        m_answered << modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return;
    }
    // A step that is not ready leaves the modal unmarked, and the next tick, 20 ms later, tries
    // again.
    if (step->ready && !step->ready())
        return;
    m_answered << modal;
    if (own) {
        seen << own->windowTitle();
        if (step->fill)
            step->fill(*own);
        QMetaObject::invokeMethod(own, "accept", Qt::QueuedConnection);
    } else if (box) {
        seen << box->text();
        if (step->no)
            clickLater(box->button(QMessageBox::No));
        else if (step->terminate) {
            // Instead of answering the box, this records when termination began and raises SIGTERM
            // in this process; the step is still popped.
            m_terminated.start();
            std::raise(SIGTERM);
        } else
            clickLater(box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)
                                                     : box->button(QMessageBox::Ok));
    } else {
        seen << files->windowTitle();
        // The name field is found by object name; if it is absent, the dialog is accepted without
        // the scripted path.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(step->path);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    }
    m_script.pop_front();
}

StallWatchdog::StallWatchdog(long long deadlineMs)
{
    // The deadline is fixed here. The beat timer runs on the thread that built the watchdog and
    // refreshes m_lastBeatMs every 50 ms. The thread checks every 100 ms, so a gap over 2000 ms
    // means that event loop has stalled.
    const long long deadline = nowMs() + deadlineMs;
    m_lastBeatMs = nowMs();
    m_beat.setInterval(50);
    QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeatMs = nowMs(); });
    m_beat.start();
    m_thread = std::thread([this, deadline] {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!m_stop && nowMs() - m_lastBeatMs > 2000) {
                std::fprintf(stderr,
                             "FAILED: the event loop did not turn for 2 s (a dialog or paint deadlocked)\n");
                std::fflush(stderr);
                // _Exit ends the process at once, without destructors or atexit handlers, so a
                // hung loop cannot block the exit.
                std::_Exit(1);
            }
            if (!m_stop && nowMs() > deadline) {
                std::fprintf(stderr, "FAILED: the test did not finish in time (a dialog stayed open)\n");
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    });
}

StallWatchdog::~StallWatchdog()
{
    // The thread sees the flag within one 100 ms sleep; join waits for it before the members it
    // reads are destroyed.
    m_stop = true;
    m_thread.join();
}
