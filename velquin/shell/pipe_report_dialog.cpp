/*
 * Keeps the pipe report's fields in the [Pipe Report] section of a settings file and lets the
 * operator edit them in a form. The kHeader table drives loading, saving, the dialog's rows and
 * fields() through pointers to PipeReportFields members, so the header fields share one order
 * everywhere. m_header is filled in that order and fields() reads it back by the same index.
 * Asset, run and direction are handled on their own, the direction by index into kDirections,
 * which matches the combo box's items.
 */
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
// Index 0, the empty string, stands for no direction; indices 1 and 2 match the combo items at the
// same positions.
const QString kDirections[] = {QString(), QStringLiteral("upstream"), QStringLiteral("downstream")};

struct HeaderField {
    const char* key;   // in [Pipe Report]
    const char* label; // in the dialog
    const char* name;  // the line edit's object name
    // The PipeReportFields string this row reads and writes.
    QString PipeReportFields::*member;
};
const HeaderField kHeader[] = {
    {"Client", "Client:", "client", &PipeReportFields::client},
    {"Contractor", "Contractor:", "contractor", &PipeReportFields::contractor},
    {"Operator", "Operator:", "operator", &PipeReportFields::operatorName},
    {"Start Node", "Start node:", "startNode", &PipeReportFields::startNode},
    {"Finish Node", "Finish node:", "finishNode", &PipeReportFields::finishNode},
    {"Location", "Location:", "location", &PipeReportFields::location},
    {"Material", "Pipe material:", "material", &PipeReportFields::material},
    {"Year Built", "Year built:", "yearBuilt", &PipeReportFields::yearBuilt},
    {"Chainage Reference", "Chainage reference:", "chainageReference", &PipeReportFields::chainageReference},
    {"Note", "Note (water level, flow):", "note", &PipeReportFields::note},
};
} // namespace

PipeReportFields loadPipeReportFields(const QString& iniPath)
{
    IniFile ini;
    ini.load(iniPath);
    PipeReportFields f;
    f.asset = ini.readString(kSection, kAsset, QString());
    f.run = ini.readString(kSection, kRun, QString());
    // The direction is lowercased and anything but the two known values becomes empty, e.g.
    // "Upstream" reads as "upstream" and "north" as empty.
    f.direction = ini.readString(kSection, kDirection, QString()).toLower();
    if (f.direction != kDirections[1] && f.direction != kDirections[2])
        f.direction.clear();
    for (const HeaderField& h : kHeader)
        f.*h.member = ini.readString(kSection, QLatin1String(h.key), QString());
    return f;
}

bool savePipeReportFields(const QString& iniPath, const PipeReportFields& fields)
{
    IniFile ini;
    // The existing file is loaded first so its other sections and keys are saved back with the new
    // values; the result is that of the save.
    ini.load(iniPath);
    ini.writeString(kSection, kAsset, fields.asset);
    ini.writeString(kSection, kRun, fields.run);
    ini.writeString(kSection, kDirection, fields.direction);
    for (const HeaderField& h : kHeader)
        ini.writeString(kSection, QLatin1String(h.key), fields.*h.member);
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
    // Selects the item whose direction matches; an unknown value leaves the first item, "(not
    // given)", selected.
    for (int i = 0; i < 3; ++i)
        if (start.direction == kDirections[i])
            m_direction->setCurrentIndex(i);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Asset:"), m_asset);
    form->addRow(QStringLiteral("Run:"), m_run);
    form->addRow(QStringLiteral("Direction of travel:"), m_direction);
    for (const HeaderField& h : kHeader) {
        auto* edit = new QLineEdit(start.*h.member);
        edit->setObjectName(QLatin1String(h.name));
        // An empty chainage reference means the report's default, so only this field explains what
        // to enter.
        if (h.member == &PipeReportFields::chainageReference)
            edit->setPlaceholderText(
                QStringLiteral("external distance of the orientation sensor, 0 at the start node"));
        form->addRow(QLatin1String(h.label), edit);
        // Pushed in kHeader order, which fields() relies on to pair each edit with its member.
        m_header.push_back(edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Only the survey's file name is shown, without its folder.
    layout->addWidget(
        new QLabel(QStringLiteral("Report of %1, printed on report.pdf:").arg(QFileInfo(survey).fileName())));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

PipeReportFields PipeReportDialog::fields() const
{
    PipeReportFields f;
    // Asset and run lose leading and trailing blanks; header fields are simplified as well, so
    // inner runs of whitespace become one space, e.g. "  Main   St " becomes "Main St".
    f.asset = m_asset->text().trimmed();
    f.run = m_run->text().trimmed();
    // max(0, ...) turns the -1 of a combo without a current item into "not given".
    f.direction = kDirections[std::max(0, m_direction->currentIndex())];
    for (std::size_t i = 0; i < m_header.size(); ++i)
        f.*kHeader[i].member = m_header[i]->text().simplified();
    return f;
}
