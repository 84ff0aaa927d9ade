/*
 * The Qt prompter returns the cancel answer at once when m_closing is set. Otherwise it checks
 * that prompting is allowed, logs the request and builds a dialog parented to m_parent. Every
 * dialog runs through run(), which keeps it in m_open while exec() spins a nested loop, so
 * closeAll() can reject it. closeAll() raises the flag first, so dialogs still open and later
 * calls both report cancel. File dialogs take their filter, default suffix and overwrite behaviour
 * from the FileRequest and write back the filter the operator used.
 */
#include "shell/ui_prompter.h"

#include "display/image_lock.h"
#include "shell/log_category.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
const char* kCaption = "Velquin";

QString filterAt(const QString& filters, int index)
{
    // An index out of range falls back to the first entry.
    const QStringList list = filters.split(QStringLiteral(";;"));
    if (index < 0 || index >= list.size())
        return list.value(0);
    return list.at(index);
}

// "Bitmap: (*.BMP)" -> "bmp": the extension appended when the operator types none.
QString suffixOf(const QString& filter)
{
    const int star = filter.lastIndexOf(QStringLiteral("*."));
    // When the filter has no "*.", the star < 0 test returns empty whatever this search finds.
    const int close = filter.indexOf(QLatin1Char(')'), star);
    if (star < 0 || close < 0)
        return {};
    // For example "Images (*.PNG)": star is 8 and close is 13, so mid(10, 3) gives "PNG" and then
    // "png". With several patterns lastIndexOf takes the last one.
    return filter.mid(star + 2, close - star - 2).toLower();
}

void prepareFileDialog(QFileDialog& dialog, UiPrompter::FileRequest& request, QFileDialog::AcceptMode mode)
{
    dialog.setAcceptMode(mode);
    // Open dialogs accept only an existing file; save dialogs accept any name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    } else {
        dialog.setDefaultSuffix(suffixOf(filterAt(request.filters, request.filterIndex)));
        // Without a fixed suffix, the suffix follows the filter the operator switches to. The
        // dialog is the connection's context, so the lambda's reference cannot outlive it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    }
    dialog.selectNameFilter(filterAt(request.filters, request.filterIndex));
    if (!request.proposed.isEmpty())
        dialog.selectFile(request.proposed);
}

// A nested event loop here would let the next paint lock the image this thread may hold.
void checkMayPrompt(const QString& what)
{
#ifdef VELQUIN_CHECK_PROMPTS
    // Only in builds with VELQUIN_CHECK_PROMPTS, a prompt inside a NoPromptZone aborts the program
    // through qFatal.
    if (NoPromptZone::active())
        qFatal("operator prompt inside a step, callback, paint or the image lock: %s", qPrintable(what));
#else
    Q_UNUSED(what)
#endif
}

QMessageBox::Icon boxIcon(UiPrompter::Icon icon)
{
    switch (icon) {
    case UiPrompter::Icon::Information: return QMessageBox::Information;
    case UiPrompter::Icon::Critical: return QMessageBox::Critical;
    case UiPrompter::Icon::Warning: break;
    }
    // Warning, and any value outside the enum, end here.
    return QMessageBox::Warning;
}
} // namespace

int QtUiPrompter::run(QDialog& dialog)
{
    if (m_closing)
        return QDialog::Rejected;
    checkMayPrompt(dialog.windowTitle());
    // QPointer entries turn null if a dialog is destroyed, which closeAll() checks for.
    m_open.append(&dialog);
    const int result = dialog.exec();
    m_open.removeAll(&dialog);
    // closeAll() can run inside exec() through the nested loop; the answer is then Rejected even
    // if the dialog was accepted.
    return m_closing ? int(QDialog::Rejected) : result;
}

void QtUiPrompter::closeAll()
{
    // Raised first, so dialogs that return after being rejected report cancel.
    m_closing = true;
    // Innermost first: a loop ends only after the ones nested in it (an overwrite question
    // inside a file dialog is not ours, but holds ours open).
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // Hiding a widget that stayed visible lets activeModalWidget() move on to the next one.
        if (modal->isVisible())
            modal->hide();
    }
    // Own dialogs the first loop did not reach are rejected here; destroyed ones are skipped.
    for (const QPointer<QDialog>& dialog : m_open)
        if (dialog)
            dialog->reject();
}

void QtUiPrompter::message(const QString& text, Icon icon)
{
    if (m_closing)
        return;
    checkMayPrompt(text);
    qCInfo(lcShell).noquote() << "message:" << text;
    QMessageBox box(boxIcon(icon), QString::fromLatin1(kCaption), text, QMessageBox::Ok, m_parent);
    run(box);
}

bool QtUiPrompter::askYesNo(const QString& text)
{
    if (m_closing)
        return false;
    checkMayPrompt(text);
    qCInfo(lcShell).noquote() << "question:" << text;
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kCaption), text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    run(box);
    // clickedButton() does not match Yes when the box was rejected, so both that and a close begun
    // meanwhile give false.
    return box.clickedButton() == box.button(QMessageBox::Yes) && !m_closing;
}

QString QtUiPrompter::openFile(FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptOpen);
}

QString QtUiPrompter::saveFile(FileRequest& request)
{
    return runFileDialog(request, QFileDialog::AcceptSave);
}

QString QtUiPrompter::runFileDialog(FileRequest& request, int acceptMode)
{
    if (m_closing)
        return {};
    const auto mode = static_cast<QFileDialog::AcceptMode>(acceptMode);
    QFileDialog dialog(m_parent, request.title, request.directory, request.filters);
    prepareFileDialog(dialog, request, mode);
    qCInfo(lcShell).noquote() << "file dialog:" << request.title;
    // An accepted dialog that returns no file also counts as cancelled.
    if (run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf gives −1 when the chosen filter text is not among the request's filters.
    request.filterIndex = request.filters.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter());
    return dialog.selectedFiles().constFirst();
}

QString QtUiPrompter::chooseFolder(const QString& title, const QString& directory)
{
    if (m_closing)
        return {};
    QFileDialog dialog(m_parent, title, directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QColor QtUiPrompter::chooseColor(const QColor& initial)
{
    if (m_closing)
        return {};
    QColorDialog dialog(initial, m_parent);
    // The custom colours the field crews know from the original program.
    static const QRgb custom[16] = {
        qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(255, 255, 0),
        qRgb(0, 255, 255),   qRgb(155, 155, 0),   qRgb(255, 0, 255),   qRgb(255, 150, 255),
        qRgb(50, 155, 250),  qRgb(150, 255, 155), qRgb(255, 150, 0),   qRgb(150, 255, 0),
        qRgb(100, 255, 150), qRgb(150, 100, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    // setCustomColor is static, so these colours apply to every colour dialog in the application;
    // they are set again on each call.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, QColor(custom[i]));
    // A cancel returns a default-constructed, invalid QColor.
    if (run(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedColor();
}

bool QtUiPrompter::runModal(QDialog& dialog)
{
    return run(dialog) == QDialog::Accepted;
}
