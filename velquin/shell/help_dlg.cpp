/*
 * Builds the hot-key list from the help rows, shrinks its font until every row fits the screen
 * height, and on each resize keeps the first two columns at least at fixed widths while the third
 * takes the rest. Also builds the About box with a painted icon.
 */
#include "shell/help_dlg.h"

#include "shell/help_rows.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kCommandWidth = 130; // pixels
constexpr int kHotKeyWidth = 70;
const QString kEmpty = QStringLiteral("–");

QString cell(const char* text)
{
    // A null cell shows a dash.
    return text ? QString::fromLatin1(text) : kEmpty;
}
} // namespace

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent), m_list(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Hot Keys..."));
    resize(612, 569); // 408 x 350 dialog units
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("Hot Key"), QStringLiteral("Discription")});
    m_list->setRootIsDecorated(false);
    // Uniform heights let fitTo take row 0's height for every row.
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(false);
    for (const HelpRow& row : helpRows())
        m_list->addTopLevelItem(
            new QTreeWidgetItem({cell(row.command), cell(row.hotKey), cell(row.description)}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    if (const QScreen* shown = screen())
        fitTo(shown->availableGeometry());
}

void CHelpDlg::fitTo(const QRect& available)
{
    constexpr int kLeast = 569;       // 350 dialog units
    constexpr int kWindowFrame = 40;  // title bar and borders a window manager adds
    constexpr double kSmallest = 6.0; // points
    // Example: 1040 px of available height leaves 1000 px.
    const int room = available.height() - kWindowFrame;
    const auto needed = [this] {
        return m_list->header()->sizeHint().height() +
               m_list->topLevelItemCount() * m_list->sizeHintForRow(0) + 2 * m_list->frameWidth() + 2;
    };
    QFont font = m_list->font();
    // Shrinks by 0.5 pt at a time and stops at 6 pt even if rows still overflow; a font sized in
    // pixels reports a negative point size and is never shrunk.
    while (needed() > room && font.pointSizeF() > kSmallest) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        m_list->setFont(font);
    }
    // Height is at least 569 but never above room: needing 500 with room 1000 gives 569, while
    // room 480 gives 480.
    resize(std::min(width(), available.width()), std::min(std::max(kLeast, needed()), room));
}

void CHelpDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The fixed widths are the least; a text that needs more gets it, never an ellipsis.
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    const int command = std::max(kCommandWidth, m_list->columnWidth(0));
    const int hotKey = std::max(kHotKeyWidth, m_list->columnWidth(1));
    m_list->setColumnWidth(0, command);
    m_list->setColumnWidth(1, hotKey);
    // Example: width 612 with the minimum columns leaves 612 - 130 - 70 - 5 = 407; never below 50.
    m_list->setColumnWidth(2, std::max(50, width() - command - hotKey - 5));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Velquin"));
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 40, 80));
        p.setPen(QPen(QColor(0, 200, 200), 2));
        p.drawEllipse(QRectF(3, 3, 42, 42));
        p.setPen(QPen(QColor(250, 250, 250), 3));
        // Angles count sixteenths of a degree: the arc starts at 30 degrees and spans 240.
        p.drawArc(QRectF(10, 10, 28, 28), 30 * 16, 240 * 16);
    }
    auto* icon = new QLabel(this);
    icon->setPixmap(picture);
    auto* text = new QLabel(QStringLiteral("<b>Velquin</b><br>Pipe-profiling sonar: live display, recording, "
                                           "playback and XYZ export."),
                            this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}
