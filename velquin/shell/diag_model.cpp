/*
 * Turns a DiagSource into the row texts to write, remembering the value each row last showed so
 * that update reports only rows whose source changed. reset clears that memory and returns the
 * starting texts; the dialog applies either list in order.
 */
#include "shell/diag_model.h"

#include "shell/control_texts.h"

namespace {
const QString kPrefix = QStringLiteral(":   ");
}

QString DiagModel::label(Row row)
{
    static const char* const labels[RowCount] = {
        "Header",     "Status",   "Range",    "Gain",         "SectorSize", "TrainAngle",   "HeadPos",
        "DataBytes",  "Profile ", "Freqency", "Absorption",   "Pulse Len",  "SendDelay",    "SoundV",
        "IP Address", "Pitch",    "Roll ",    "RealTime PRF", "Loop Time",  "Dropped Bytes"};
    return QString::fromLatin1(labels[row]);
}

QVector<DiagModel::Change> DiagModel::reset()
{
    *this = DiagModel();
    // An empty marker never matches a decoded one, but it could match an empty source; use
    // a value no record carries.
    m_marker = QStringLiteral("\x01");
    m_ipAddress = QStringLiteral("\x01");
    QVector<Change> changes;
    // Rows Header through Roll, then DroppedBytes; shot rate and loop time get no reset text.
    for (int row = 0; row < ShotRate; ++row)
        changes.push_back({static_cast<Row>(row), kPrefix + QStringLiteral("n/a")});
    changes.push_back({DroppedBytes, kPrefix + QStringLiteral("n/a")});
    return changes;
}

QVector<DiagModel::Change> DiagModel::update(const DiagSource& s)
{
    QVector<Change> changes;
    // The text is built before the comparison, but the row is stored and pushed only when the
    // value differs.
    auto changeInt = [&changes](int& stored, int value, Row row, const QString& text) {
        if (stored == value)
            return;
        stored = value;
        changes.push_back({row, text});
    };

    if (s.marker != m_marker) {
        m_marker = s.marker;
        changes.push_back({Header, kPrefix + s.marker});
    }
    changeInt(m_status, s.status, Status, QString::asprintf(":   0x%x", static_cast<unsigned>(s.status)));
    // Rewritten on a new index or a switch between metres and feet; going from units 1 to 2 prints
    // feet both times and leaves the row alone, and a new rangeMetres alone does not rewrite it.
    if (s.rangeIndex != m_rangeIndex || (s.units >= 1) != (m_units >= 1)) {
        m_rangeIndex = s.rangeIndex;
        m_units = s.units;
        changes.push_back({Range, kPrefix + control_texts::panelRange(s.rangeIndex, s.rangeMetres, s.units)});
    }
    changeInt(m_gain, s.gain, Gain, QString::asprintf(":   %d dB", s.gain));
    // Stored in 3-degree units: 30 units read ":   90 deg.".
    changeInt(m_sectorUnits, s.sectorUnits, SectorSize, QString::asprintf(":   %d deg.", s.sectorUnits * 3));
    changeInt(m_trainAngle, s.trainAngle, TrainAngle, QString::asprintf(":   %d deg.", s.trainAngle));
    changeInt(m_headPosition, s.headPosition, HeadPos, QString::asprintf(":   %d ", s.headPosition));
    changeInt(m_dataBytes, s.dataBytes, DataBytes, QString::asprintf(":   %d ", s.dataBytes));
    changeInt(m_profileRange, s.profileRange, Profile, QString::asprintf(":   %d", s.profileRange));
    // The text is fixed; the frequency byte only decides whether the row is rewritten.
    changeInt(m_frequency, s.frequency, Frequency, QStringLiteral(":   2.25 MHz"));
    changeInt(m_absorption, s.absorption, Absorption,
              QString::asprintf(":   %.2f dB/m", s.absorption / 100.0));
    changeInt(m_pulseLength, s.pulseLength, PulseLen, QString::asprintf(":   %d usec", s.pulseLength));
    // During playback the send-delay row keeps whatever it last showed.
    if (!s.playback)
        changeInt(m_sendDelay, s.sendDelay, SendDelay, QString::asprintf(":   %d usec", s.sendDelay));
    if (s.soundVelocity != m_soundVelocity) {
        m_soundVelocity = s.soundVelocity;
        changes.push_back({SoundV, QString::asprintf(":   %.1f m/s", s.soundVelocity)});
    }
    // Only for sonarType 1 outside playback; otherwise the row keeps its last text.
    if (s.sonarType == 1 && !s.playback && s.ipAddress != m_ipAddress) {
        m_ipAddress = s.ipAddress;
        changes.push_back({IpAddress, kPrefix + s.ipAddress});
    }
    // Compared by raw word but printed from the averaged degrees, so a new average under the same
    // word is not shown.
    changeInt(m_pitchWord, s.pitchWord, Pitch, QString::asprintf(":   %5.1f deg.", s.pitch));
    changeInt(m_rollWord, s.rollWord, Roll, QString::asprintf(":   %5.1f deg.", s.roll));
    // Pushed on every update; with neither playback nor a live head both rows read "-".
    if (s.playback || s.live) {
        changes.push_back({ShotRate, control_texts::shotRate(s.shotPeriodMs)});
        changes.push_back({LoopTime, control_texts::loopTime(s.loopTimeMs)});
    } else {
        changes.push_back({ShotRate, kPrefix + QStringLiteral("-")});
        changes.push_back({LoopTime, kPrefix + QStringLiteral("-")});
    }
    if (s.droppedBytes != m_droppedBytes) {
        m_droppedBytes = s.droppedBytes;
        changes.push_back({DroppedBytes, kPrefix + QString::number(s.droppedBytes)});
    }
    return changes;
}
