/*
 * Writes and parses the text of a .qlf scan log. Capture mode names map to the numbers 1..8, and
 * each number picks one of four data line layouts shared by appendDataLine and parseDataLine, so a
 * line one writes the other reads back. In a data line kStepSeparator splits steps, kEchoSeparator
 * splits echoes within a step, and kValueSeparator splits a distance from its intensity.
 * maxDataLineLength gives the reader a byte limit before a line is parsed, and parseDataLine then
 * bounds the steps and echoes. The number helpers accept only decimal digits with an optional
 * leading minus.
 */
#include "scanlog/qlf_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace qlf {

namespace {
// Indexed by mode minus 1. captureModeName and captureModeFromName rely on it holding eight names
// in mode order.
const char* const kModeNames[] = {"GD_Capture_mode", "GE_Capture_mode", "HD_Capture_mode", "HE_Capture_mode",
                                  "MD_Capture_mode", "ME_Capture_mode", "ND_Capture_mode", "NE_Capture_mode"};

enum class Layout { Distance, DistanceIntensity, Echoes, EchoesIntensity, None };

// Modes 1..4 and 5..8 share layouts pairwise, so modes 2 and 6 both write distance|intensity per
// step. Anything else, including the 0 an unknown name gives, has no data line.
Layout layoutOf(int mode)
{
    switch (mode) {
    case 1:
    case 5: return Layout::Distance;
    case 2:
    case 6: return Layout::DistanceIntensity;
    case 3:
    case 7: return Layout::Echoes;
    case 4:
    case 8: return Layout::EchoesIntensity;
    default: return Layout::None;
    }
}

// Returns 0 for a step or echo past the vectors, which is how a missing intensity is written as 0.
std::int32_t valueAt(const std::vector<zsd::EchoList>& steps, std::size_t step, std::size_t echo)
{
    if (step >= steps.size() || echo >= steps[step].size())
        return 0;
    return steps[step][echo];
}
} // namespace

const char* captureModeName(int mode)
{
    if (mode < 1 || mode > 8)
        return nullptr;
    return kModeNames[mode - 1];
}

int captureModeFromName(const QByteArray& name)
{
    for (int mode = 1; mode <= 8; ++mode) {
        if (name == kModeNames[mode - 1])
            return mode;
    }
    return 0;
}

void appendNumber(QByteArray& out, std::int64_t value)
{
    // 24 bytes hold any 64-bit value with its sign, so to_chars cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<int>(result.ptr - buffer));
}

void appendLogtime(QByteArray& out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    // Milliseconds come from the nanoseconds: 123456789 ns give .123. snprintf returns the length
    // it wanted, so the append is capped at the buffer's 31 usable bytes.
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                static_cast<int>(now.tv_nsec / 1000000));
    out.append(text, std::min(n, static_cast<int>(sizeof text) - 1));
}

void appendDataLine(QByteArray& out, int mode, const zsd::SensorDataArray& distances,
                    const zsd::SensorDataArray& intensities)
{
    const Layout layout = layoutOf(mode);
    // An unknown mode appends nothing, not even an empty field.
    if (layout == Layout::None)
        return;
    const auto& d = distances.steps;
    const auto& i = intensities.steps;

    // Worst case per value: sign, ten digits and a separator; written straight into the array
    // because per-character appends cost more than the numbers.
    constexpr std::size_t kMaxValue = 12;
    // The bound counts two values per echo and at least one per step, which also covers a
    // DistanceIntensity step with no echoes, written as 0|0. The array grows once and is trimmed
    // at the end to the bytes really written.
    std::size_t bound = 0;
    for (const auto& step : d)
        bound += 2 * kMaxValue * std::max<std::size_t>(1, step.size());
    const int start = out.size();
    out.resize(start + static_cast<int>(bound));
    char* p = out.data() + start;
    auto number = [&p](std::int32_t v) { p = std::to_chars(p, p + kMaxValue, v).ptr; };

    // For mode 2 with distances {{100},{200}} and intensities {{5}}, this writes "100|5;200|0". In
    // the echo layouts a step with no echoes writes nothing between its separators, as in
    // "10&12;;7".
    for (std::size_t s = 0; s < d.size(); ++s) {
        if (s > 0)
            *p++ = kStepSeparator;
        switch (layout) {
        case Layout::Distance: number(valueAt(d, s, 0)); break;
        case Layout::DistanceIntensity:
            number(valueAt(d, s, 0));
            *p++ = kValueSeparator;
            number(valueAt(i, s, 0));
            break;
        case Layout::Echoes:
        case Layout::EchoesIntensity:
            for (std::size_t e = 0; e < d[s].size(); ++e) {
                if (e > 0)
                    *p++ = kEchoSeparator;
                number(d[s][e]);
                if (layout == Layout::EchoesIntensity) {
                    *p++ = kValueSeparator;
                    number(valueAt(i, s, e));
                }
            }
            break;
        case Layout::None: break;
        }
    }
    out.resize(static_cast<int>(p - out.constData()));
}

} // namespace qlf

namespace qlf {

// from_chars refuses leading spaces, and with the end check any trailing text, so " 12" and "12 "
// both fail. Values beyond 64 bits fail with an out-of-range error instead of wrapping.
bool parseInteger(const char* begin, const char* end, std::int64_t* value)
{
    if (begin == end || *begin == '+')
        return false;
    const auto result = std::from_chars(begin, end, *value);
    return result.ec == std::errc() && result.ptr == end;
}

namespace {

// Quotes at most 40 bytes for an error message and adds "..." after a longer text.
QString shown(const char* begin, const char* end)
{
    constexpr int kMaxShown = 40;
    const int size = static_cast<int>(end - begin);
    QString text = QString::fromUtf8(begin, std::min(size, kMaxShown));
    if (size > kMaxShown)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool parseInt32(const char* begin, const char* end, std::int32_t* value)
{
    // Parsing wide first makes "2147483648" a refusal rather than a truncated value.
    std::int64_t wide = 0;
    if (!parseInteger(begin, end, &wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    *value = static_cast<std::int32_t>(wide);
    return true;
}

const char* find(const char* begin, const char* end, char c)
{
    const char* p = begin;
    while (p != end && *p != c)
        ++p;
    return p;
}

// One "distance" or "distance|intensity" entry.
bool parseEntry(const char* begin, const char* end, bool withIntensity, std::int32_t* distance,
                std::int32_t* intensity, QString* what)
{
    // Without intensities the whole entry must be the distance, so "5|3" in a distance-only mode
    // fails on the distance.
    const char* bar = withIntensity ? find(begin, end, kValueSeparator) : end;
    if (!parseInt32(begin, bar, distance)) {
        *what = QStringLiteral("expected a distance, found %1").arg(shown(begin, bar));
        return false;
    }
    if (!withIntensity)
        return true;
    if (bar == end) {
        *what = QStringLiteral("expected \"%1\" and an intensity after the distance, found %2")
                    .arg(QLatin1Char(kValueSeparator))
                    .arg(shown(begin, end));
        return false;
    }
    if (!parseInt32(bar + 1, end, intensity)) {
        *what = QStringLiteral("expected an intensity, found %1").arg(shown(bar + 1, end));
        return false;
    }
    return true;
}

} // namespace

// Example: mode 4 has 23-byte entries and three echoes, so 72 bytes per step and 77832 for 1081
// steps; mode 1 with 3 steps allows 36. The last step is counted with a separator it does not
// have, and steps outside 0..kMaxSteps are clamped.
int maxDataLineLength(int mode, int steps)
{
    constexpr int kValue = 11; // "-2147483648"
    int entry = kValue;
    int echoes = 1;
    switch (layoutOf(mode)) {
    case Layout::Distance: break;
    case Layout::DistanceIntensity: entry = 2 * kValue + 1; break;
    case Layout::Echoes: echoes = kMaxEchoes; break;
    case Layout::EchoesIntensity:
        entry = 2 * kValue + 1;
        echoes = kMaxEchoes;
        break;
    case Layout::None: return 0;
    }
    // Each step: its entries, the separators between them, and one step separator.
    const int step = echoes * entry + echoes;
    return std::clamp(steps, 0, kMaxSteps) * step;
}

DataLine parseDataLine(const QByteArray& line, int mode, int maxFields, std::vector<zsd::EchoList>* distances,
                       std::vector<zsd::EchoList>* intensities, QString* error)
{
    distances->clear();
    intensities->clear();
    const Layout layout = layoutOf(mode);
    // An empty line yields zero steps in every mode. An unknown mode yields none without looking
    // at the line.
    if (layout == Layout::None || line.isEmpty())
        return DataLine::Ok;
    const bool withIntensity = layout == Layout::DistanceIntensity || layout == Layout::EchoesIntensity;
    const bool echoes = layout == Layout::Echoes || layout == Layout::EchoesIntensity;

    const char* p = line.constData();
    const char* const end = p + line.size();
    int step = 0;
    while (true) {
        // The check comes before each field is parsed, so with maxFields 3 the line "1;2;3;4" is
        // refused when it reaches its fourth field, which is never stored.
        if (step >= maxFields) {
            *error = QStringLiteral("more than %1 steps").arg(maxFields);
            return DataLine::TooLong;
        }
        const char* fieldEnd = find(p, end, kStepSeparator);
        zsd::EchoList d;
        zsd::EchoList i;
        const char* entry = p;
        // A multi-echo step without echoes is an empty field.
        while (!(echoes && entry == fieldEnd && d.empty())) {
            // Checked before parsing, so a fourth echo is refused as TooLong and never stored.
            if (static_cast<int>(d.size()) == kMaxEchoes) {
                *error = QStringLiteral("step %1: more than %2 echoes").arg(step).arg(kMaxEchoes);
                return DataLine::TooLong;
            }
            const char* entryEnd = echoes ? find(entry, fieldEnd, kEchoSeparator) : fieldEnd;
            std::int32_t distance = 0;
            std::int32_t intensity = 0;
            QString what;
            if (!parseEntry(entry, entryEnd, withIntensity, &distance, &intensity, &what)) {
                *error = QStringLiteral("step %1: %2").arg(step).arg(what);
                return DataLine::Damaged;
            }
            d.push_back(distance);
            if (withIntensity)
                i.push_back(intensity);
            // Outside the echo layouts entryEnd is the field's end, so each step reads one entry.
            if (entryEnd == fieldEnd)
                break;
            entry = entryEnd + 1;
        }
        distances->push_back(std::move(d));
        if (withIntensity)
            intensities->push_back(std::move(i));
        if (fieldEnd == end)
            break;
        p = fieldEnd + 1;
        ++step;
    }
    return DataLine::Ok;
}

} // namespace qlf
