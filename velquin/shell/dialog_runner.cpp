/*
 * Creates the three modeless windows once, parented to the main window, and runs each setting
 * dialog on the stack through the prompter. A dialog's values are returned only when runModal
 * reports acceptance, otherwise nothing.
 */
#include "shell/dialog_runner.h"

#include "shell/ctrl_panel_dlg.h"
#include "shell/diag_dlg.h"
#include "shell/key_in_dlg.h"
#include "shell/ui_prompter.h"

namespace {
// Small dialogs open beside the main window's right edge.
constexpr int kRightGap = 6; // pixels
constexpr int kTopGap = 90;  // pixels
} // namespace

DialogRunner::DialogRunner(QWidget& window, UiPrompter& prompter)
    : m_window(window), m_prompter(prompter), m_diag(new CDiagDlg(&window)), m_keyIn(new CKeyInDlg(&window)),
      m_panel(new CCtrlPanelDlg(&window))
{
    // Sized from its layout now, before it is first shown.
    m_panel->adjustSize();
}

std::optional<PipeParameters>
DialogRunner::pipeParameters(const PipeParameters& start, int units,
                             const std::function<void(const PipeParameters&)>& liveChange)
{
    CCircleDiameterDlg dialog(start, units, &m_window);
    // The dialog is the connection's context, so the callback is disconnected when the dialog is
    // destroyed at return.
    QObject::connect(&dialog, &CCircleDiameterDlg::liveChange, &dialog, liveChange);
    placeBeside(&dialog, &m_window, kRightGap, kTopGap);
    // Values are read only after acceptance; a cancelled dialog leaves the caller's start values
    // in force.
    if (!m_prompter.runModal(dialog))
        return std::nullopt;
    return dialog.values();
}

std::optional<ComPortChoice> DialogRunner::comPorts(const ComPortChoice& start, const QVector<int>& available,
                                                    int heldPrdPort)
{
    // Unlike the pipe, range and sound-velocity dialogs, this one is not placed with the gaps.
    CComPortDlg dialog(start, available, heldPrdPort, m_prompter, &m_window);
    if (!m_prompter.runModal(dialog))
        return std::nullopt;
    return dialog.choice();
}

std::optional<QString> DialogRunner::ipAddress(const QString& current)
{
    CIPAddressDlg dialog(current, &m_window);
    if (!m_prompter.runModal(dialog))
        return std::nullopt;
    return dialog.address();
}

std::optional<double> DialogRunner::minimumRange(double metres, const std::function<void(double)>& liveChange)
{
    CPPMRDlg dialog(metres, m_prompter, &m_window);
    QObject::connect(&dialog, &CPPMRDlg::liveChange, &dialog, liveChange);
    placeBeside(&dialog, &m_window, kRightGap, kTopGap);
    if (!m_prompter.runModal(dialog))
        return std::nullopt;
    return dialog.range();
}

std::optional<double> DialogRunner::soundVelocity(double metresPerSecond, bool playback)
{
    CSoundVDlg dialog(metresPerSecond, playback, m_prompter, &m_window);
    placeBeside(&dialog, &m_window, kRightGap, kTopGap);
    if (!m_prompter.runModal(dialog))
        return std::nullopt;
    return dialog.speed();
}
