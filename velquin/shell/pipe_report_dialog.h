#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;

// What the client's report says about the survey, as the operator last gave it.
struct PipeReportFields {
    QString asset;
    QString run;
    QString direction; // "upstream", "downstream" or empty
    // The survey header; the chainage reference empty means the report's default.
    QString client, contractor, operatorName, startNode, finishNode, location, material, yearBuilt,
        chainageReference, note;
};

// The "[Pipe Report]" section of the settings file; the rest of the file is kept as it is.
PipeReportFields loadPipeReportFields(const QString& iniPath);
bool savePipeReportFields(const QString& iniPath, const PipeReportFields& fields);

// Asks for the asset, the run and the direction of travel printed on report.pdf.
class PipeReportDialog : public QDialog {
    Q_OBJECT
public:
    PipeReportDialog(const PipeReportFields& start, const QString& survey, QWidget* parent);
    PipeReportFields fields() const;

private:
    QLineEdit* m_asset;
    QLineEdit* m_run;
    QComboBox* m_direction;
    std::vector<QLineEdit*> m_header; // in the order of the header's fields
};
