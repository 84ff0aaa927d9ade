#pragma once

#include "shell/small_dialogs.h"

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class CCtrlPanelDlg;
class CDiagDlg;
class CKeyInDlg;

// The windows and dialogs the document works with, made by the shell's frame: the document
// creates no widget. The three modeless windows live as long as the main window. Each setting
// dialog runs modally through the prompter (so never inside a step, a callback or a paint) and
// returns the values typed, or nothing when cancelled.
class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;

    virtual CCtrlPanelDlg* panel() const = 0;
    virtual CKeyInDlg* keyIn() const = 0;
    virtual CDiagDlg* diagnostics() const = 0;

    // liveChange: each step of a spin arrow, before OK.
    virtual std::optional<PipeParameters>
    pipeParameters(const PipeParameters& start, int units,
                   const std::function<void(const PipeParameters&)>& liveChange) = 0;
    // available: the COM port numbers that open now; heldPrdPort: the one this program holds.
    virtual std::optional<ComPortChoice> comPorts(const ComPortChoice& start, const QVector<int>& available,
                                                  int heldPrdPort) = 0;
    virtual std::optional<QString> ipAddress(const QString& current) = 0;
    virtual std::optional<double> minimumRange(double metres,
                                               const std::function<void(double)>& liveChange) = 0;
    virtual std::optional<double> soundVelocity(double metresPerSecond, bool playback) = 0;
};
