#pragma once

#include "display/pipe_run_map.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;

// The map and the strip of the Pipe Run panel, drawn from the run map's pictures: the newest
// section at the right edge, older ones scrolling off to the left, one marker for the section
// being played or measured. Points on it answer with their section, clock and departure.
class PipeRunChart : public QWidget {
    Q_OBJECT
public:
    // Pixels per section: wide while few sections fill the map, narrow once it scrolls.
    static constexpr int kColumnWidth = 3;
    static constexpr int kMaxColumnWidth = 12;

    explicit PipeRunChart(const PipeRunMap& map, QWidget* parent = nullptr);

    void setMarker(int index); // -1: none
    int marker() const { return m_marker; }
    void setUnits(int units) { m_units = units; }

    struct Hit {
        int index = -1; // column of the map
        int row = -1;   // clock row; -1 on the strip
    };
    Hit hitAt(QPoint at) const;
    // What a hover over this point shows; empty where no section is.
    QString hoverText(QPoint at) const;
    // Centre of a column on the map at a clock row, for tests and the observation markers.
    QPoint cellCentre(int index, int row) const;
    int columnWidth() const;

    QSize sizeHint() const override { return {480, 360}; }
    QSize minimumSizeHint() const override { return {240, 240}; }

signals:
    void columnClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect mapRect() const;
    QRect stripRect() const;
    int firstShown() const;
    int columnX(int index) const; // left edge
    void paintColourBar(class QPainter& p, const QRect& bar) const;
    void paintLanes(QPainter& p) const;
    void paintAxis(QPainter& p) const;

    const PipeRunMap& m_map;
    int m_marker = -1;
    int m_units = 0;
};

// The Pipe Run panel: the map and strip, the list of observations under them, or the note that
// no pipe shape is set. Sections arrive by value once complete; the panel keeps its own map.
class PipeRunPanel : public QWidget {
    Q_OBJECT
public:
    explicit PipeRunPanel(QWidget* parent = nullptr);

    const PipeRunMap& map() const { return m_map; }
    PipeRunChart* chart() const { return m_chart; }
    QListWidget* observationList() const { return m_list; }
    QLabel* note() const { return m_note; }

    // The shape the sections are measured against; none shows the note instead of the map.
    void setNominal(const std::optional<NominalShape>& nominal);
    void addSection(const MeasuredSection& section, qint64 seekOffset);
    void restart();
    // Playback: the record at this byte offset was just played.
    void setPlayedOffset(qint64 offset);
    void setUnits(int units) { m_chart->setUnits(units); }

signals:
    // The operator asked to play from this byte offset of the file.
    void seekRequested(qint64 offset);

private:
    void refreshObservations();
    void seekToColumn(int index);
    void observationActivated(QListWidgetItem* item);

    PipeRunMap m_map;
    std::optional<NominalShape> m_nominal;
    PipeRunChart* m_chart;
    QListWidget* m_list;
    QLabel* m_note;
};
