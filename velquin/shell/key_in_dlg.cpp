/*
 * A non-blocking tool window asks for one line of text. prepare() readies it for one kind of
 * entry. OK or Enter reports the first 16 characters through entered() and then closed(). Esc or
 * the window's close button only hides it and emits closed().
 */
#include "shell/key_in_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CKeyInDlg::CKeyInDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_prompt(new QLabel(QStringLiteral("Key In "), this)),
      m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Input"));
    setModal(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // As the dialog's default button, OK is pressed when Enter is hit in the line edit, so Enter
    // submits the entry.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CKeyInDlg::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(m_edit, 1);
    row->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addLayout(row);
    m_prompt->setMinimumWidth(260);
}

void CKeyInDlg::prepare(SonarControls::KeyInKind kind, const QString& prompt)
{
    m_kind = kind;
    m_prompt->setText(prompt);
    m_edit->clear();
    m_edit->setFocus();
}

QString CKeyInDlg::prompt() const
{
    return m_prompt->text();
}

QString CKeyInDlg::entry() const
{
    return m_edit->text().left(16);
}

void CKeyInDlg::accept()
{
    // The entry is read before hiding, and entered() goes out before closed(). The value is
    // therefore handled before the main window takes the focus back.
    const QString text = entry();
    hide();
    emit entered(m_kind, text);
    emit closed();
}

void CKeyInDlg::reject()
{
    hide();
    emit closed();
}

void CKeyInDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the dialog alive for reuse. Routing through reject() still hides it
    // and emits closed().
    event->ignore();
    reject();
}
