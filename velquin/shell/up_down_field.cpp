/*
 * Builds a line edit with a stacked pair of small arrow buttons and turns arrow clicks into
 * stepped(+1) or stepped(-1); the owner applies each step and writes the value back through
 * setText.
 */
#include "shell/up_down_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

UpDownField::UpDownField(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    // Starts read-only and out of the focus chain; setEditable reverses both.
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_edit->setMinimumWidth(80);

    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up, down}) {
        // Auto-repeat makes a held arrow emit clicked again and again, so each repeat is one more
        // step.
        button->setAutoRepeat(true);
        button->setFixedSize(18, 11);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::released, this, &UpDownField::released);
    }
    connect(up, &QToolButton::clicked, this, [this] { emit stepped(+1); });
    connect(down, &QToolButton::clicked, this, [this] { emit stepped(-1); });

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit, 1);
    layout->addLayout(arrows);
}

void UpDownField::setText(const QString& text)
{
    // Skipping equal text keeps QLineEdit::setText from moving the cursor and clearing the undo
    // history while the user edits.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void UpDownField::setEditable(bool editable)
{
    m_edit->setReadOnly(!editable);
    m_edit->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

QString UpDownField::text() const
{
    return m_edit->text();
}
