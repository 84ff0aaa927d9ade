/*
 * Composes one sonar frame onto a caller's canvas in a fixed order: background fill, the sonar
 * image clipped to a pie sector around the anchor, then the overlays, the orientation icon and the
 * colour bar. The anchor is the client centre moved by the interaction's image offset, and one
 * OverlayContext carries it and the zoom to every overlay. The four orientation icons are built
 * once in the constructor; the colour bar is cached and rebuilt only when its height or table
 * index changes.
 */
#include "display/frame_composer.h"
#include "display/guarded_sonar_image.h"

#include "display/sonar_bitmap.h"
#include "display/sonar_image.h"
#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_paint.h"
#include "display/view_status.h"
#include "document/sonar_settings.h"
#include "link/range_table.h"

#include <QPainter>
#include <QPainterPath>

FrameComposer::FrameComposer()
{
    // Icons are indexed fwd * 2 + zero, the same index compose uses to pick one.
    for (int fwd = 0; fwd <= 1; ++fwd)
        for (int zero = 0; zero <= 1; ++zero)
            m_icons[static_cast<size_t>(fwd * 2 + zero)] = orientationIcon(fwd, zero);
}

QImage FrameComposer::orientationIcon(int sonarFwdAft, int zeroUpDown)
{
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::white);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(sonarFwdAft == 1 ? QColor(192, 192, 192) : QColor(255, 0, 0));
    p.drawEllipse(QRect(6, 6, 20, 20));
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(zeroUpDown == 1 ? QRect(12, 1, 8, 5) : QRect(12, 26, 8, 5));
    return icon;
}

const QImage& FrameComposer::colourBar(const CSonarBitmap& colours, int table, int h)
{
    // Rebuilt only when the height or the table index differs from the cached bar's.
    if (m_colourBar.height() != h || m_colourBarTable != table) {
        m_colourBar = QImage(8, h, QImage::Format_Indexed8);
        QVector<QRgb> palette(CSonarBitmap::kEntries);
        for (int i = 0; i < CSonarBitmap::kEntries; ++i)
            palette[i] = colours.rgb(table, i);
        m_colourBar.setColorTable(palette);
        // Each 8-pixel row holds one palette index from colourBarEntry, so the bar lays the table
        // out along the view's height.
        for (int y = 0; y < h; ++y)
            std::fill_n(m_colourBar.scanLine(y), 8, static_cast<uchar>(view_geometry::colourBarEntry(y, h)));
        m_colourBarTable = table;
    }
    return m_colourBar;
}

FrameComposer::Result FrameComposer::compose(QImage& canvas, QSize client, const SonarSettings& settings,
                                             const GuardedSonarImage* image, const CSonarBitmap& colours,
                                             const ViewStatus& status, ViewInteraction& interaction)
{
    Result result;
    const int w = client.width();
    const int h = client.height();
    // An empty client or a canvas smaller than it paints nothing and returns the default Result:
    // length -1, heldCleared false.
    if (w <= 0 || h <= 0 || canvas.width() < w || canvas.height() < h)
        return result;

    // A zero or negative zoom is treated as 1.
    const double zoom = settings.zoom > 0.0 ? settings.zoom : 1.0;
    const QPoint offset = interaction.imageOffset();
    const QPoint anchor(w / 2 + offset.x(), h / 2 + offset.y());

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect clientRect(0, 0, w, h);
    p.setClipRect(clientRect);
    p.fillRect(clientRect, view_paint::fromColourValue(settings.bkColor));

    if (image) {
        const int S = status.sectorWidth;
        const int radius = view_geometry::sectorClipRadius(zoom);
        QPainterPath sector(anchor);
        sector.arcTo(QRectF(anchor.x() - radius, anchor.y() - radius, 2.0 * radius, 2.0 * radius),
                     view_geometry::sectorStartAngle(status.trainAngle, S),
                     view_geometry::sectorSweepAngle(S));
        sector.lineTo(anchor);
        // Intersected with the client clip, so the image stays inside both the pie and the view.
        p.setClipPath(sector, Qt::IntersectClip);
        // A zero-width sector leaves an empty clip: nothing of the image shows.
        if (S > 0) {
            const QPoint topLeft = view_geometry::imageTopLeft(w, h, offset, zoom);
            image->with([&](const SonarImage& pixels) { p.drawImage(topLeft, pixels.wrap()); });
        }
        // Replacing the clip with the client rectangle lets the overlays draw outside the sector.
        p.setClipRect(clientRect);
    }

    OverlayContext c{p, settings, status, interaction, w,
                     h, offset,   anchor, zoom,        range_table::metresForIndex(settings.rangeIndex)};
    // Grid 1 is rectangular, 2 polar; any other value draws no grid.
    if (settings.grid == 1)
        overlays::drawRectangleGrid(c);
    else if (settings.grid == 2)
        overlays::drawPolarGrid(c);
    if (settings.displayPipeShape)
        overlays::drawPipeShape(c);
    result.lastMeasuredLength = overlays::drawDrawingList(c);
    overlays::drawPrdPanel(c);
    overlays::drawHeadLine(c);
    result.heldCleared = overlays::drawReadouts(c, m_blink);

    const int fwd = settings.sonarFwdAft == 1 ? 1 : 0;
    const int zero = settings.zeroUpDown == 1 ? 1 : 0;
    // The icon's top left is 50 pixels in from the lower right corner; the 8-pixel colour bar runs
    // down the right edge from 10 pixels in.
    p.drawImage(QPoint(w - 50, h - 50), m_icons[static_cast<size_t>(fwd * 2 + zero)]);
    p.drawImage(QPoint(w - 10, 0), colourBar(colours, CSonarBitmap::validTable(settings.colorTable), h));
    return result;
}
