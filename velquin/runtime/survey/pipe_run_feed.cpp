#include "runtime/survey/pipe_run_feed.h"

#include "document/profile_point.h"
#include "document/sonar_data_record.h"
#include "document/xyz_conversion.h"

#include <algorithm>

namespace {
bool sameShape(const NominalShape& a, const NominalShape& b)
{
    return a.kind == b.kind && a.diameter == b.diameter && a.width == b.width && a.height == b.height;
}
// Offsets kept per run: several whole turns at the finest head step.
constexpr std::size_t kMaxOffsets = 8192;
} // namespace

PipeRunFeed::PipeRunFeed(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<MeasuredSection>();
}

PipeRunFeed::~PipeRunFeed() = default;

void PipeRunFeed::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    restart();
}

void PipeRunFeed::setNominal(const std::optional<NominalShape>& nominal)
{
    const bool same =
        nominal.has_value() == m_nominal.has_value() && (!nominal || sameShape(*nominal, *m_nominal));
    if (same)
        return;
    m_nominal = nominal;
    restart();
}

void PipeRunFeed::add(const ProfilePoint& point, const XyzPoint& xyz, bool chainageValid)
{
    if (!m_active || !m_run)
        return;
    SectionPoint p;
    p.x = xyz.x;
    p.y = xyz.y;
    p.z = xyz.z;
    p.zValid = chainageValid;
    p.hasRange = point.hasRange;
    p.angle = point.angle;
    m_pending.push_back(p);
}

void PipeRunFeed::flush(qint64 recordOffset)
{
    // Hidden, the panel's map is started afresh when it is shown again: nothing to follow.
    if (!m_active)
        return;
    if (recordOffset >= 0)
        emit playedOffset(recordOffset);
    if (!m_run) {
        m_pending.clear();
        return;
    }
    // Taken out first, so a point added while a section is measured waits for the next flush.
    std::vector<SectionPoint> points;
    points.swap(m_pending);
    for (SectionPoint& p : points) {
        // Played, a point carries its record's number in the file, as the report counts them;
        // live, the count of points since the run began.
        p.record = recordOffset >= 0 ? recordOffset / SonarDataRecord::kSize + 1 : ++m_records;
        if (recordOffset >= 0) {
            if (m_offsets.size() == kMaxOffsets)
                m_offsets.erase(m_offsets.begin(), m_offsets.begin() + kMaxOffsets / 2);
            m_offsets.emplace_back(p.record, recordOffset);
        }
        m_run->add(p);
    }
}

void PipeRunFeed::restart()
{
    newRun();
    emit runRestarted();
}

void PipeRunFeed::breakRun()
{
    newRun();
}

void PipeRunFeed::newRun()
{
    m_pending.clear();
    m_offsets.clear();
    m_run.reset();
    if (m_active && m_nominal)
        m_run = std::make_unique<PipeRun>(*m_nominal, PipeLimits(),
                                          [this](MeasuredSection&& s) { measured(std::move(s)); });
}

void PipeRunFeed::measured(MeasuredSection&& section)
{
    qint64 offset = -1;
    // Oldest first; after the file wraps the numbers start again, so the first match is the
    // section's own record (older entries go as each section is found).
    const auto first =
        std::find_if(m_offsets.begin(), m_offsets.end(), [&section](const std::pair<long long, qint64>& e) {
            return e.first == section.firstRecord;
        });
    if (first != m_offsets.end()) {
        offset = first->second;
        m_offsets.erase(m_offsets.begin(), first);
    }
    // The panel keeps no points; a section leaves light.
    section.cloud.clear();
    section.cloud.shrink_to_fit();
    emit sectionMeasured(section, offset);
}
