#pragma once

#include "display/overlay_context.h"

#include <QImage>
#include <QSize>

#include <array>

class CSonarBitmap;
class GuardedSonarImage;
struct SonarSettings;
struct ViewStatus;
class ViewInteraction;

// Composes one frame of the sonar view into an off-screen canvas: background, the sonar
// image clipped to the scanned sector, the overlays, the orientation icon and the colour bar.
// Needs no window, so tests and benchmarks compose offscreen.
class FrameComposer {
public:
    struct Result {
        double lastMeasuredLength = -1.0; // metres of the last line drawn, negative if none
        bool heldCleared = false;         // the XYZ conversion read-out replaced Held
    };

    FrameComposer();

    // canvas must be Format_RGB32 and at least as large as client. image may be null
    // (no sonar image yet: background and overlays only). The image's lock is held only while
    // the image is copied, so the painting thread never waits for the overlays.
    Result compose(QImage& canvas, QSize client, const SonarSettings& settings,
                   const GuardedSonarImage* image, const CSonarBitmap& colours, const ViewStatus& status,
                   ViewInteraction& interaction);

    // Status reset: the connection box starts again from "No Connection".
    void resetBlink() { m_blink = {}; }
    const overlays::ConnectionBlink& blink() const { return m_blink; }

    // 32 x 32 orientation picture: grey disc when forward (1), red when aft (0); the tab on
    // top when zero is down (1), at the bottom when zero is up (0).
    static QImage orientationIcon(int sonarFwdAft, int zeroUpDown);

private:
    const QImage& colourBar(const CSonarBitmap& colours, int table, int h);

    overlays::ConnectionBlink m_blink;
    std::array<QImage, 4> m_icons;
    QImage m_colourBar;
    int m_colourBarTable = -1;
};
