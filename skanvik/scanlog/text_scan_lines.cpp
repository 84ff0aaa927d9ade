/*
 * Formats scans as text lines for the .csv and .xy outputs. Both walk every step of the distance
 * array and take the matching intensities by index, reading a missing step or echo as 0, so the
 * two arrays may differ in length. A CSV line always has three pairs per step. An XY line has one
 * point per echo the step actually holds, up to three, placed by the distance array's converter.
 */
#include "scanlog/text_scan_lines.h"

#include "scanlog/qlf_format.h"

#include <algorithm>

namespace textout {

namespace {
// An index out of range reads as 0, so a short intensity array, or a step with fewer echoes, is
// padded with zeros.
std::int32_t valueAt(const std::vector<zsd::EchoList>& steps, std::size_t step, std::size_t echo)
{
    if (step >= steps.size() || echo >= steps[step].size())
        return 0;
    return steps[step][echo];
}

void appendReal(QByteArray& out, double v)
{
    if (v == 0.0)
        v = 0.0; // no "-0" for points at the origin
    // Six significant digits in 'g' form, so 1234.5678 prints as 1234.57.
    out.append(QByteArray::number(v, 'g', 6));
}
} // namespace

QByteArray csvFirstLine()
{
    QByteArray line = "Timestamp,";
    for (int i = 0; i < kEchoCount; ++i)
        line += "Distance" + QByteArray::number(i) + ",Intensity" + QByteArray::number(i) + ",";
    line += '\n';
    return line;
}

void appendCsvScan(QByteArray& out, std::int64_t timestamp, const zsd::SensorDataArray& distances,
                   const zsd::SensorDataArray& intensities)
{
    qlf::appendNumber(out, timestamp);
    out.append(',');
    // Steps come from distances alone; any extra intensity steps are ignored.
    for (std::size_t s = 0; s < distances.steps.size(); ++s) {
        for (std::size_t e = 0; e < kEchoCount; ++e) {
            qlf::appendNumber(out, valueAt(distances.steps, s, e));
            out.append(',');
            qlf::appendNumber(out, valueAt(intensities.steps, s, e));
            out.append(',');
        }
    }
    out.append('\n');
}

void appendXyScan(QByteArray& out, std::int64_t timestamp, const zsd::SensorDataArray& distances,
                  const zsd::SensorDataArray& intensities)
{
    const zsd::Converter& converter = distances.converter;
    qlf::appendNumber(out, timestamp);
    out.append(':');
    for (std::size_t s = 0; s < distances.steps.size(); ++s) {
        const auto& echoes = distances.steps[s];
        // Only the echoes present are written, so a step with no echoes adds nothing after the
        // timestamp.
        const std::size_t count = std::min<std::size_t>(kEchoCount, echoes.size());
        for (std::size_t e = 0; e < count; ++e) {
            const QPointF p = converter.toPoint(converter.stepOf(static_cast<int>(s)), echoes[e]);
            out.append('(');
            appendReal(out, p.x());
            out.append(';');
            appendReal(out, p.y());
            out.append(';');
            qlf::appendNumber(out, valueAt(intensities.steps, s, e));
            out.append(')');
            out.append(',');
        }
    }
    out.append('\n');
}

} // namespace textout
