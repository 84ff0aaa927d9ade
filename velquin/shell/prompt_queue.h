#pragma once

#include "shell/ui_prompter.h"

#include <QObject>
#include <QString>

#include <deque>

// Messages raised where the operator must not be asked (a playback step, a link callback,
// under the image lock) wait here and are shown one after another from the event loop, after
// that work has returned and released its locks.
class PromptQueue : public QObject {
    Q_OBJECT
public:
    explicit PromptQueue(UiPrompter& prompter, QObject* parent = nullptr);

    void post(const QString& text, UiPrompter::Icon icon = UiPrompter::Icon::Warning);
    // Drops what waits and takes nothing more: the program is ending.
    void close();
    bool empty() const { return m_waiting.empty(); }

private:
    struct Prompt {
        QString text;
        UiPrompter::Icon icon;
    };
    void drain();

    UiPrompter& m_prompter;
    std::deque<Prompt> m_waiting;
    bool m_draining = false;
    bool m_closed = false;
};
