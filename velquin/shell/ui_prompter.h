#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

// Every message box and file, folder and colour chooser goes through this interface so that
// tests can answer them without a modal loop. The real dialogs run a nested event loop: never
// call these from inside a step, a link callback or a paint, nor under the image lock
// (checked in debug and sanitizer builds); queue the prompt instead.
class UiPrompter {
public:
    enum class Icon { Information, Warning, Critical };

    struct FileRequest {
        QString title;
        QString directory; // starting folder
        QString proposed;  // pre-filled file name or path (save dialogs)
        QString filters;   // ";;"-separated, Qt syntax
        QString defaultSuffix;
        int filterIndex = 0; // in: selected filter; out: the one the operator used
        // Save dialogs: the dialog asks before an existing file is replaced. Off where the
        // caller has refusals to make first and asks itself.
        bool confirmOverwrite = true;
    };

    virtual ~UiPrompter() = default;

    virtual void message(const QString& text, Icon icon = Icon::Warning) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // Empty result = cancelled.
    virtual QString openFile(FileRequest& request) = 0;
    virtual QString saveFile(FileRequest& request) = 0;
    virtual QString chooseFolder(const QString& title, const QString& directory) = 0;
    // Invalid colour = cancelled.
    virtual QColor chooseColor(const QColor& initial) = 0;
    // Runs a modal dialog; true when it ended with OK.
    virtual bool runModal(QDialog& dialog) = 0;

    // The program is ending: every open dialog returns as cancelled, and every later request
    // is answered at once with cancel (No, empty name, invalid colour) without a dialog.
    virtual void closeAll() {}
    // True while one of this prompter's dialogs is open.
    virtual bool busy() const { return false; }
};

// The real dialogs, parented to the given window.
class QtUiPrompter : public UiPrompter {
public:
    explicit QtUiPrompter(QWidget* parent) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void message(const QString& text, Icon icon) override;
    bool askYesNo(const QString& text) override;
    QString openFile(FileRequest& request) override;
    QString saveFile(FileRequest& request) override;
    QString chooseFolder(const QString& title, const QString& directory) override;
    QColor chooseColor(const QColor& initial) override;
    bool runModal(QDialog& dialog) override;
    void closeAll() override;
    bool busy() const override { return !m_open.isEmpty(); }

private:
    // exec() with the dialog tracked so closeAll() can end it; Rejected once closing.
    int run(QDialog& dialog);
    QString runFileDialog(FileRequest& request, int acceptMode);

    QWidget* m_parent;
    QList<QPointer<QDialog>> m_open;
    bool m_closing = false;
};
