#pragma once

#include "shell/diag_model.h"

#include <QDialog>

class QLabel;

// The modeless "Diagnostics:" window: header fields of the latest return record, the settings
// in force and the measured shot rate and loop time.
class CDiagDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDiagDlg(QWidget* parent = nullptr);

    void resetValues();
    void updateValues(const DiagSource& source);
    QString valueText(DiagModel::Row row) const;
    // How many times a row's field has been written (to tell a rewrite from a kept value).
    int writeCount(DiagModel::Row row) const { return m_writes[row]; }

signals:
    void closedByUser();
    void touched();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

private:
    void apply(const QVector<DiagModel::Change>& changes);

    DiagModel m_model;
    QLabel* m_values[DiagModel::RowCount] = {};
    int m_writes[DiagModel::RowCount] = {};
};
