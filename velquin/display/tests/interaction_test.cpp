/*
 * Drives ViewInteraction through the mouse, key and mode calls a view would make, and checks its
 * drawing list, its modes and the effects it returns. Every call gets the same context from ctx():
 * anchor (400, 300), zoom 2 and the pipe shape shown, so a click at screen (x, y) lands at ((x -
 * 400) / 2, (y - 300) / 2) in drawing coordinates. Several checks rely on count() leaving out the
 * item still being placed or typed, while at(i) can still read that item or an Empty slot.
 */
#include "display/view_interaction.h"
#include "document/sonar_settings.h"

#include <gtest/gtest.h>

namespace {

// A fresh context is built for every call; tests that need playback copy it and change that one
// field.
InteractionContext ctx()
{
    InteractionContext c;
    c.anchor = QPoint(400, 300);
    c.zoom = 2.0;
    c.displayPipeShape = true;
    return c;
}

void type(ViewInteraction& v, const QString& text)
{
    for (const QChar ch : text)
        v.character(ch, ctx());
}

// The three control codes the tests send as edit keys: backspace removes a letter, Enter ends text
// mode, and escape cancels typing or an unfinished line.
const QChar kBackspace(0x08);
const QChar kEnter(0x0D);
const QChar kEscape(0x1B);

} // namespace

TEST(TextMode, ClickTypeEditAndFinish)
{
    ViewInteraction v;
    v.toggleTextMode();
    const auto click = v.leftButtonDown({500, 100}, ctx());
    EXPECT_TRUE(click.startBlinkTimer);
    EXPECT_TRUE(v.typing());
    EXPECT_TRUE(v.caretPhase());

    type(v, QStringLiteral("abc"));
    v.character(kBackspace, ctx());
    const DrawingItem& item = v.drawings().at(0);
    EXPECT_EQ(item.text, QStringLiteral("ab"));
    EXPECT_EQ(item.type, DrawingItem::Text);
    EXPECT_FLOAT_EQ(item.x1, 50.0f); // (500 - 400) / zoom 2
    // y: (100 - 300) / 2 = -100.
    EXPECT_FLOAT_EQ(item.y1, -100.0f);

    // Backspace on an empty text does nothing; control characters other than the three are text.
    v.character(kBackspace, ctx());
    v.character(kBackspace, ctx());
    v.character(kBackspace, ctx());
    // Three backspaces on "ab" leave empty text and do not remove the item: the third one found
    // nothing to delete.
    EXPECT_TRUE(v.drawings().at(0).text.isEmpty());
    type(v, QStringLiteral("x\ty"));
    EXPECT_EQ(v.drawings().at(0).text, QStringLiteral("x\ty"));

    v.character(kEnter, ctx());
    EXPECT_FALSE(v.textMode());
    EXPECT_FALSE(v.typing());
    // Leaving text mode finishes the typed item at the next view update.
    v.viewUpdate(ViewInteraction::HintRepaint);
    EXPECT_EQ(v.drawings().count(), 1);
}

TEST(TextMode, EmptyItemIsReusedTypedItemStartsANewOne)
{
    ViewInteraction v;
    v.toggleTextMode();
    v.leftButtonDown({410, 310}, ctx());
    v.leftButtonDown({420, 320}, ctx()); // nothing typed yet: same item moves
    EXPECT_EQ(v.drawings().count(), 0);
    // (420 - 400) / 2 = 10, so the second click moved the untyped item instead of opening a new
    // one.
    EXPECT_FLOAT_EQ(v.drawings().at(0).x1, 10.0f);
    type(v, QStringLiteral("A"));
    v.leftButtonDown({440, 340}, ctx());
    // Typing made the item worth keeping, so the click at (440, 340) finished it and opened slot 1
    // for the next one.
    EXPECT_EQ(v.drawings().count(), 1);
    EXPECT_EQ(v.drawings().at(1).type, DrawingItem::Text);

    // Leaving text mode with an empty current item leaves no text item behind.
    v.toggleTextMode();
    EXPECT_EQ(v.drawings().count(), 1);
    EXPECT_EQ(v.drawings().at(1).type, DrawingItem::Empty);
}

TEST(TextMode, DeleteTextsRemovesTextsAndTheOneBeingTypedButKeepsLines)
{
    ViewInteraction v;
    v.toggleMeasureMode();
    // Two clicks make the line in slot 0. Measure mode then ends on its own, so toggleTextMode
    // switches text mode on.
    v.leftButtonDown({400, 300}, ctx());
    v.leftButtonDown({500, 300}, ctx());
    v.toggleTextMode();
    v.leftButtonDown({410, 310}, ctx());
    type(v, QStringLiteral("one"));
    v.leftButtonDown({420, 320}, ctx());
    type(v, QStringLiteral("two")); // still typing
    // The line and "one" are counted; "two" is still being typed and is not.
    ASSERT_EQ(v.drawings().count(), 2);

    v.deleteTexts();
    EXPECT_FALSE(v.textMode());
    EXPECT_FALSE(v.typing());
    EXPECT_EQ(v.drawings().count(), 1);
    EXPECT_EQ(v.drawings().at(0).type, DrawingItem::Line);
    // Both text slots are reset to Empty, the unfinished "two" included.
    EXPECT_EQ(v.drawings().at(1).type, DrawingItem::Empty);
    EXPECT_EQ(v.drawings().at(2).type, DrawingItem::Empty);

    v.deleteLines();
    EXPECT_EQ(v.drawings().count(), 0);
    EXPECT_EQ(v.drawings().at(0).type, DrawingItem::Empty);
}

TEST(MeasureMode, TwoClicksAddOneLineThenTheModeEnds)
{
    ViewInteraction v;
    v.toggleMeasureMode();
    v.leftButtonDown({400, 300}, ctx());
    EXPECT_TRUE(v.firstPointPlaced());
    // The rubber band follows the mouse and asks for a repaint.
    EXPECT_TRUE(v.mouseMove({460, 380}, ctx()).repaint);
    // x2 follows the mouse: (460 - 400) / 2 = 30.
    EXPECT_FLOAT_EQ(v.drawings().at(0).x2, 30.0f);
    v.leftButtonDown({500, 300}, ctx());
    EXPECT_FALSE(v.measureMode());
    EXPECT_EQ(v.drawings().count(), 1);
    const DrawingItem& line = v.drawings().at(0);
    EXPECT_EQ(line.type, DrawingItem::Line);
    EXPECT_FLOAT_EQ(line.x1, 0.0f);
    // x1 = (400 - 400) / 2 = 0 and x2 = (500 - 400) / 2 = 50.
    EXPECT_FLOAT_EQ(line.x2, 50.0f);

    // A third click drags the image instead of starting a line.
    v.leftButtonDown({500, 300}, ctx());
    EXPECT_TRUE(v.imageDragging());
    EXPECT_EQ(v.drawings().count(), 1);
}

TEST(MeasureMode, EscapeOrRightClickDropsOnlyTheUnfinishedLine)
{
    // The test runs once cancelling with escape and once with a right click; both must leave the
    // same state.
    for (const bool useEscape : {true, false}) {
        ViewInteraction v;
        v.toggleMeasureMode();
        v.leftButtonDown({400, 300}, ctx());
        v.leftButtonDown({500, 300}, ctx());
        // The second line gets its first point at (400, 400) and its rubber band pulled to (300,
        // 200) before it is cancelled.
        v.toggleMeasureMode();
        v.leftButtonDown({400, 400}, ctx());
        v.mouseMove({300, 200}, ctx());
        if (useEscape)
            v.character(kEscape, ctx());
        else
            v.rightButtonDown();
        EXPECT_FALSE(v.measureMode());
        EXPECT_FALSE(v.firstPointPlaced());
        EXPECT_EQ(v.drawings().count(), 1);
        EXPECT_EQ(v.drawings().at(0).type, DrawingItem::Line);
        EXPECT_EQ(v.drawings().at(1).type, DrawingItem::Empty);
        // The rubber-band end, (300 - 400) / 2 = -50, was reset to 0 along with the type.
        EXPECT_FLOAT_EQ(v.drawings().at(1).x2, 0.0f);
    }
}

TEST(DrawingList, AFullListIgnoresFurtherPlacements)
{
    ViewInteraction v;
    // Measure mode ends after every second click, so each pass switches it on again and adds one
    // line.
    for (int i = 0; i < DrawingList::kCapacity; ++i) {
        v.toggleMeasureMode();
        v.leftButtonDown({400, 300}, ctx());
        v.leftButtonDown({400 + i, 350}, ctx());
    }
    ASSERT_TRUE(v.drawings().full());
    // The last pass, i = 99, ends its line at (499 - 400) / 2 = 49.5.
    EXPECT_FLOAT_EQ(v.drawings().at(99).x2, 49.5f);

    v.toggleMeasureMode();
    v.leftButtonDown({0, 0}, ctx());
    // With the list full, the first click of a new line is ignored.
    EXPECT_FALSE(v.firstPointPlaced());
    v.toggleTextMode();
    v.leftButtonDown({0, 0}, ctx());
    type(v, QStringLiteral("lost"));
    EXPECT_FALSE(v.typing());
    // Text clicked and typed on a full list is lost, and slot 99 keeps its line.
    EXPECT_FLOAT_EQ(v.drawings().at(99).x2, 49.5f);
    EXPECT_EQ(v.drawings().at(99).type, DrawingItem::Line);

    // Deleting frees the list again.
    v.deleteLines();
    EXPECT_EQ(v.drawings().count(), 0);
    // Text mode stays on through deleteLines, so the next click starts typing at once.
    ASSERT_TRUE(v.textMode());
    v.leftButtonDown({0, 0}, ctx());
    EXPECT_TRUE(v.typing());
}

TEST(Drags, ImageAndShapeDragsFoldIntoTheirBases)
{
    ViewInteraction v;
    SonarSettings s;
    s.range = 2.0;
    s.zoom = 2.0;
    s.circleOffsetX = 100.0;
    s.circleOffsetY = 50.0;

    v.leftButtonDown({100, 100}, ctx());
    v.mouseMove({130, 90}, ctx());
    // (130 - 100, 90 - 100): the drag offset is in screen pixels and is not divided by zoom.
    EXPECT_EQ(v.imageOffset(), QPoint(30, -10));
    v.leftButtonUp(s);
    v.leftButtonDown({0, 0}, ctx());
    v.mouseMove({5, 5}, ctx());
    // leftButtonUp folded the first drag into the base, so the second drag of (5, 5) adds to (30,
    // -10).
    EXPECT_EQ(v.imageOffset(), QPoint(35, -5));
    v.leftButtonUp(s);

    v.toggleMoveShape(true);
    ASSERT_TRUE(v.moveShapeMode());
    v.leftButtonDown({200, 200}, ctx());
    v.mouseMove({210, 180}, ctx());
    EXPECT_EQ(v.shapeDragOffset(), QPoint(10, -20));
    EXPECT_EQ(v.imageOffset(), QPoint(35, -5)); // the image stays put
    v.leftButtonUp(s);
    EXPECT_EQ(v.shapeDragOffset(), QPoint());
    // With s.range and s.zoom both 2.0 the scaling cancels, so X moves by 10 to 110 and Y by -20
    // to 30.
    EXPECT_DOUBLE_EQ(s.circleOffsetX, 100.0 + 10 * 2.0 / 2.0);
    EXPECT_DOUBLE_EQ(s.circleOffsetY, 50.0 - 20 * 2.0 / 2.0);

    // Move-shape mode cannot be switched on while the shape is hidden.
    ViewInteraction hidden;
    hidden.toggleMoveShape(false);
    EXPECT_FALSE(hidden.moveShapeMode());
}

TEST(Keys, SingleKeysOutsideTyping)
{
    using A = InteractionEffect::Action;
    struct Case {
        char16_t key;
        A action;
    };
    // Both cases of c clear the image, T is tested upper-case, and q has no binding and gives
    // None.
    const Case cases[] = {
        {u'c', A::ClearImage}, {u'C', A::ClearImage}, {u'h', A::ToggleHold},       {u'z', A::ZoomCycle},
        {u'r', A::KeyInRange}, {u'g', A::KeyInGain},  {u's', A::KeyInSectorWidth}, {u'T', A::KeyInTrain},
        {u' ', A::Reverse},    {u'q', A::None},
    };
    for (const Case& c : cases) {
        ViewInteraction v;
        EXPECT_EQ(v.character(QChar(c.key), ctx()).action, c.action) << char(c.key);
    }
    // Space does not reverse during playback.
    ViewInteraction v;
    InteractionContext playing = ctx();
    playing.playback = true;
    EXPECT_EQ(v.character(QChar(u' '), playing).action, A::None);
    // While typing every key is text.
    v.toggleTextMode();
    v.leftButtonDown({0, 0}, ctx());
    // The c that cleared the image in the table above is plain text here and lands in slot 0.
    EXPECT_EQ(v.character(QChar(u'c'), ctx()).action, A::None);
    EXPECT_EQ(v.drawings().at(0).text, QStringLiteral("c"));
}

TEST(Blink, CaretBlinksOnlyWhileTypingOrMovingTheShape)
{
    ViewInteraction v;
    EXPECT_FALSE(v.blinkTimer().startBlinkTimer);

    v.toggleTextMode();
    v.leftButtonDown({0, 0}, ctx());
    ASSERT_TRUE(v.caretPhase());
    // The caret is on right after the click, and each blinkTimer() call flips it: off, on, off.
    for (const bool expected : {false, true, false}) {
        EXPECT_TRUE(v.blinkTimer().startBlinkTimer);
        EXPECT_EQ(v.caretPhase(), expected);
    }
    v.character(kEscape, ctx());
    // Escape ended typing, so the timer is no longer asked for.
    EXPECT_FALSE(v.blinkTimer().startBlinkTimer);

    // The m key switches move-shape mode on and starts the blink through hint 5.
    const auto m = v.character(QChar(u'm'), ctx());
    EXPECT_TRUE(v.moveShapeMode());
    EXPECT_TRUE(m.startBlinkTimer);
    EXPECT_TRUE(v.blinkTimer().startBlinkTimer);
    v.frameStart(false); // shape hidden: move-shape mode ends
    EXPECT_FALSE(v.moveShapeMode());
}
