#pragma once

#include "display/measured_sections.h"
#include "document/nominal_shape.h"

#include <QMetaType>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

struct ProfilePoint;
struct XyzPoint;

Q_DECLARE_METATYPE(MeasuredSection)

// Measures the painted profile points section by section for the Pipe Run panel, with the
// report's own run. Lives on the user-interface thread. Points painted inside a playback
// step are only collected there; they are measured after the step has let go of the image
// lock, and each finished section leaves by value through sectionMeasured, which the panel
// takes queued, so nothing of the panel runs inside a step or under the lock.
class PipeRunFeed : public QObject {
    Q_OBJECT
public:
    explicit PipeRunFeed(QObject* parent = nullptr);
    ~PipeRunFeed() override;

    // Off: points are dropped and nothing is measured.
    void setActive(bool active);
    bool active() const { return m_active; }
    // The shape the sections are measured against; none: the overlay is off. A change starts
    // a new run.
    void setNominal(const std::optional<NominalShape>& nominal);
    const std::optional<NominalShape>& nominal() const { return m_nominal; }

    // A painted point; chainageValid: the record carried an external distance.
    void add(const ProfilePoint& point, const XyzPoint& xyz, bool chainageValid);
    // Measures what add() collected. recordOffset: where the played record began; -1 live.
    void flush(qint64 recordOffset = -1);
    // A new file or a new run: the panel starts an empty map.
    void restart();
    // The points jump (a seek): the open section is dropped, the map stays.
    void breakRun();

signals:
    void sectionMeasured(const MeasuredSection& section, qint64 seekOffset);
    void runRestarted();
    // Playback: the record just played began at this byte offset.
    void playedOffset(qint64 offset);

private:
    void newRun();
    void measured(MeasuredSection&& section);

    bool m_active = false;
    std::optional<NominalShape> m_nominal;
    std::unique_ptr<PipeRun> m_run;
    std::vector<SectionPoint> m_pending;
    long long m_records = 0; // live points handed to the run: their number without a file
    // The byte offset of each record still in the open section, oldest first, to find a
    // finished section's first record again.
    std::vector<std::pair<long long, qint64>> m_offsets;
};
