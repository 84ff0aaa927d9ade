#pragma once

#include "display/frame_composer.h"
#include "display/view_geometry.h"
#include "display/view_interaction.h"
#include "display/view_status.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

class CSonarBitmap;
class GuardedSonarImage;
struct SonarSettings;

// The sonar view: composes every frame off screen and copies it to the window in one go.
//
// The shell owns the settings, the colour tables and the sonar image, supplies the link and
// recording state through setStatus(), routes the view's menu commands to the slots below and
// acts on the signals. Repaint requests from the data thread arrive as queued calls to
// requestRepaint() and are coalesced to the screen's refresh rate.
class CPelorinView : public QWidget {
    Q_OBJECT

public:
    // Key-in prompts the keys r, g, s and t ask for.
    enum KeyInKind { KeyInRange = 0, KeyInGain = 1, KeyInSectorWidth = 2, KeyInTrain = 3 };

    CPelorinView(SonarSettings& settings, const CSonarBitmap& colours, QWidget* parent = nullptr);

    // The document's raster, set once; null shows background and overlays only. Each frame
    // holds its lock only for the 1:1 image copy, not while it draws the overlays.
    void setSonarImage(const GuardedSonarImage* image) { m_image = image; }
    void setStatus(const ViewStatus& status) { m_status = status; }
    const ViewStatus& status() const { return m_status; }

    // Composes one frame of the given client size into canvas (Format_RGB32, at least that
    // large) without touching the window.
    void composeInto(QImage& canvas, QSize client);
    QImage composeFrame(QSize client);

    // --- state for menus and the status bar
    bool textMode() const { return m_interaction.textMode(); }
    bool measureMode() const { return m_interaction.measureMode(); }
    bool moveShapeMode() const { return m_interaction.moveShapeMode(); }
    double lastMeasuredLength() const { return m_lastMeasuredLength; } // metres
    const view_geometry::CursorReadout& cursorReadout() const { return m_interaction.readout(); }
    // Recomputes the read-out for settings changed since the mouse last moved (no signal).
    void refreshCursorReadout() { m_interaction.refreshReadout(context()); }
    QPoint imageOffset() const { return m_interaction.imageOffset(); }
    const ViewInteraction& interaction() const { return m_interaction; }
    int frameIntervalMs() const { return m_frameIntervalMs; }

public slots:
    // Queued from the data thread every third shot; at most one frame per screen refresh.
    void requestRepaint();
    // View update with a hint: 0 repaints, 5 starts the move-shape blink, 10 changes nothing.
    void viewUpdate(int hint);

    // Menu commands
    void toggleTextMode();    // 32885 "Input..."
    void toggleMeasureMode(); // 32886 "Add..."
    void toggleMoveShape();   // 32902 "&Move Shape..."
    void deleteTexts();       // 32905 "Delete "
    void deleteLines();       // 32907 "Delete"
    void deleteAllDrawings(); // 32911 "Delete All Drawings"
    void restoreImage();      // "Restore Image": zoom 1, no offsets, cleared image
    void resetStatusBlink();  // status-reset mark of a settings refresh

signals:
    void clearImageRequested();    // key c, zoom cycle, Restore Image
    void holdToggleRequested();    // key h
    void reverseRequested();       // Space outside playback and text mode
    void keyInRequested(int kind); // keys r, g, s, t (KeyInKind)
    void releaseHoldRequested();   // the XYZ conversion read-out cleared Held
    void cursorReadoutChanged();   // mouse moved: run the status update
    void modesChanged();           // text, measure or move-shape mode changed
    void contextMenuRequested(const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static QSize deviceSize(QSize client, qreal ratio);
    void allocateCanvas(QSize client);
    InteractionContext context() const;
    void apply(const InteractionEffect& effect);
    void scheduleFrame();
    void updateCursorShape();

    SonarSettings& m_settings;
    const CSonarBitmap& m_colours;
    const GuardedSonarImage* m_image = nullptr;
    ViewStatus m_status;
    ViewInteraction m_interaction;
    FrameComposer m_composer;

    QImage m_canvas;     // MemoryCanvas: client height, width rounded up to 4, in device pixels
    QTimer m_frameTimer; // paces repaints to the screen refresh
    QElapsedTimer m_sincePaint;
    int m_frameIntervalMs = 16;
    QTimer m_blinkTimer;         // timer 2010: caret and move-shape blink, 500 ms
    bool m_shapeCentred = false; // shape centre set from the view size once
    QSize m_lastSize;            // the size the shape offsets were last kept for
    double m_lastMeasuredLength = 0.0;
    QCursor m_normalCursor;
};
