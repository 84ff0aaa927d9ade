#pragma once

#include "display/drawing_list.h"
#include "display/view_geometry.h"

#include <QPoint>

struct SonarSettings;

// What the widget must do after an interaction step.
struct InteractionEffect {
    enum class Action {
        None,
        ClearImage,
        ToggleHold,
        ZoomCycle,
        KeyInRange,
        KeyInGain,
        KeyInSectorWidth,
        KeyInTrain,
        Reverse,
    };

    bool repaint = false;         // compose a new frame
    bool startBlinkTimer = false; // (re)start the 500 ms caret / move-shape timer
    bool captureMouse = false;
    bool releaseMouse = false;
    bool readoutChanged = false; // cursor read-out recomputed: run the status update
    bool modesChanged = false;   // a mode flag changed: menus refresh their check marks
    Action action = Action::None;
};

// Everything the view needs to know from outside for one interaction step.
struct InteractionContext {
    QPoint anchor; // image anchor on screen
    double zoom = 1.0;
    double rangeOfIndex = 1.0;    // metres of the current `Range Index` entry
    double speedOfSound = 1500.0; // m/s
    bool playback = false;
    bool displayPipeShape = false;
};

// The view's mouse and keyboard logic without any widget: drawing list, modes, drags and
// the cursor read-out. The widget feeds it events and acts on the returned effects.
class ViewInteraction {
public:
    enum Hint { HintRepaint = 0, HintMoveShape = 5 };

    // --- mode commands (menus, keys)
    InteractionEffect toggleTextMode();
    InteractionEffect toggleMeasureMode();
    InteractionEffect toggleMoveShape(bool displayPipeShape);
    InteractionEffect deleteTexts();
    InteractionEffect deleteLines();
    InteractionEffect deleteAllDrawings();

    // --- events
    InteractionEffect leftButtonDown(QPoint p, const InteractionContext& ctx);
    InteractionEffect leftButtonUp(SonarSettings& settings);
    InteractionEffect mouseMove(QPoint p, const InteractionContext& ctx);
    InteractionEffect rightButtonDown();
    // A typed character (Qt text of a key press, or the control code of Backspace, Enter, Esc).
    InteractionEffect character(QChar c, const InteractionContext& ctx);
    InteractionEffect blinkTimer();
    InteractionEffect viewUpdate(int hint);

    // Start of every frame: ends typing outside text mode, drops an unfinished line outside
    // measure mode and ends move-shape mode when the shape is hidden.
    void frameStart(bool displayPipeShape);
    // Restore Image: offsets, drags and shape drag back to zero.
    void resetPositions();

    // --- state read by the frame composition and the menus
    bool textMode() const { return m_textMode; }
    bool measureMode() const { return m_measureMode; }
    bool moveShapeMode() const { return m_moveShapeMode; }
    bool typing() const { return m_typing; }
    bool firstPointPlaced() const { return m_firstPoint; }
    bool caretPhase() const { return m_caretPhase; }
    bool imageDragging() const { return m_imageDrag; }
    bool shapeDragging() const { return m_shapeDrag; }
    QPoint imageOffset() const { return m_imageOffset; }
    QPoint shapeDragOffset() const { return m_shapeDragOffset; }
    QPoint lastMouse() const { return m_lastMouse; }
    const view_geometry::CursorReadout& readout() const { return m_readout; }
    // The read-out at the last mouse position for the range, zoom and offset in force now.
    void refreshReadout(const InteractionContext& ctx);
    DrawingList& drawings() { return m_list; }
    const DrawingList& drawings() const { return m_list; }

private:
    void discardUnfinishedLine();
    void setCurrentPoint1(QPoint p, const InteractionContext& ctx);
    void setCurrentPoint2(QPoint p, const InteractionContext& ctx);

    DrawingList m_list;
    bool m_textMode = false;
    bool m_measureMode = false;
    bool m_moveShapeMode = false;
    bool m_deleteTextsRequest = false;
    bool m_deleteLinesRequest = false;
    bool m_typing = false;
    bool m_firstPoint = false;
    bool m_caretPhase = false;

    bool m_imageDrag = false;
    QPoint m_imageDragStart;
    QPoint m_savedImageOffset;
    QPoint m_imageOffset;
    bool m_shapeDrag = false;
    QPoint m_shapeDragStart;
    QPoint m_shapeDragOffset;
    QPoint m_lastMouse;
    bool m_mouseSeen = false; // m_lastMouse is a real position
    view_geometry::CursorReadout m_readout;
};
