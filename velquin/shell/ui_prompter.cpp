#include "shell/ui_prompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
const char* kCaption = "Velquin";

QString filterAt(const QString& filters, int index)
{
    const QStringList list = filters.split(QStringLiteral(";;"));
    if (index < 0 || index >= list.size())
        return list.value(0);
    return list.at(index);
}

// "Bitmap: (*.BMP)" -> "bmp": the extension appended when the operator types none.
QString suffixOf(const QString& filter)
{
    const int star = filter.lastIndexOf(QStringLiteral("*."));
    const int close = filter.indexOf(QLatin1Char(')'), star);
    if (star < 0 || close < 0)
        return {};
    return filter.mid(star + 2, close - star - 2).toLower();
}

QString runFileDialog(QWidget* parent, UiPrompter::FileRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.title, request.directory, request.filters);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    } else {
        dialog.setDefaultSuffix(suffixOf(filterAt(request.filters, request.filterIndex)));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    }
    dialog.selectNameFilter(filterAt(request.filters, request.filterIndex));
    if (!request.proposed.isEmpty())
        dialog.selectFile(request.proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    request.filterIndex = request.filters.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter());
    return dialog.selectedFiles().constFirst();
}
} // namespace

void QtUiPrompter::message(const QString& text, Icon icon)
{
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(m_parent, kCaption, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(m_parent, kCaption, text);
        break;
    case Icon::Critical:
        QMessageBox::critical(m_parent, kCaption, text);
        break;
    }
}

bool QtUiPrompter::askYesNo(const QString& text)
{
    return QMessageBox::question(m_parent, kCaption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtUiPrompter::openFile(FileRequest& request)
{
    return runFileDialog(m_parent, request, QFileDialog::AcceptOpen);
}

QString QtUiPrompter::saveFile(FileRequest& request)
{
    return runFileDialog(m_parent, request, QFileDialog::AcceptSave);
}

QString QtUiPrompter::chooseFolder(const QString& title, const QString& directory)
{
    return QFileDialog::getExistingDirectory(m_parent, title, directory, QFileDialog::ShowDirsOnly);
}

QColor QtUiPrompter::chooseColor(const QColor& initial)
{
    QColorDialog dialog(initial, m_parent);
    // The custom colours the field crews know from the original program.
    static const QRgb custom[16] = {
        qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(255, 255, 0),
        qRgb(0, 255, 255),   qRgb(155, 155, 0),   qRgb(255, 0, 255),   qRgb(255, 150, 255),
        qRgb(50, 155, 250),  qRgb(150, 255, 155), qRgb(255, 150, 0),   qRgb(150, 255, 0),
        qRgb(100, 255, 150), qRgb(150, 100, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, QColor(custom[i]));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedColor();
}

bool QtUiPrompter::runModal(QDialog& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}
