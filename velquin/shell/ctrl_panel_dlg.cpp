/*
 * Shows five up-down fields in a modeless tool window and turns their steps, the H key, closing
 * and activation into signals. The dialog changes no setting; the document applies each step and
 * sends new texts back through refresh.
 */
#include "shell/ctrl_panel_dlg.h"

#include "shell/up_down_field.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>

CCtrlPanelDlg::CCtrlPanelDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_range(new UpDownField(this)), m_gain(new UpDownField(this)),
      m_sector(new UpDownField(this)), m_train(new UpDownField(this)), m_profile(new UpDownField(this))
{
    setWindowTitle(QStringLiteral(" Settings"));
    setModal(false);
    auto* form = new QFormLayout(this);
    form->setContentsMargins(6, 6, 6, 6);
    form->addRow(QStringLiteral("Range:"), m_range);
    form->addRow(QStringLiteral("Gain:"), m_gain);
    form->addRow(QStringLiteral("Sector:"), m_sector);
    form->addRow(QStringLiteral("Train:"), m_train);
    form->addRow(QStringLiteral("Profile:"), m_profile);
    // Each field's stepped signal is forwarded signal-to-signal to the matching step signal.
    connect(m_range, &UpDownField::stepped, this, &CCtrlPanelDlg::rangeStep);
    connect(m_gain, &UpDownField::stepped, this, &CCtrlPanelDlg::gainStep);
    connect(m_sector, &UpDownField::stepped, this, &CCtrlPanelDlg::sectorStep);
    connect(m_train, &UpDownField::stepped, this, &CCtrlPanelDlg::trainStep);
    connect(m_profile, &UpDownField::stepped, this, &CCtrlPanelDlg::profileStep);
    // Connected after the step forwarding, so a field's step signal reaches its receivers before
    // touched does.
    for (UpDownField* field : {m_range, m_gain, m_sector, m_train, m_profile})
        connect(field, &UpDownField::stepped, this, &CCtrlPanelDlg::touched);
}

void CCtrlPanelDlg::refresh(const PanelTexts& texts)
{
    m_range->setText(texts.range);
    m_gain->setText(texts.gain);
    m_sector->setText(texts.sector);
    m_train->setText(texts.train);
    m_profile->setText(texts.profile);
}

void CCtrlPanelDlg::keyPressEvent(QKeyEvent* event)
{
    // H is consumed here and never reaches QDialog's own key handling.
    if (event->key() == Qt::Key_H) {
        emit holdKey();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CCtrlPanelDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open to Qt; it is only hidden, so the same fields are
    // reused on the next show.
    event->ignore();
    hide();
    emit closedByUser();
}

void CCtrlPanelDlg::reject()
{
    // Escape hides like the close box; the panel lives as long as the program.
    hide();
    emit closedByUser();
}

bool CCtrlPanelDlg::event(QEvent* event)
{
    // Activation and presses in the client or title area all count as touched; the event still
    // goes on to QDialog.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::NonClientAreaMouseButtonPress)
        emit touched();
    return QDialog::event(event);
}
