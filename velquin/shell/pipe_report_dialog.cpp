#include "shell/pipe_report_dialog.h"

#include "document/ini_file.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("Pipe Report");
const QString kAsset = QStringLiteral("Asset");
const QString kRun = QStringLiteral("Run");
const QString kDirection = QStringLiteral("Direction");
const QString kDirections[] = {QString(), QStringLiteral("upstream"), QStringLiteral("downstream")};
} // namespace

PipeReportFields loadPipeReportFields(const QString& iniPath)
{
    IniFile ini;
    ini.load(iniPath);
    PipeReportFields f;
    f.asset = ini.readString(kSection, kAsset, QString());
    f.run = ini.readString(kSection, kRun, QString());
    f.direction = ini.readString(kSection, kDirection, QString()).toLower();
    if (f.direction != kDirections[1] && f.direction != kDirections[2])
        f.direction.clear();
    return f;
}

bool savePipeReportFields(const QString& iniPath, const PipeReportFields& fields)
{
    IniFile ini;
    ini.load(iniPath);
    ini.writeString(kSection, kAsset, fields.asset);
    ini.writeString(kSection, kRun, fields.run);
    ini.writeString(kSection, kDirection, fields.direction);
    return ini.save(iniPath);
}

PipeReportDialog::PipeReportDialog(const PipeReportFields& start, const QString& survey, QWidget* parent)
    : QDialog(parent), m_asset(new QLineEdit(start.asset)), m_run(new QLineEdit(start.run)),
      m_direction(new QComboBox)
{
    setWindowTitle(QStringLiteral("Pipe Report"));
    m_asset->setObjectName(QStringLiteral("asset"));
    m_run->setObjectName(QStringLiteral("run"));
    m_direction->setObjectName(QStringLiteral("direction"));
    m_direction->addItems(
        {QStringLiteral("(not given)"), QStringLiteral("upstream"), QStringLiteral("downstream")});
    for (int i = 0; i < 3; ++i)
        if (start.direction == kDirections[i])
            m_direction->setCurrentIndex(i);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Asset:"), m_asset);
    form->addRow(QStringLiteral("Run:"), m_run);
    form->addRow(QStringLiteral("Direction of travel:"), m_direction);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Report of %1, printed on report.pdf:").arg(QFileInfo(survey).fileName())));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

PipeReportFields PipeReportDialog::fields() const
{
    return {m_asset->text().trimmed(), m_run->text().trimmed(),
            kDirections[std::max(0, m_direction->currentIndex())]};
}
