#include "report/profile_track.h"

#include "display/played_record.h"
#include "display/scan_converter.h"
#include "display/sonar_shot_painter.h"
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "link/switch_command.h"

ProfileTrack::ProfileTrack(SonarSettings& settings, SwitchCommand& command, PointSink sink)
    : settings_(settings), command_(command), sink_(std::move(sink))
{
}

void ProfileTrack::restoreRecord(const SonarDataRecord& record)
{
    ++records_;
    restorePlayedRecord(record, settings_, command_, state_);
    orientation_ = record.orientation;
    date_ = record.date;
    time_ = record.time + QLatin1Char('.') + record.milliseconds;
}

bool ProfileTrack::decodeHeader(const SonarDataRecord& record)
{
    return decodePlayedHeader(record, orientation_, settings_, command_, state_).accepted;
}

void ProfileTrack::paintShot(const SonarDataRecord&, const std::array<std::uint8_t, 640>&)
{
    const ProfileHistory::Entry& e0 = state_.profileHistory.twoShotsBack();
    const ProfilePoint point = ScanConverter::profilePoint(scanParametersFor(state_, settings_, command_),
                                                           ProfileSample{e0.rawRange, e0.angle});
    state_.previousHeadAngle = state_.headAngle;
    state_.previousRawProfileRange = state_.rawProfileRange;
    ++state_.shotCounter;
    ++points_;

    const XyzPoint xyz = xyzForProfilePoint(point, orientation_.depth);
    SectionPoint p;
    p.x = xyz.x;
    p.y = xyz.y;
    p.z = xyz.z;
    p.zValid = orientation_.depthValid;
    p.hasRange = point.hasRange;
    p.angle = point.angle;
    p.record = records_;
    p.date = date_;
    p.time = time_;
    sink_(p);
}
