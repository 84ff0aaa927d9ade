#pragma once

#include "shell/document_dialogs.h"

#include <QPointer>

class QWidget;
class UiPrompter;

// The document's windows and dialogs, parented to the main window: the settings panel, the
// keyboard-entry box and the diagnostics window from the start, the setting dialogs on demand.
class DialogRunner : public DocumentDialogs {
public:
    DialogRunner(QWidget& window, UiPrompter& prompter);

    CCtrlPanelDlg* panel() const override { return m_panel; }
    CKeyInDlg* keyIn() const override { return m_keyIn; }
    CDiagDlg* diagnostics() const override { return m_diag; }

    std::optional<PipeParameters>
    pipeParameters(const PipeParameters& start, int units,
                   const std::function<void(const PipeParameters&)>& liveChange) override;
    std::optional<ComPortChoice> comPorts(const ComPortChoice& start, const QVector<int>& available,
                                          int heldPrdPort) override;
    std::optional<QString> ipAddress(const QString& current) override;
    std::optional<double> minimumRange(double metres, const std::function<void(double)>& liveChange) override;
    std::optional<double> soundVelocity(double metresPerSecond, bool playback) override;

private:
    QWidget& m_window;
    UiPrompter& m_prompter;
    // Made in this order, as the windows stack.
    QPointer<CDiagDlg> m_diag;
    QPointer<CKeyInDlg> m_keyIn;
    QPointer<CCtrlPanelDlg> m_panel;
};
