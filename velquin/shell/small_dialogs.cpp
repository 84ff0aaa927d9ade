/*
 * Builds the small setting dialogs on top of the value rules. Each dialog keeps a working copy of
 * its values, changes it on spin steps and clicks, and on OK reads the edited text back through
 * the rules. The pipe and minimum range dialogs emit liveChange after each spin step that takes
 * effect. placeBeside places a dialog against a window's right edge.
 */
#include "shell/small_dialogs.h"

#include "shell/small_dialog_rules.h"
#include "shell/ui_prompter.h"
#include "shell/up_down_field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

void placeBeside(QWidget* dialog, const QWidget* window, int right, int top)
{
    // Without both widgets nothing is moved.
    if (!dialog || !window)
        return;
    const QRect frame = window->frameGeometry();
    // The dialog is sized first, so the width used below is its laid-out width.
    dialog->adjustSize();
    const QSize size = dialog->frameGeometry().size();
    // QRect::right() is left plus width minus one, hence the +1: a frame right of 1000, an offset
    // of 20 and a width of 300 give x = 681.
    dialog->move(frame.right() - right - size.width() + 1, frame.top() + top);
}

// --- pipe parameter

CCircleDiameterDlg::CCircleDiameterDlg(const PipeParameters& start, int units, QWidget* parent)
    : QDialog(parent), m_values(start), m_units(units),
      m_unitLabel(new QLabel(pipe_units::unitLabel(units), this)),
      m_circle(new QRadioButton(QStringLiteral("Circle"), this)),
      m_horseShoe(new QRadioButton(QStringLiteral("HorseShoe"), this)), m_diameter(new UpDownField(this)),
      m_width(new UpDownField(this)), m_height(new UpDownField(this))
{
    setWindowTitle(QStringLiteral("Input Pipe Parameter"));
    // Exclusivity is handled by the click handlers below, which set both checks and the shape
    // together; a starting shape other than 0 or 1 shows neither button checked.
    m_circle->setAutoExclusive(false);
    m_horseShoe->setAutoExclusive(false);
    m_circle->setChecked(start.shape == 0);
    m_horseShoe->setChecked(start.shape == 1);
    connect(m_circle, &QRadioButton::clicked, this, [this] {
        m_values.shape = 0;
        m_circle->setChecked(true);
        m_horseShoe->setChecked(false);
    });
    connect(m_horseShoe, &QRadioButton::clicked, this, [this] {
        m_values.shape = 1;
        m_horseShoe->setChecked(true);
        m_circle->setChecked(false);
    });

    const std::pair<UpDownField*, double> shown[] = {
        {m_diameter, start.diameter}, {m_width, start.width}, {m_height, start.height}};
    for (const auto& [field, value] : shown) {
        field->setEditable(true);
        field->setText(pipe_units::show(value, units));
    }
    // Each field steps its own member of m_values and shows the new value in the chosen unit.
    connect(m_diameter, &UpDownField::stepped, this,
            [this](int d) { spin(m_values.diameter, m_diameter, d); });
    connect(m_width, &UpDownField::stepped, this, [this](int d) { spin(m_values.width, m_width, d); });
    connect(m_height, &UpDownField::stepped, this, [this](int d) { spin(m_values.height, m_height, d); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Diameter:"), m_diameter);
    form->addRow(QStringLiteral("Width:"), m_width);
    form->addRow(QStringLiteral("Height:"), m_height);
    auto* shapes = new QHBoxLayout;
    shapes->addWidget(m_circle);
    shapes->addWidget(m_horseShoe);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CCircleDiameterDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_unitLabel);
    layout->addLayout(shapes);
    layout->addLayout(form);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString CCircleDiameterDlg::unitLabel() const
{
    return m_unitLabel->text();
}

void CCircleDiameterDlg::spin(double& value, UpDownField* field, int delta)
{
    // A step at a limit changes nothing and emits nothing.
    if (!pipe_units::spinStep(value, delta, m_units))
        return;
    field->setText(pipe_units::show(value, m_units));
    // The whole set of values is emitted, shape included.
    emit liveChange(m_values);
}

void CCircleDiameterDlg::accept()
{
    // Typed text replaces the stepped values; text that is unreadable or outside 0..12 m becomes
    // 12 with no message, so OK always closes the dialog.
    m_values.diameter = pipe_units::parseOk(m_diameter->text(), m_units);
    m_values.width = pipe_units::parseOk(m_width->text(), m_units);
    m_values.height = pipe_units::parseOk(m_height->text(), m_units);
    QDialog::accept();
}

// --- COM ports

CComPortDlg::CComPortDlg(const ComPortChoice& start, const QVector<int>& availablePorts, int heldPrdPort,
                         UiPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_choice(start), m_prompter(prompter), m_sonarList(new QComboBox(this)),
      m_prdList(new QComboBox(this)), m_baudList(new QComboBox(this)),
      m_enable(new QCheckBox(QStringLiteral("Enable"), this)),
      m_rtsEnable(new QRadioButton(QStringLiteral("RTS Enable"), this)),
      m_autoEnable(new QRadioButton(QStringLiteral("Auto Enable"), this))
{
    setWindowTitle(QStringLiteral("COM Port Setup"));
    m_rtsEnable->setChecked(start.rts == 1);
    m_autoEnable->setChecked(start.rts != 1);
    // Available ports go into both lists; the held port, if it is not available, still appears in
    // the orientation list only, and it is selected there.
    for (int port = 1; port <= 32; ++port) {
        const QString entry = QStringLiteral("COM%1").arg(port);
        if (availablePorts.contains(port)) {
            m_sonarList->addItem(entry);
            m_prdList->addItem(entry);
        } else if (port == heldPrdPort) {
            m_prdList->addItem(entry);
            m_prdList->setCurrentIndex(m_prdList->count() - 1);
        }
    }
    // The sonar list starts without a selection, so sonarPort changes only when the operator picks
    // an entry.
    m_sonarList->setCurrentIndex(-1);
    if (heldPrdPort == 0)
        m_prdList->setCurrentIndex(m_prdList->findText(QStringLiteral("COM%1").arg(start.prdPort)));
    for (int baud : com_port_rules::kBaudList)
        m_baudList->addItem(QString::number(baud));
    // The stored index is used directly as a position in kBaudList order.
    m_baudList->setCurrentIndex(start.baudIndex);
    m_enable->setChecked(start.prdEnabled != 0);

    connect(m_sonarList, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { selectSonarEntry(m_sonarList->itemText(index)); });
    connect(m_prdList, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const int number = com_port_rules::portNumber(m_prdList->itemText(index));
        // Entries that do not read as a positive port number leave the choice unchanged.
        if (number > 0)
            m_choice.prdPort = number;
    });
    connect(m_baudList, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { m_choice.baudIndex = index; });
    connect(m_rtsEnable, &QRadioButton::clicked, this, [this] { m_choice.rts = 1; });
    connect(m_autoEnable, &QRadioButton::clicked, this, [this] { m_choice.rts = 0; });
    connect(m_enable, &QCheckBox::toggled, this, [this](bool on) {
        m_choice.prdEnabled = on ? 1 : 0;
        // Turning the orientation input on or off enables or disables its port and baud lists at
        // once.
        applyEnabling();
    });

    auto* sonarGroup = new QGroupBox(QStringLiteral("Sonar Head (115200, N, 8, 1)"), this);
    auto* sonarForm = new QFormLayout(sonarGroup);
    sonarForm->addRow(QStringLiteral("COM:"), m_sonarList);
    sonarForm->addRow(m_rtsEnable);
    sonarForm->addRow(m_autoEnable);
    auto* prdGroup = new QGroupBox(QStringLiteral("Orientation Input (38400, N, 8, 1)"), this);
    auto* prdForm = new QFormLayout(prdGroup);
    prdForm->addRow(m_enable);
    prdForm->addRow(QStringLiteral("COM:"), m_prdList);
    prdForm->addRow(QStringLiteral("Baud:"), m_baudList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sonarGroup);
    layout->addWidget(prdGroup);
    layout->addWidget(buttons);
    // The initial enabled states come from the starting choice.
    applyEnabling();
}

void CComPortDlg::selectSonarEntry(const QString& entry)
{
    const int number = com_port_rules::portNumber(entry);
    if (!com_port_rules::portInRange(number)) {
        // Out-of-range entries are reported and the previous sonar port is kept.
        m_prompter.message(QString::fromLatin1(com_port_rules::kOutOfRange));
        return;
    }
    m_choice.sonarPort = number;
}

void CComPortDlg::applyEnabling()
{
    const bool prd = m_choice.prdEnabled != 0;
    m_prdList->setEnabled(prd);
    m_baudList->setEnabled(prd);
    // sonarType is set only from the starting choice, so the sonar controls keep one enabled state
    // while the dialog is open.
    const bool serialHead = m_choice.sonarType == 0;
    m_sonarList->setEnabled(serialHead);
    m_rtsEnable->setEnabled(serialHead);
    m_autoEnable->setEnabled(serialHead);
}

// --- IP address

CIPAddressDlg::CIPAddressDlg(const QString& address, QWidget* parent) : QDialog(parent), m_address(address)
{
    setWindowTitle(QStringLiteral("Change IP Address"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("IP Address:"), this));
    // Fields for which split returned nothing start empty.
    const QVector<int> parts = ip_address_rules::split(address);
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setValidator(new QIntValidator(0, 255, m_fields[i]));
        m_fields[i]->setMaxLength(3);
        m_fields[i]->setFixedWidth(40);
        if (i < parts.size())
            m_fields[i]->setText(QString::number(parts.at(i)));
        row->addWidget(m_fields[i]);
        if (i < 3)
            row->addWidget(new QLabel(QStringLiteral("."), this));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIPAddressDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CIPAddressDlg::accept()
{
    int value[4];
    for (int i = 0; i < 4; ++i)
        value[i] = std::clamp(m_fields[i]->text().toInt(), 0, 255);
    // The address changes only on OK; Cancel leaves the one passed in.
    m_address = ip_address_rules::join(value[0], value[1], value[2], value[3]);
    QDialog::accept();
}

// --- profile minimum range

namespace {
// Adds a "Default" button with the reset role beside OK and Cancel, and hands that button back so
// each dialog can connect it.
QDialogButtonBox* okDefaultCancel(QDialog* dialog, QPushButton** defaultButton)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    *defaultButton = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
} // namespace

CPPMRDlg::CPPMRDlg(double metres, UiPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_range(metres), m_prompter(prompter), m_field(new UpDownField(this))
{
    setWindowTitle(QStringLiteral("Set Profile Minimum Range:"));
    m_field->setEditable(true);
    m_field->setText(min_range_rules::show(metres));
    connect(m_field, &UpDownField::stepped, this, [this](int delta) {
        // A step at a limit is ignored; a step that is taken updates the text and previews the new
        // range.
        if (!min_range_rules::spinStep(m_range, delta))
            return;
        m_field->setText(min_range_rules::show(m_range));
        emit liveChange(m_range);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Profile Minimum Range:"), this));
    row->addWidget(m_field);
    row->addWidget(new QLabel(QStringLiteral("m"), this));
    QPushButton* defaultButton = nullptr;
    auto* buttons = okDefaultCancel(this, &defaultButton);
    connect(defaultButton, &QPushButton::clicked, this, &CPPMRDlg::pressDefault);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CPPMRDlg::pressDefault()
{
    // Default sets 0.0 without emitting liveChange.
    m_range = 0.0;
    m_field->setText(min_range_rules::show(0.0));
}

void CPPMRDlg::accept()
{
    // The range is written only when the text is valid; otherwise a message is shown and the
    // dialog stays open.
    if (!min_range_rules::parseOk(m_field->text(), m_range)) {
        m_prompter.message(QString::fromLatin1(min_range_rules::kWrongInput));
        return;
    }
    QDialog::accept();
}

// --- sound velocity

CSoundVDlg::CSoundVDlg(double speed, bool playback, UiPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_speed(speed), m_playback(playback), m_prompter(prompter),
      m_field(new UpDownField(this))
{
    setWindowTitle(QStringLiteral("Input Sound Velocity"));
    m_field->setEditable(true);
    m_field->setText(sound_velocity_rules::show(speed));
    connect(m_field, &UpDownField::stepped, this, [this](int delta) {
        // During playback spin steps are ignored, but typing and Default still change the value;
        // steps emit no live change here.
        if (m_playback || !sound_velocity_rules::spinStep(m_speed, delta))
            return;
        m_field->setText(sound_velocity_rules::show(m_speed));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sound Velocity:"), this));
    row->addWidget(m_field);
    row->addWidget(new QLabel(QStringLiteral("m/s"), this));
    QPushButton* defaultButton = nullptr;
    auto* buttons = okDefaultCancel(this, &defaultButton);
    connect(defaultButton, &QPushButton::clicked, this, &CSoundVDlg::pressDefault);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void CSoundVDlg::pressDefault()
{
    // Default restores 1500.0 m/s.
    m_speed = sound_velocity_rules::kDefault;
    m_field->setText(sound_velocity_rules::show(m_speed));
}

void CSoundVDlg::accept()
{
    // An invalid or out-of-range speed keeps the dialog open after the message, and m_speed keeps
    // its last valid value.
    if (!sound_velocity_rules::parseOk(m_field->text(), m_speed)) {
        m_prompter.message(QString::fromLatin1(sound_velocity_rules::kWrongInput));
        return;
    }
    QDialog::accept();
}
