/*
 * Turns the records a playback stepper hands over into section points without drawing anything.
 * restoreRecord counts each record, passes it to the tap and restores the playback state,
 * orientation and time stamp. decodeHeader decides through the played-header rules whether the
 * record's shot is taken. paintShot converts the profile point from two shots back through the XYZ
 * conversion and hands it to the sink. A point carries the record number, date and time set by the
 * latest restoreRecord, because these members are shared across the calls.
 */
#include "report/profile_track.h"

#include "display/played_record.h"
#include "display/scan_converter.h"
#include "display/sonar_shot_painter.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"

ProfileTrack::ProfileTrack(SonarSettings& settings, SwitchCommand& command, PointSink sink, RecordTap tap)
    : m_settings(settings), m_command(command), m_sink(std::move(sink)), m_tap(std::move(tap))
{
}

void ProfileTrack::restoreRecord(const SonarDataRecord& record)
{
    // Counted before the tap is called, so the first record reaches it as number 1, as RecordTap
    // promises.
    ++m_records;
    if (m_tap)
        m_tap(record, m_records);
    restorePlayedRecord(record, m_settings, m_command, m_state);
    m_orientation = record.orientation;
    m_date = record.date;
    // Time and milliseconds are joined with a dot; every point of this record carries this one
    // stamp.
    m_time = record.time + QLatin1Char('.') + record.milliseconds;
}

bool ProfileTrack::acceptsHeader(const SonarDataRecord& record) const
{
    return playedHeaderAccepted(record);
}

bool ProfileTrack::decodeHeader(const SonarDataRecord& record)
{
    return decodePlayedHeader(record, m_orientation, m_settings, m_command, m_state).accepted;
}

void ProfileTrack::paintShot(const SonarDataRecord&, const std::array<std::uint8_t, 640>&)
{
    // The point handed on is the one from two shots back in the profile history, not one taken
    // from this call's record or echo line, which are not read.
    const ProfileHistory::Entry& e0 = m_state.profileHistory.twoShotsBack();
    const ProfilePoint point = ScanConverter::profilePoint(scanParametersFor(m_state, m_settings, m_command),
                                                           ProfileSample{e0.rawRange, e0.angle});
    // The current angle and range become the previous ones and the shot is counted, so the next
    // shot sees this one as its predecessor.
    m_state.previousHeadAngle = m_state.headAngle;
    m_state.previousRawProfileRange = m_state.rawProfileRange;
    ++m_state.shotCounter;
    ++m_points;

    const XyzPoint xyz = xyzForProfilePoint(point, m_orientation.depth);
    SectionPoint p;
    p.x = xyz.x;
    p.y = xyz.y;
    p.z = xyz.z;
    // The depth's validity comes from the last restored orientation; z is filled from the
    // conversion either way.
    p.zValid = m_orientation.depthValid;
    p.hasRange = point.hasRange;
    p.angle = point.angle;
    p.record = m_records;
    p.date = m_date;
    p.time = m_time;
    m_sink(p);
}
