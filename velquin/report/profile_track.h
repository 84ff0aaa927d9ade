#pragma once

#include "document/pipe_sections.h"
#include "document/playback_stepper.h"
#include "link/shot_state.h"

#include <functional>

struct SonarSettings;
class SwitchCommand;

// The profile points of a sonar data file without painting: each accepted record is
// restored and decoded as playback does it, and the point the scan converter would
// hand on (the one received two shots earlier) goes through the XYZ conversion, so
// every point is exactly the one the XYZ file holds for that record.
class ProfileTrack : public PlaybackSink {
public:
    using PointSink = std::function<void(const SectionPoint&)>;
    // Sees each record read, with its number (from 1).
    using RecordTap = std::function<void(const SonarDataRecord&, long long)>;

    ProfileTrack(SonarSettings& settings, SwitchCommand& command, PointSink sink, RecordTap tap = {});

    void restoreRecord(const SonarDataRecord& record) override;
    bool acceptsHeader(const SonarDataRecord& record) const override;
    bool decodeHeader(const SonarDataRecord& record) override;
    void paintShot(const SonarDataRecord& record, const std::array<std::uint8_t, 640>& echoLine) override;
    void endOfFile() override { m_ended = true; }

    bool ended() const { return m_ended; }
    long long records() const { return m_records; }
    long long points() const { return m_points; }

private:
    SonarSettings& m_settings;
    SwitchCommand& m_command;
    PointSink m_sink;
    RecordTap m_tap;
    ShotState m_state;
    ExternalOrientation m_orientation;
    QString m_date, m_time;
    long long m_records = 0; // records read
    long long m_points = 0;  // records painted
    bool m_ended = false;
};
