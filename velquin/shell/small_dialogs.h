#pragma once

#include <QDialog>
#include <QVector>

class QLabel;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QComboBox;
class UiPrompter;
class UpDownField;

// Pipe overlay size and shape, in metres.
struct PipeParameters {
    double diameter = 1.0;
    double width = 1.6;
    double height = 2.0;
    int shape = 0; // 0 circle, 1 horseshoe
};

// "Input Pipe Parameter": values shown and typed in the display unit. Spin steps change the
// document at once (liveChange); OK returns the typed values.
class CCircleDiameterDlg : public QDialog {
    Q_OBJECT
public:
    CCircleDiameterDlg(const PipeParameters& start, int units, QWidget* parent = nullptr);
    PipeParameters values() const { return m_values; }
    UpDownField* diameterField() const { return m_diameter; }
    UpDownField* widthField() const { return m_width; }
    UpDownField* heightField() const { return m_height; }
    QString unitLabel() const;
    QRadioButton* circleButton() const { return m_circle; }
    QRadioButton* horseShoeButton() const { return m_horseShoe; }

signals:
    void liveChange(const PipeParameters& values);

public slots:
    void accept() override;

private:
    void spin(double& value, UpDownField* field, int delta);

    PipeParameters m_values;
    int m_units;
    QLabel* m_unitLabel;
    QRadioButton* m_circle;
    QRadioButton* m_horseShoe;
    UpDownField* m_diameter;
    UpDownField* m_width;
    UpDownField* m_height;
};

struct ComPortChoice {
    int sonarPort = 1;
    int rts = 0;
    int prdEnabled = 0;
    int prdPort = 3;
    int baudIndex = 0;
    int sonarType = 1;
};

// "COM Port Setup": the sonar port (disabled for the network head) and the orientation input.
class CComPortDlg : public QDialog {
    Q_OBJECT
public:
    // availablePorts: COM numbers that could be opened; heldPrdPort: the orientation port the
    // document holds open (listed and selected although it cannot be opened), or 0.
    CComPortDlg(const ComPortChoice& start, const QVector<int>& availablePorts, int heldPrdPort,
                UiPrompter& prompter, QWidget* parent = nullptr);
    ComPortChoice choice() const { return m_choice; }

    QComboBox* sonarList() const { return m_sonarList; }
    QComboBox* prdList() const { return m_prdList; }
    QComboBox* baudList() const { return m_baudList; }
    QCheckBox* enableBox() const { return m_enable; }
    QRadioButton* rtsButton() const { return m_rtsEnable; }
    QRadioButton* autoButton() const { return m_autoEnable; }

    // Selecting an entry of the sonar list as the operator would.
    void selectSonarEntry(const QString& entry);

private:
    void applyEnabling();

    ComPortChoice m_choice;
    UiPrompter& m_prompter;
    QComboBox* m_sonarList;
    QComboBox* m_prdList;
    QComboBox* m_baudList;
    QCheckBox* m_enable;
    QRadioButton* m_rtsEnable;
    QRadioButton* m_autoEnable;
};

// "Change IP Address": four numeric fields.
class CIPAddressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CIPAddressDlg(const QString& address, QWidget* parent = nullptr);
    QString address() const { return m_address; }
    QLineEdit* field(int i) const { return m_fields[i]; }

public slots:
    void accept() override;

private:
    QString m_address;
    QLineEdit* m_fields[4] = {};
};

// "Set Profile Minimum Range:": spin steps change the document at once (liveChange).
class CPPMRDlg : public QDialog {
    Q_OBJECT
public:
    CPPMRDlg(double metres, UiPrompter& prompter, QWidget* parent = nullptr);
    double range() const { return m_range; }
    UpDownField* field() const { return m_field; }
    void pressDefault();

signals:
    void liveChange(double metres);

public slots:
    void accept() override;

private:
    double m_range;
    UiPrompter& m_prompter;
    UpDownField* m_field;
};

// "Input Sound Velocity": the document changes only on OK.
class CSoundVDlg : public QDialog {
    Q_OBJECT
public:
    CSoundVDlg(double speed, bool playback, UiPrompter& prompter, QWidget* parent = nullptr);
    double speed() const { return m_speed; }
    UpDownField* field() const { return m_field; }
    void pressDefault();

public slots:
    void accept() override;

private:
    double m_speed;
    bool m_playback;
    UiPrompter& m_prompter;
    UpDownField* m_field;
};

// Moves a dialog so that its right edge is `right` pixels left of the window's right edge and
// its top `top` pixels below the window's top; its size stays.
void placeBeside(QWidget* dialog, const QWidget* window, int right, int top);
