#pragma once

#include <QString>
#include <QVector>

// What the diagnostics window shows, gathered by the sonar document after a shot.
struct DiagSource {
    QString marker;     // three letters of the latest return record
    int status = 0;     // head status byte
    int rangeIndex = 0; // 0..9
    double rangeMetres = 0;
    int units = 0;       // 0 metres, >= 1 feet
    int gain = 0;        // dB
    int sectorUnits = 0; // 3-degree units
    int trainAngle = 0;  // degrees as shown
    int headPosition = 0;
    int dataBytes = 0;
    int profileRange = 0;     // raw, newest profile-history entry
    int frequency = 0;        // frequency byte of the settings
    int absorption = 0;       // hundredths of dB/m
    int pulseLength = 0;      // µs
    int sendDelay = 0;        // µs
    double soundVelocity = 0; // m/s
    QString ipAddress;
    int sonarType = 1;
    bool playback = false;
    int pitchWord = 0; // raw word, decides whether the averaged value is rewritten
    int rollWord = 0;
    double pitch = 0; // degrees, averaged
    double roll = 0;
    // Real time only: records arrive from a connected head. Without them the measured times
    // describe a head that is gone, and read "-".
    bool live = true;
    double shotPeriodMs = 0;
    double loopTimeMs = 0;
    long long droppedBytes = 0; // bytes from the head that were not part of a whole record
};

// The change-only update rule: each row keeps the value it last displayed and is rewritten
// only when the source differs, so values that stay put do not flicker. The shot rate and
// loop time rows are rewritten every time.
class DiagModel {
public:
    enum Row {
        Header,
        Status,
        Range,
        Gain,
        SectorSize,
        TrainAngle,
        HeadPos,
        DataBytes,
        Profile,
        Frequency,
        Absorption,
        PulseLen,
        SendDelay,
        SoundV,
        IpAddress,
        Pitch,
        Roll,
        ShotRate,
        LoopTime,
        DroppedBytes,
        RowCount
    };
    struct Change {
        Row row;
        QString text;
    };

    static QString label(Row row);

    // Texts for every value row after a reset (all but shot rate and loop time read ":   n/a"), and
    // the stored values set to impossible ones so that the next update rewrites them all.
    QVector<Change> reset();
    QVector<Change> update(const DiagSource& source);

private:
    QString m_marker;
    int m_status = -1;
    int m_rangeIndex = -1;
    int m_units = -1;
    int m_gain = -1;
    int m_sectorUnits = -1;
    int m_trainAngle = -1;
    int m_headPosition = -1;
    int m_dataBytes = -1;
    int m_profileRange = -1;
    int m_frequency = 255 + 1;
    int m_absorption = 255 + 1;
    int m_pulseLength = 255 + 1;
    int m_sendDelay = -1;
    double m_soundVelocity = -1;
    QString m_ipAddress;
    int m_pitchWord = -1;
    int m_rollWord = -1;
    long long m_droppedBytes = -1;
};
