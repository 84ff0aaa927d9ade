#pragma once

#include <QString>
#include <QTime>

// The daily recording window "HH:mm,HH:mm"; either time invalid means no window.
struct TimeWindow {
    QTime start;
    QTime stop;

    static TimeWindow parse(const QString& text);
    // Both times valid and different.
    bool active() const;
    // Every moment is inside when the window is not active; a start later than the stop
    // spans midnight.
    bool contains(const QTime& t) const;
};
