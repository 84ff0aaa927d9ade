/*
 * Builds the status bar's 24 labels from the width and text tables and refreshes the value panes
 * from the document and the cursor readout. Pane 0 is the stretching message area and every other
 * pane is a permanent widget on the right. The caption and spacer labels keep their table texts,
 * while update writes only the value panes through set, which skips unchanged text. Two flags,
 * m_warning and m_alarm, record whether the message differs from the ready text and whether it is
 * drawn in red.
 */
#include "shell/status_panes.h"

#include "display/view_geometry.h"
#include "shell/pelorin_doc.h"
#include "shell/shell_texts.h"

#include <QLabel>
#include <QStatusBar>

namespace {
constexpr double kFoot = 0.3048; // metres

// Width of each pane; 0 keeps the label's natural width.
constexpr int kPaneWidths[StatusPanes::kCount] = {50, 0, 50, 10, 0, 50, 10, 0, 55, 15, 0,   40,
                                                  10, 0, 40, 10, 0, 40, 10, 0, 50, 10, 120, 80};
const char* const kPaneTexts[StatusPanes::kCount] = {
    "Ready", "Pitch:", "", "  ", "Roll:",  "", "  ", "Distance:", "", "  ", "Horz:", "",
    "  ",    "Vert:",  "", "  ", "Range:", "", "  ", "Bearing:",  "", "  ", "",      ""};
enum Pane {
    Message = 0,
    PitchValue = 2,
    RollValue = 5,
    DistanceValue = 8,
    HorzValue = 11,
    VertValue = 14,
    RangeValue = 17,
    BearingValue = 20,
    DateTime = 22
};

QString lengthText(double metres, int units)
{
    switch (units) {
    // Worked example: 1 m shows as "3.28 '" in feet (1 / 0.3048) and as "39.4 ''" in inches (12 /
    // 0.3048); any other units value shows metres with three decimals.
    case 1: return QString::asprintf("%.2f '", metres / kFoot);
    case 2: return QString::asprintf("%.1f ''", metres * 12.0 / kFoot);
    default: return QString::asprintf("%.3f m", metres);
    }
}
} // namespace

StatusPanes::StatusPanes(QStatusBar* bar)
{
    for (int i = 0; i < kCount; ++i) {
        auto* pane = new QLabel(QString::fromLatin1(kPaneTexts[i]), bar);
        if (kPaneWidths[i] > 0)
            pane->setMinimumWidth(kPaneWidths[i]);
        // Every third pane from 3 to 21 is a spacer with the text "  ". Spacers are disabled, and
        // panes 22 and 23 are excluded from this rule.
        const bool spacer = i % 3 == 0 && i > 0 && i < 22;
        pane->setEnabled(!spacer);
        m_panes[static_cast<size_t>(i)] = pane;
        if (i == Message)
            bar->addWidget(pane, 1);
        else
            bar->addPermanentWidget(pane);
    }
}

QString StatusPanes::text(int index) const
{
    // at() throws for an index outside 0 to 23 instead of reading past the array.
    return m_panes.at(static_cast<size_t>(index))->text();
}

void StatusPanes::set(int pane, const QString& text)
{
    QLabel* label = m_panes.at(static_cast<size_t>(pane));
    if (label->text() != text)
        label->setText(text);
}

void StatusPanes::update(const CPelorinDoc& doc, const view_geometry::CursorReadout& cursor)
{
    const SonarSettings& s = doc.settings();
    const CPelorinDoc::Orientation o = doc.orientation();
    const QString message = doc.linkStatusText();
    set(Message, message);
    // Any message other than the ready text counts as a warning, which callers read through
    // warning().
    m_warning = message != QString::fromLatin1(shell_texts::kStatusReady);
    const bool alarm = doc.recordingWithoutData();
    // The style sheet is changed only when the alarm state flips, not on every update.
    if (alarm != m_alarm) {
        m_alarm = alarm;
        m_panes[Message]->setStyleSheet(alarm ? QStringLiteral("QLabel { color: red; }") : QString());
    }
    set(StatusPanes::kPingRate, doc.pingRateText());
    set(PitchValue, o.pitchValid ? QString::asprintf("%.1f deg.", o.pitch) : QStringLiteral("n/a"));
    set(RollValue, o.rollValid ? QString::asprintf("%.1f deg.", o.roll) : QStringLiteral("n/a"));
    // The distance has no inches case: any units value of 1 or more shows feet with two decimals.
    if (!o.depthValid)
        set(DistanceValue, QStringLiteral("n/a"));
    else
        set(DistanceValue, s.units >= 1 ? QString::asprintf("%.2f '", o.depth / kFoot)
                                        : QString::asprintf("%.2f m", o.depth));
    set(HorzValue, lengthText(cursor.horizontal, s.units));
    set(VertValue, lengthText(cursor.vertical, s.units));
    set(RangeValue, lengthText(cursor.range, s.units));
    set(BearingValue, QString::asprintf("%.1f deg.", cursor.bearing));
    // When the document has no date, the pane keeps whatever it last showed.
    if (!doc.dateText().isEmpty())
        set(DateTime, doc.dateText() + QStringLiteral("   ") + doc.timeText());
}
