#pragma once

#include <QDialog>

class UpDownField;

// Texts of the four head settings and the profile mode, as the panel and the bar show them.
struct PanelTexts {
    QString range, gain, sector, train, profile;
};

// The modeless " Settings" panel: range, gain, sector, train and profile mode with up-down
// arrows. It only reports steps; the sonar document applies them and refreshes the panel.
class CCtrlPanelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCtrlPanelDlg(QWidget* parent = nullptr);

    void refresh(const PanelTexts& texts);

    UpDownField* rangeField() const { return m_range; }
    UpDownField* gainField() const { return m_gain; }
    UpDownField* sectorField() const { return m_sector; }
    UpDownField* trainField() const { return m_train; }
    UpDownField* profileField() const { return m_profile; }

signals:
    void rangeStep(int delta);
    void gainStep(int delta);
    void sectorStep(int delta);
    void trainStep(int delta);
    void profileStep(int delta);
    void holdKey();      // H pressed while the panel has the focus
    void closedByUser(); // close box: hidden, the document clears its shown flag
    void touched();      // focus or a click: the keyboard-entry dialog hides

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

private:
    UpDownField* m_range;
    UpDownField* m_gain;
    UpDownField* m_sector;
    UpDownField* m_train;
    UpDownField* m_profile;
};
