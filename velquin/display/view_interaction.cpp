/*
 * Holds the sonar view's interaction state and turns mouse, keyboard, menu and timer events into
 * InteractionEffect values that tell the widget what to do. Text, measure and move-shape modes
 * switch the other two off when one is turned on. Deletions are only recorded as request flags,
 * and viewUpdate carries them out; every mode command ends in viewUpdate so that this step runs.
 * Drags keep a start point and an offset: the image offset is saved on release, and the shape
 * offset is folded into the settings' circle offset. Clicks are stored in unzoomed coordinates
 * taken from the context's zoom and anchor.
 */
#include "display/view_interaction.h"

#include "document/sonar_settings.h"
#include "link/range_table.h"

namespace {
InteractionEffect repaintEffect()
{
    InteractionEffect e;
    e.repaint = true;
    return e;
}
} // namespace

InteractionEffect ViewInteraction::toggleTextMode()
{
    // Turning text mode on switches the other two modes off; turning it off leaves them unchanged.
    m_textMode = !m_textMode;
    if (m_textMode) {
        m_measureMode = false;
        m_moveShapeMode = false;
    }
    // When text mode turns off, viewUpdate finishes a current text item that holds text, or
    // empties one that does not.
    InteractionEffect e = viewUpdate(HintRepaint);
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::toggleMeasureMode()
{
    m_measureMode = !m_measureMode;
    if (m_measureMode) {
        m_textMode = false;
        m_moveShapeMode = false;
    }
    InteractionEffect e = viewUpdate(HintRepaint);
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::toggleMoveShape(bool displayPipeShape)
{
    // Move-shape mode can only turn on while the pipe shape is displayed; with the shape hidden,
    // the toggle turns it off.
    m_moveShapeMode = displayPipeShape && !m_moveShapeMode;
    if (m_moveShapeMode) {
        m_textMode = false;
        m_measureMode = false;
    }
    // Hint 5 also starts the blink timer for the dotted outline when the mode is on.
    InteractionEffect e = viewUpdate(HintMoveShape);
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::deleteTexts()
{
    // Only a request flag: viewUpdate removes the texts and clears the flag.
    m_deleteTextsRequest = true;
    m_textMode = false;
    InteractionEffect e = viewUpdate(HintRepaint);
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::deleteLines()
{
    m_deleteLinesRequest = true;
    m_measureMode = false;
    InteractionEffect e = viewUpdate(HintRepaint);
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::deleteAllDrawings()
{
    m_deleteTextsRequest = true;
    m_deleteLinesRequest = true;
    m_textMode = false;
    m_measureMode = false;
    InteractionEffect e = viewUpdate(HintRepaint);
    e.modesChanged = true;
    return e;
}

void ViewInteraction::setCurrentPoint1(QPoint p, const InteractionContext& ctx)
{
    // Points are stored unzoomed relative to the anchor, so storedToScreen can place them again
    // under a later zoom and anchor. Callers check that current() is non-null first.
    const QPointF s = view_geometry::screenToStored(p, ctx.zoom, ctx.anchor);
    DrawingItem* item = m_list.current();
    item->x1 = static_cast<float>(s.x());
    item->y1 = static_cast<float>(s.y());
}

void ViewInteraction::setCurrentPoint2(QPoint p, const InteractionContext& ctx)
{
    const QPointF s = view_geometry::screenToStored(p, ctx.zoom, ctx.anchor);
    DrawingItem* item = m_list.current();
    item->x2 = static_cast<float>(s.x());
    item->y2 = static_cast<float>(s.y());
}

// With all 100 items finished there is no item left to edit: clicks in text or measure mode
// then place nothing (the existing items are kept) until drawings are deleted.
InteractionEffect ViewInteraction::leftButtonDown(QPoint p, const InteractionContext& ctx)
{
    InteractionEffect e = repaintEffect();
    e.captureMouse = true;
    if (m_textMode) {
        // A click while a non-empty text is current finishes that text and moves to the next item;
        // an empty current text is reused at the new point.
        if (m_list.current() && !m_list.current()->text.isEmpty())
            m_list.advance();
        // With the list full, typing stops and the click places nothing.
        if (!m_list.current()) {
            m_typing = false;
            return e;
        }
        m_typing = true;
        setCurrentPoint1(p, ctx);
        m_list.current()->type = DrawingItem::Text;
        m_caretPhase = true;
        e.startBlinkTimer = true;
    } else if (m_measureMode) {
        if (!m_list.current())
            return e;
        // m_firstPoint flips on each click. The first click sets both ends at the click, so the
        // rubber band starts at zero length. The second click sets the far end, finishes the line
        // and leaves measure mode.
        m_firstPoint = !m_firstPoint;
        if (m_firstPoint) {
            setCurrentPoint1(p, ctx);
            m_list.current()->type = DrawingItem::Line;
        }
        setCurrentPoint2(p, ctx);
        if (!m_firstPoint) {
            m_list.advance();
            m_measureMode = false;
            e.modesChanged = true;
        }
    } else if (m_moveShapeMode) {
        m_shapeDrag = true;
        m_shapeDragStart = p;
    } else {
        m_imageDrag = true;
        m_imageDragStart = p;
    }
    return e;
}

InteractionEffect ViewInteraction::leftButtonUp(SonarSettings& settings)
{
    InteractionEffect e;
    // Saving the offset on release makes the next drag add to it instead of starting again from
    // zero.
    if (m_imageDrag)
        m_savedImageOffset = m_imageOffset;
    if (m_shapeDrag) {
        // The shape position is kept in metres x 250 relative to the view centre.
        const double range =
            settings.range > 0.0 ? settings.range : range_table::metresForIndex(settings.rangeIndex);
        const double zoom = settings.zoom > 0.0 ? settings.zoom : 1.0;
        // Example: a 20-pixel drag at range 10 and zoom 2 adds 100; shapeCentre multiplies by zoom
        // / range and gets back the 20 pixels.
        settings.circleOffsetX += m_shapeDragOffset.x() * range / zoom;
        settings.circleOffsetY += m_shapeDragOffset.y() * range / zoom;
        // Zeroed now that the move is part of the settings, so the drag offset is not applied on
        // top of it.
        m_shapeDragOffset = QPoint();
        e.repaint = true;
    }
    m_imageDrag = false;
    m_shapeDrag = false;
    e.releaseMouse = true;
    return e;
}

InteractionEffect ViewInteraction::mouseMove(QPoint p, const InteractionContext& ctx)
{
    InteractionEffect e;
    // Each drag moves things only while its own mode still holds. The image offset is the saved
    // offset plus the distance moved since the press.
    if (m_imageDrag && !m_moveShapeMode) {
        m_imageOffset = m_savedImageOffset + (p - m_imageDragStart);
        e.repaint = true;
    }
    if (m_shapeDrag && m_moveShapeMode) {
        m_shapeDragOffset = p - m_shapeDragStart;
        e.repaint = true;
    }
    m_lastMouse = p;
    // While a line's first point is placed, its far end follows the mouse.
    if (m_firstPoint && m_list.current()) {
        setCurrentPoint2(p, ctx);
        // The rubber band follows the mouse even when no shots are arriving to repaint.
        e.repaint = true;
    }
    // Until the first move, refreshReadout keeps the zero read-out instead of using a made-up
    // position.
    m_mouseSeen = true;
    refreshReadout(ctx);
    e.readoutChanged = true;
    return e;
}

void ViewInteraction::refreshReadout(const InteractionContext& ctx)
{
    if (m_mouseSeen)
        m_readout = view_geometry::cursorReadout(m_lastMouse, ctx.anchor, ctx.rangeOfIndex, ctx.zoom,
                                                 ctx.speedOfSound);
}

void ViewInteraction::discardUnfinishedLine()
{
    // Clears the current item whether or not its first point was placed; outside measure mode
    // nothing is touched.
    if (!m_measureMode)
        return;
    m_list.clearCurrent();
    m_firstPoint = false;
    m_measureMode = false;
}

InteractionEffect ViewInteraction::rightButtonDown()
{
    // Right click ends all three modes, any typing, and any unfinished line.
    m_typing = false;
    m_textMode = false;
    m_moveShapeMode = false;
    discardUnfinishedLine();
    InteractionEffect e = repaintEffect();
    e.modesChanged = true;
    return e;
}

InteractionEffect ViewInteraction::character(QChar c, const InteractionContext& ctx)
{
    constexpr char16_t kBackspace = 0x08;
    constexpr char16_t kEnter = 0x0D;
    constexpr char16_t kEscape = 0x1B;

    InteractionEffect e;
    // While typing, every character goes into the text and none acts as a command key, so letters
    // such as c or z are typed instead of clearing or zooming.
    if (m_textMode && m_typing && m_list.current()) {
        QString& text = m_list.current()->text;
        if (c.unicode() == kBackspace) {
            if (!text.isEmpty())
                text.chop(1);
        } else if (c.unicode() == kEnter || c.unicode() == kEscape) {
            m_typing = false;
            m_textMode = false;
            e.modesChanged = true;
        } else {
            text.append(c);
        }
        e.repaint = true;
        return e;
    }

    using A = InteractionEffect::Action;
    // Command keys are case-insensitive. Space is ignored in playback and in text mode, which can
    // hold without typing when the list is full.
    switch (c.toLower().unicode()) {
    case u'c': e.action = A::ClearImage; break;
    case u'h': e.action = A::ToggleHold; break;
    case u'z': e.action = A::ZoomCycle; break;
    case u'm': {
        // m goes through toggleMoveShape, so its effect carries the repaint, the blink timer and
        // the mode change.
        InteractionEffect m = toggleMoveShape(ctx.displayPipeShape);
        return m;
    }
    case u'r': e.action = A::KeyInRange; break;
    case u'g': e.action = A::KeyInGain; break;
    case u's': e.action = A::KeyInSectorWidth; break;
    case u't': e.action = A::KeyInTrain; break;
    case u' ':
        if (!ctx.playback && !m_textMode)
            e.action = A::Reverse;
        break;
    // Outside typing, Escape cancels the same things as a right click.
    case kEscape:
        m_typing = false;
        m_textMode = false;
        m_moveShapeMode = false;
        discardUnfinishedLine();
        e.repaint = true;
        e.modesChanged = true;
        break;
    default: break;
    }
    return e;
}

InteractionEffect ViewInteraction::blinkTimer()
{
    // The timer keeps running by asking to be restarted; once neither typing nor move-shape mode
    // is active, the empty effect leaves it stopped.
    if ((m_textMode && m_typing) || m_moveShapeMode) {
        m_caretPhase = !m_caretPhase;
        InteractionEffect e = viewUpdate(HintRepaint);
        e.startBlinkTimer = true;
        return e;
    }
    return {};
}

InteractionEffect ViewInteraction::viewUpdate(int hint)
{
    InteractionEffect e;
    // Hint 5 repaints too, so leaving move-shape mode drops the dotted outline at once.
    if (hint == HintRepaint || hint == HintMoveShape)
        e.repaint = true;
    // Entering move-shape mode cancels typing and forgets a placed first point.
    if (hint == HintMoveShape && m_moveShapeMode) {
        m_textMode = false;
        m_typing = false;
        m_measureMode = false;
        m_firstPoint = false;
        e.startBlinkTimer = true;
    }
    if (!m_textMode) {
        // Outside text mode, a current text item is finished if it holds text, or reset to Empty,
        // so an abandoned click leaves nothing behind.
        if (DrawingItem* item = m_list.current(); item && item->type == DrawingItem::Text) {
            if (!item->text.isEmpty())
                m_list.advance();
            else
                item->type = DrawingItem::Empty;
        }
    }
    if (m_deleteTextsRequest) {
        if (m_list.count() > 0)
            m_list.removeType(DrawingItem::Text, m_list.count());
        m_typing = false;
        m_caretPhase = false;
        m_deleteTextsRequest = false;
        e.repaint = true;
    }
    if (m_deleteLinesRequest) {
        if (m_list.count() > 0) {
            // A line whose first point is placed is cleared before the finished lines are removed.
            if (m_firstPoint) {
                m_list.clearCurrent();
                m_firstPoint = false;
            }
            m_list.removeType(DrawingItem::Line, m_list.count() - 1);
        }
        m_measureMode = false;
        m_deleteLinesRequest = false;
        e.repaint = true;
    }
    return e;
}

void ViewInteraction::frameStart(bool displayPipeShape)
{
    if (!m_textMode)
        m_typing = false;
    // A first point left behind after measure mode was switched off, for example by the menu
    // toggle, is dropped here.
    if (!m_measureMode && m_firstPoint) {
        m_list.clearCurrent();
        m_firstPoint = false;
    }
    if (!displayPipeShape)
        m_moveShapeMode = false;
}

void ViewInteraction::resetPositions()
{
    // Only view offsets and drag points are cleared; the shape offset already folded into the
    // settings stays.
    m_imageOffset = QPoint();
    m_savedImageOffset = QPoint();
    m_imageDragStart = QPoint();
    m_shapeDragStart = QPoint();
    m_shapeDragOffset = QPoint();
}
