/*
 * Builds repeatable sonar survey files and orientation sentences for the simulator. writeSurvey
 * sends the same switch command to a HeadModel once per record. Each reply gets a time stamp that
 * advances 40 ms per record from a fixed start. The command's settings, the pipe flags and the
 * reply's header and echo bytes go into a SonarDataRecord, which a VqkWriter writes into a staged
 * file. That file is committed only after every record is written. orientationForRecord feeds both
 * the stored records and the live sentences.
 */
#include "survey_writer.h"

#include "document/output_files.h"
#include "document/time_stamp.h"
#include "document/vqk_writer.h"
#include "link/range_table.h"
#include "link/switch_command.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {
constexpr int kShotPeriodMs = 40;
}

OrientationSample orientationForRecord(const PipeConfig& pipe, double distanceStep, int record)
{
    // Distance starts at 1 m: with a step of 0.01, record 0 gives 1.00 m and record 250 gives 3.50
    // m.
    return {pipe.pitch, pipe.roll, 1.0 + distanceStep * record};
}

QByteArray orientationSentence(const OrientationSample& sample)
{
    const auto field = [](double value, double largest, int width, int decimals) {
        const double v = std::clamp(value, -largest, largest);
        char text[32];
        // "%+0*.*f" always prints a sign and zero-pads to the width, so pitch 3.4 becomes "+03.4",
        // roll -45.6 becomes "-045.6" and distance 12.3 becomes "+0012.30". The clamp above keeps
        // out-of-range values from widening the field.
        std::snprintf(text, sizeof text, "%+0*.*f", width, decimals, v);
        return QByteArray(text);
    };
    QByteArray s = QByteArrayLiteral("$SMPRD");
    s += field(sample.pitch, 99.9, 5, 1);
    s += ",ROL,";
    s += field(sample.roll, 999.9, 6, 1);
    s += ",DST,";
    s += field(sample.distance, 9999.99, 8, 2);
    s += "\r\n";
    return s;
}

int trainByteForAngle(double degrees)
{
    // Train bytes count 3-degree units with angle 0 at byte 60. The second modulo folds negative
    // remainders into 0..119. Examples: 0° gives 60, 90° gives 90, -90° gives 30, 180° gives 0,
    // and -200° rounds to -67 units, giving -7 and then 113.
    const int units = static_cast<int>(std::lround(degrees / 3.0));
    return (((units + 60) % 120) + 120) % 120;
}

bool writeSurvey(const QString& path, const PipeConfig& pipe, int records, std::uint8_t rangeCode,
                 bool withOrientation, QString* error)
{
    SurveyPlan plan;
    plan.records = records;
    plan.rangeCode = rangeCode;
    plan.withOrientation = withOrientation;
    // The short form keeps the plan's default distance step, sector width and train, so it scans
    // the full circle.
    return writeSurvey(path, pipe, plan, error);
}

bool writeSurvey(const QString& path, const PipeConfig& pipe, const SurveyPlan& plan, QString* error)
{
    const int records = plan.records;
    // The converters' output rules: a device, FIFO or folder is refused, a link is replaced as a
    // name (never written through), and the file appears under its name only when complete.
    StagedFile file(path);
    if (!file.open()) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    HeadModel head(pipe);
    SwitchCommand command;
    command.setRangeCode(plan.rangeCode);
    // Clamping before the uint8_t cast keeps a negative or oversized plan value from wrapping into
    // an unrelated byte.
    command.setSectorWidth(static_cast<std::uint8_t>(std::clamp(plan.sectorWidth, 0, 120)));
    command.setTrain(static_cast<std::uint8_t>(std::clamp(plan.train, 0, 120)));
    VqkWriter writer(&file.device());
    // A fixed start time, rather than the clock, is what makes equal options produce equal files.
    const QDateTime start(QDate(2026, 1, 15), QTime(10, 0, 0));
    for (int i = 0; i < records; ++i) {
        head.setDistance(orientationForRecord(pipe, plan.distanceStep, i).distance);
        const QByteArray reply = head.reply(command.toByteArray());
        // Widening to qint64 before multiplying keeps large record counts from overflowing int.
        const TimeStamp stamp = makeTimeStamp(start.addMSecs(qint64{i} * kShotPeriodMs));
        SonarDataRecord r;
        r.date = stamp.date;
        r.time = stamp.time;
        r.milliseconds = stamp.milliseconds;
        r.stepDirection = head.direction() ? 1 : 0;
        r.sonarFwdAft = pipe.aft ? 0 : 1;
        r.zeroUpDown = pipe.zeroDown ? 1 : 0;
        r.stepSize = command.stepSize();
        r.gain = command.gain();
        r.sectorWidth = command.sectorWidth();
        r.trainAngleShown = trainAngleShown(command.train(), pipe.aft ? 1 : 0, pipe.zeroDown ? 1 : 0);
        r.rangeCode = command.rangeCode();
        r.absorption = command.absorption();
        r.commandByte20 = command.byte(SwitchCommand::Constant20);
        r.pulseLength = command.pulseLength();
        r.shotPeriodMs = kShotPeriodMs;
        if (plan.withOrientation) {
            r.orientationEnabled = true;
            const OrientationSample o = orientationForRecord(pipe, plan.distanceStep, i);
            r.orientation = {true,
                             true,
                             true,
                             static_cast<float>(o.pitch),
                             static_cast<float>(o.roll),
                             static_cast<float>(o.distance)};
        }
        // The record stores the raw reply: its first kHeaderSize bytes as the header and the next
        // kEchoCount bytes as the echo tail.
        std::memcpy(r.header.data(), reply.constData(), r.header.size());
        r.echoTail = reply.mid(SonarDataRecord::kHeaderSize, SonarDataRecord::kEchoCount);
        // Returning before commit leaves the staged file unpublished, so a partial survey never
        // appears under the final name.
        if (!writer.write(r)) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
            return false;
        }
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace sim
