#include "shell/prompt_queue.h"

PromptQueue::PromptQueue(UiPrompter& prompter, QObject* parent) : QObject(parent), m_prompter(prompter) {}

void PromptQueue::post(const QString& text, UiPrompter::Icon icon)
{
    if (m_closed)
        return;
    m_waiting.push_back({text, icon});
    if (m_waiting.size() == 1 && !m_draining)
        QMetaObject::invokeMethod(this, &PromptQueue::drain, Qt::QueuedConnection);
}

void PromptQueue::close()
{
    m_closed = true;
    m_waiting.clear();
}

void PromptQueue::drain()
{
    // One box at a time, in the order raised: a prompt posted while a box is open waits for it.
    if (m_draining)
        return;
    m_draining = true;
    while (!m_waiting.empty() && !m_closed) {
        const Prompt prompt = m_waiting.front();
        m_waiting.pop_front();
        m_prompter.message(prompt.text, prompt.icon);
    }
    m_draining = false;
}
