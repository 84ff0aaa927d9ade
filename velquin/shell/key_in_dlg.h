#pragma once

#include "shell/sonar_controls.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The modeless one-line "Input" prompt for range, gain, sector width and train angle.
class CKeyInDlg : public QDialog {
    Q_OBJECT
public:
    explicit CKeyInDlg(QWidget* parent = nullptr);

    // Sets the prompt and the kind, clears the field and gives it the focus.
    void prepare(SonarControls::KeyInKind kind, const QString& prompt);
    SonarControls::KeyInKind kind() const { return m_kind; }
    QString prompt() const;
    QString entry() const; // the first 16 characters of the field
    QLineEdit* editField() const { return m_edit; }

signals:
    void entered(SonarControls::KeyInKind kind, const QString& text);
    void closed(); // hidden; the main window takes the focus back

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
    SonarControls::KeyInKind m_kind = SonarControls::KeyInKind::Range;
};
