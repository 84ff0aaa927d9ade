#pragma once

#include "display/image_lock.h"
#include "shell/ui_prompter.h"

#include <QStringList>

#include <deque>
#include <functional>

// Answers the shell's dialogs from queues and remembers every message, so tests run
// without a modal loop. An empty queue answers "cancel".
class FakePrompter : public UiPrompter {
public:
    QStringList messages;
    QStringList questions;
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<bool> yesNoAnswers;
    std::deque<QColor> colourAnswers;
    QString folderAnswer;
    FileRequest lastRequest;
    // Fills in and ends a modal dialog; returns whether it ended with OK.
    std::function<bool(QDialog&)> modal;
    // Sees each message as it is shown (the state of the program at that moment).
    std::function<void(const QString&)> onMessage;
    // Prompts that a real dialog would have run inside a step, a callback, a paint or the
    // image lock: each one could deadlock the next paint.
    int promptsInZone = 0;

    void message(const QString& text, Icon) override
    {
        promptsInZone += NoPromptZone::active() ? 1 : 0;
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    bool askYesNo(const QString& text) override
    {
        promptsInZone += NoPromptZone::active() ? 1 : 0;
        questions << text;
        return take(yesNoAnswers, false);
    }
    QString openFile(FileRequest& request) override
    {
        lastRequest = request;
        return take(openAnswers, QString());
    }
    QString saveFile(FileRequest& request) override
    {
        lastRequest = request;
        return take(saveAnswers, QString());
    }
    QString chooseFolder(const QString&, const QString&) override { return folderAnswer; }
    QColor chooseColor(const QColor&) override { return take(colourAnswers, QColor()); }
    bool runModal(QDialog& dialog) override { return modal ? modal(dialog) : false; }

private:
    template <typename T> static T take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};
