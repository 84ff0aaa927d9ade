#pragma once

#include <QString>

#include <array>

class CPelorinDoc;
class QLabel;
class QStatusBar;
namespace view_geometry {
struct CursorReadout;
}

// The status bar's panes: the message, the head's pitch and roll, the distance, the cursor's
// position, range and bearing, and the newest record's date and time. Captions and spacers
// keep their texts; only the value panes change.
class StatusPanes {
public:
    static constexpr int kCount = 24;
    static constexpr int kMessage = 0;
    static constexpr int kPingRate = 23;

    explicit StatusPanes(QStatusBar* bar);

    QString text(int index) const;
    // Whether the message pane shows a warning that menu and toolbar prompts must not cover.
    bool warning() const { return m_warning; }
    bool alarm() const { return m_alarm; } // shown in red
    void update(const CPelorinDoc& doc, const view_geometry::CursorReadout& cursor);

private:
    void set(int pane, const QString& text);

    std::array<QLabel*, kCount> m_panes{};
    bool m_warning = false;
    bool m_alarm = false;
};
