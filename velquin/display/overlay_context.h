#pragma once

#include <QFont>
#include <QPoint>
#include <QString>

class QPainter;
struct SonarSettings;
struct ViewStatus;
class ViewInteraction;

// What every overlay of one frame reads.
struct OverlayContext {
    QPainter& painter;
    const SonarSettings& settings;
    const ViewStatus& status;
    ViewInteraction& interaction;
    int w = 0;          // client width, pixels
    int h = 0;          // client height, pixels
    QPoint imageOffset; // ImageOffset
    QPoint anchor;      // view centre + ImageOffset
    double zoom = 1.0;
    double rangeOfIndex = 1.0; // metres of the current `Range Index` entry
};

// The overlays, drawn in this order over the clipped image.
namespace overlays {
void drawRectangleGrid(OverlayContext& c);
void drawPolarGrid(OverlayContext& c);
void drawPipeShape(OverlayContext& c);
// Draws texts and measurement lines; returns the length of the last line drawn (metres),
// or a negative value when no line was drawn.
double drawDrawingList(OverlayContext& c);
void drawPrdPanel(OverlayContext& c);
void drawHeadLine(OverlayContext& c);

// Blinking connection box state, kept between frames.
struct ConnectionBlink {
    int counter = 0;
    bool flag = false;
};
// Returns true when the XYZ conversion read-out replaced the Held state.
bool drawReadouts(OverlayContext& c, ConnectionBlink& blink);

// Where the pipe figures line goes in a view w pixels wide, and in what font: at its usual place
// while it fits, else moved left but kept clear of the gauge panel, and only then made smaller,
// so a narrow view shows the whole line.
struct FiguresLine {
    QPoint at;
    QFont font;
};
FiguresLine figuresLine(const QString& text, int w, int h);
// The right edge of the gauge panel at the view's lower left.
constexpr int kPrdPanelRight = 166;
} // namespace overlays
