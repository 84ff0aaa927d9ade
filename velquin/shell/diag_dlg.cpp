/*
 * Lays out one label and one value per diagnostics row and writes the model's change lists into
 * the value labels, counting writes per row. The model decides what changed; the dialog only
 * writes.
 */
#include "shell/diag_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>

CDiagDlg::CDiagDlg(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Diagnostics:"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);
    for (int row = 0; row < DiagModel::RowCount; ++row) {
        grid->addWidget(new QLabel(DiagModel::label(static_cast<DiagModel::Row>(row)), this), row, 0);
        m_values[row] = new QLabel(this);
        m_values[row]->setMinimumWidth(130);
        grid->addWidget(m_values[row], row, 1);
    }
    // Before any update, every row except shot rate and loop time reads n/a; those two stay blank.
    resetValues();
}

void CDiagDlg::resetValues()
{
    apply(m_model.reset());
}

void CDiagDlg::updateValues(const DiagSource& source)
{
    apply(m_model.update(source));
}

QString CDiagDlg::valueText(DiagModel::Row row) const
{
    return m_values[row]->text();
}

void CDiagDlg::apply(const QVector<DiagModel::Change>& changes)
{
    for (const DiagModel::Change& change : changes) {
        m_values[change.row]->setText(change.text);
        // Counted for each change written, even when the new text equals the one shown.
        ++m_writes[change.row];
    }
}

void CDiagDlg::closeEvent(QCloseEvent* event)
{
    // The window is hidden, never closed, and closedByUser goes out before the hide.
    event->ignore();
    emit closedByUser();
    hide();
}

void CDiagDlg::reject()
{
    emit closedByUser();
    hide();
}

bool CDiagDlg::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::NonClientAreaMouseButtonPress)
        emit touched();
    return QDialog::event(event);
}
