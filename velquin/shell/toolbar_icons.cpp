/*
 * Each toolbar icon is drawn at run time with QPainter onto a fresh 24×24 transparent pixmap, and
 * the command id picks the picture. The range, gain, sector and train commands use a letter with a
 * plus or minus sign, centred in bold 10-pixel text by label. The text-input, diagnostics and help
 * icons also draw their text through label. Any id not handled gets a bullet.
 */
#include "shell/toolbar_icons.h"

#include "shell/command_ids.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSize = 24; // pixels

// Changes the painter's font and pen and leaves them changed; every caller draws nothing after it.
void label(QPainter& p, const QString& text, const QColor& colour)
{
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

void plusMinus(QPainter& p, const QString& letter, bool plus, const QColor& colour)
{
    // For example "R" with plus gives "R+", and "G" without plus gives "G-".
    label(p, letter + (plus ? QStringLiteral("+") : QStringLiteral("-")), colour);
}
} // namespace

QIcon toolbarIcon(int id)
{
    QPixmap pixmap(kSize, kSize);
    // Transparent fill, so only the strokes show on the toolbar background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(30, 30, 30);
    const QColor teal(0, 128, 128);
    // Dark 2-pixel pen as the default outline for cases that set no pen of their own, such as
    // OpenPlayback, RestoreImage and the zoom glyphs.
    p.setPen(QPen(dark, 2));
    switch (id) {
    case cmd::ConnectSonarHead:
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        // White stroke drawn over the green disc.
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(12, 7, 12, 13);
        break;
    case cmd::OpenPlayback:
        p.setBrush(QColor(230, 190, 80));
        p.drawRect(QRectF(3, 7, 18, 13));
        p.drawRect(QRectF(3, 5, 8, 3));
        break;
    case cmd::RecordStartStop:
        p.setBrush(QColor(210, 0, 0));
        // NoPen, so the red disc has no dark outline.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(5, 5, 14, 14));
        break;
    case cmd::RangeUp: plusMinus(p, QStringLiteral("R"), true, teal); break;
    case cmd::RangeDown: plusMinus(p, QStringLiteral("R"), false, teal); break;
    case cmd::GainUp: plusMinus(p, QStringLiteral("G"), true, QColor(150, 0, 150)); break;
    case cmd::GainDown: plusMinus(p, QStringLiteral("G"), false, QColor(150, 0, 150)); break;
    case cmd::SectorUp: plusMinus(p, QStringLiteral("S"), true, QColor(0, 0, 180)); break;
    case cmd::SectorDown: plusMinus(p, QStringLiteral("S"), false, QColor(0, 0, 180)); break;
    case cmd::TrainUp: plusMinus(p, QStringLiteral("T"), true, QColor(160, 80, 0)); break;
    case cmd::TrainDown: plusMinus(p, QStringLiteral("T"), false, QColor(160, 80, 0)); break;
    case cmd::Hold:
        p.setBrush(dark);
        p.setPen(Qt::NoPen);
        // Two dark bars, with the outline pen switched off.
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
        break;
    case cmd::RestoreImage:
        p.drawEllipse(QRectF(5, 5, 14, 14));
        p.drawLine(12, 2, 12, 22);
        p.drawLine(2, 12, 22, 12);
        break;
    case cmd::ZoomIn:
    // Zoom in and zoom out share the magnifier and its horizontal bar; only ZoomIn adds the
    // vertical bar that makes a plus.
    case cmd::ZoomOut:
        p.drawEllipse(QRectF(3, 3, 13, 13));
        p.drawLine(15, 15, 21, 21);
        p.drawLine(6, 9, 13, 9);
        if (id == cmd::ZoomIn)
            p.drawLine(9, 6, 9, 13);
        break;
    case cmd::DisplayOverlay:
        p.setPen(QPen(QColor(150, 150, 0), 2));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        break;
    case cmd::MoveShape: {
        p.setPen(QPen(QColor(150, 150, 0), 2));
        p.drawLine(12, 3, 12, 21);
        p.drawLine(3, 12, 21, 12);
        QPainterPath heads;
        // Four arrowheads, each polygon closed by repeating its first point, are filled by
        // fillPath without an outline.
        heads.addPolygon(QPolygonF({QPointF(12, 1), QPointF(9, 5), QPointF(15, 5), QPointF(12, 1)}));
        heads.addPolygon(QPolygonF({QPointF(12, 23), QPointF(9, 19), QPointF(15, 19), QPointF(12, 23)}));
        heads.addPolygon(QPolygonF({QPointF(1, 12), QPointF(5, 9), QPointF(5, 15), QPointF(1, 12)}));
        heads.addPolygon(QPolygonF({QPointF(23, 12), QPointF(19, 9), QPointF(19, 15), QPointF(23, 12)}));
        p.fillPath(heads, QColor(150, 150, 0));
        break;
    }
    case cmd::TextInput: label(p, QStringLiteral("A"), dark); break;
    case cmd::MeasureAdd:
        p.setPen(QPen(teal, 2));
        // A diagonal from (3, 19) to (21, 5) with a short upright tick at each end.
        p.drawLine(3, 19, 21, 5);
        p.drawLine(3, 15, 3, 22);
        p.drawLine(21, 2, 21, 9);
        break;
    case cmd::DeleteAllDrawings:
        p.setPen(QPen(QColor(200, 0, 0), 3));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
        break;
    case cmd::Diagnostics:
        p.setBrush(QColor(0, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        // label switches the pen to white, so the letter shows on the blue disc.
        label(p, QStringLiteral("i"), Qt::white);
        break;
    case cmd::Help:
        p.setBrush(QColor(255, 220, 0));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        label(p, QStringLiteral("?"), dark);
        break;
    default: label(p, QStringLiteral("•"), dark); break;
    }
    // The painter is ended before the pixmap is wrapped in the icon.
    p.end();
    return QIcon(pixmap);
}
