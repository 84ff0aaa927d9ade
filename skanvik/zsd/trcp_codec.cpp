#include "zsd/trcp_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zsd::trcp {

namespace {
constexpr int kSingleShotEchoLength = 12;
constexpr int kContinuousEchoLength = 15;

int decimal(const char* chars, int count)
{
    int value = 0;
    for (int i = 0; i < count && chars[i] >= '0' && chars[i] <= '9'; ++i)
        value = value * 10 + (chars[i] - '0');
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// decode() for the short fields of data lines, where no group is shifted out of range.
// Same result: shifting the accumulated value moves every earlier group into place.
inline int decodeValue(const char* chars, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 6) | static_cast<std::uint32_t>(static_cast<unsigned char>(chars[i]) - 0x30);
    return static_cast<int>(value);
}

// Inline loops rather than memchr: the buffers are a few characters long.
inline int ampersandAt(const char* chars, int count)
{
    for (int i = 0; i < count; ++i)
        if (chars[i] == '&')
            return i;
    return -1;
}

inline bool hasAmpersand(const char* chars, int count)
{
    return ampersandAt(chars, count) >= 0;
}

bool hasSeveralEchoes(int kind)
{
    return kind == HD_Reply || kind == HS_Reply || kind == HE_Reply || kind == ND_Reply || kind == NS_Reply ||
           kind == NE_Reply;
}

bool startsWith(const char* line, int length, const char* prefix)
{
    return length >= 2 && line[0] == prefix[0] && line[1] == prefix[1];
}

// Fills the fields shared by both echo layouts: begin, end + 1, grouping, characters per value.
void readCommonFields(const char* line, ReplyInfo& info)
{
    info.beginStep = decimal(line + 2, 4);
    info.endStep = decimal(line + 6, 4) + 1;
    info.grouping = decimal(line + 10, 2);
    if (info.grouping == 0)
        info.grouping = 1;
    info.charCount = (line[1] == 'D' || line[1] == 'E') ? 3 : 2;
}
} // namespace

int decode(const char* chars, int count)
{
    // Unsigned so that characters outside the alphabet contribute (byte - 48) without
    // undefined shifts of negative numbers.
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int shift = 6 * (count - 1 - i);
        if (shift >= 32)
            continue; // longer than any field of the protocol; only the low bits count
        const auto group = static_cast<std::uint32_t>(static_cast<unsigned char>(chars[i]) - 0x30);
        value |= group << shift;
    }
    return static_cast<int>(value);
}

bool checksumValid(const char* line, int length)
{
    if (length <= 0)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < length - 1; ++i)
        sum += static_cast<unsigned char>(line[i]);
    return static_cast<unsigned char>(line[length - 1]) == (sum & 63) + 48;
}

int rangeStatus(const char* line, int length)
{
    return decimal(line, length < 2 ? length : 2);
}

int commandStatus(const char* line, int length)
{
    if (length == 1)
        return -14;
    if (length != 3)
        return -1;
    if (line[0] == '0' && line[1] >= 'G' && line[1] <= 'I')
        return 16 + (line[1] - 'G');
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const int digit = hexDigit(line[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

bool isIntensityKind(int kind)
{
    return kind == GE_Reply || kind == HE_Reply || kind == ME_Reply || kind == NE_Reply;
}

EchoResult classifyEcho(const char* line, int length, ReplyInfo& info)
{
    struct Entry {
        const char* letters;
        int kind;
        Family family;
    };
    // Checked in this order; the first match decides.
    // Grouped as the table reads, not as the formatter would wrap it.
    // clang-format off
    static const Entry table[] = {
        {"GD", GD_Reply, Family::None}, {"GS", GS_Reply, Family::None},
        {"HD", HD_Reply, Family::None}, {"HS", HS_Reply, Family::None},
        {"MD", MD_Reply, Family::MD},   {"MS", MS_Reply, Family::MD},
        {"ND", ND_Reply, Family::ND},   {"NS", NS_Reply, Family::ND},
        {"GE", GE_Reply, Family::None}, {"HE", HE_Reply, Family::None},
        {"ME", ME_Reply, Family::MD},   {"NE", NE_Reply, Family::ND},
    };
    // clang-format on

    EchoResult result;
    for (const Entry& entry : table) {
        if (!startsWith(line, length, entry.letters))
            continue;
        result.kind = entry.kind;
        result.family = entry.family;
        if (entry.family == Family::None) {
            if (length != kSingleShotEchoLength) {
                result.cls = EchoResult::Invalid;
                return result;
            }
            readCommonFields(line, info);
        } else {
            if (length != kContinuousEchoLength) {
                result.cls = EchoResult::Invalid;
                return result;
            }
            readCommonFields(line, info);
            info.skipScans = decimal(line + 12, 1);
            info.remainingScans = decimal(line + 13, 2);
            const bool withIntensity = line[1] == 'E';
            if (withIntensity)
                result.flag = info.remainingScans == 1 ? EchoResult::Keep : EchoResult::Set;
            else if (info.remainingScans == 1)
                result.flag = EchoResult::Clear;
            else if (info.remainingScans > 1)
                result.flag = EchoResult::Set;
        }
        result.cls = EchoResult::Range;
        return result;
    }
    if (startsWith(line, length, "QT")) {
        info.remainingScans = 0;
        result.cls = EchoResult::Quit;
        return result;
    }
    result.cls = EchoResult::NotRange;
    return result;
}

void StepPool::reclaim(SensorDataArray& distances, SensorDataArray& intensities)
{
    m_distances.reclaim(distances.steps);
    m_intensities.reclaim(intensities.steps);
}

namespace {
// More than any scanner reports in one scan; a caller that hands in ever new filled arrays
// must not make the pool grow without end.
constexpr std::size_t kMaxSpareLists = 10000;
} // namespace

void StepPool::Spare::reclaim(std::vector<EchoList>& steps)
{
    if (lists.empty()) {
        lists.swap(steps); // the usual case: the whole previous scan, without touching a list
        if (lists.size() > kMaxSpareLists)
            lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(kMaxSpareLists), lists.end());
    } else {
        for (EchoList& list : steps) {
            if (lists.size() >= kMaxSpareLists)
                break;
            lists.push_back(std::move(list));
        }
    }
    steps.clear();
}

void StepPool::Spare::takeBack(std::vector<EchoList>& steps, std::size_t used)
{
    if (steps.size() <= used)
        return;
    const auto firstSpare = steps.begin() + static_cast<std::ptrdiff_t>(used);
    for (auto it = firstSpare; it != steps.end() && lists.size() < kMaxSpareLists; ++it)
        lists.push_back(std::move(*it));
    steps.erase(firstSpare, steps.end());
}

DataLineDecoder::DataLineDecoder(int kind, int charCount, SensorDataArray& distances,
                                 SensorDataArray& intensities, StepPool* pool)
    : m_distances(distances), m_intensities(intensities), m_pool(pool), m_intensity(isIntensityKind(kind)),
      m_severalEchoes(hasSeveralEchoes(kind)), m_n(charCount == 2 ? 2 : 3),
      m_unit(m_intensity ? 2 * m_n : m_n), m_distanceSteps(distances.steps.size()),
      m_intensitySteps(intensities.steps.size())
{
    if (m_pool) {
        m_pool->m_distances.lendTo(m_distances.steps);
        if (m_intensity)
            m_pool->m_intensities.lendTo(m_intensities.steps);
    }
}

DataLineDecoder::~DataLineDecoder()
{
    if (m_pool) {
        m_pool->m_distances.takeBack(m_distances.steps, m_distanceSteps);
        m_pool->m_intensities.takeBack(m_intensities.steps, m_intensitySteps);
    }
}

namespace {
// The next step's list: a spare one emptied in place, or a new one.
inline EchoList& nextList(std::vector<EchoList>& steps, std::size_t& used)
{
    if (used < steps.size()) {
        EchoList& list = steps[used++];
        list.clear();
        return list;
    }
    ++used;
    return steps.emplace_back();
}
} // namespace

inline void DataLineDecoder::startStep()
{
    // Room for a few echoes up front: growing one value at a time costs an allocation each.
    constexpr std::size_t kReservedEchoes = 3;
    EchoList& distances = nextList(m_distances.steps, m_distanceSteps);
    if (m_severalEchoes)
        distances.reserve(kReservedEchoes);
    if (m_intensity) {
        EchoList& intensities = nextList(m_intensities.steps, m_intensitySteps);
        if (m_severalEchoes)
            intensities.reserve(kReservedEchoes);
    }
}

inline void DataLineDecoder::appendValue(const char* unit)
{
    m_distances.steps[m_distanceSteps - 1].push_back(decodeValue(unit, m_n));
    if (m_intensity)
        m_intensities.steps[m_intensitySteps - 1].push_back(decodeValue(unit + m_n, m_n));
}

inline void DataLineDecoder::ensureStep()
{
    // A reply may begin with "&": its first value still needs a step to go to.
    if (m_distanceSteps == 0)
        nextList(m_distances.steps, m_distanceSteps);
    if (m_intensity && m_intensitySteps == 0)
        nextList(m_intensities.steps, m_intensitySteps);
}

void DataLineDecoder::feed(const char* payload, int length)
{
    for (int i = 0; i < length; ++i) {
        // While nothing is carried, whole units come straight from the line: a unit without
        // "&" starts a step and "&" before such a unit adds an echo, exactly as the carry
        // would have decided for the same characters.
        while (m_carryLength == 0 && i < length) {
            if (i + m_unit <= length && !hasAmpersand(payload + i, m_unit)) {
                startStep();
            } else if (payload[i] == '&' && i + 1 + m_unit <= length &&
                       !hasAmpersand(payload + i + 1, m_unit)) {
                ensureStep();
                ++i;
            } else {
                break;
            }
            appendValue(payload + i);
            i += m_unit;
        }
        if (i >= length)
            break;
        m_carry[m_carryLength++] = payload[i];
        if (m_carryLength < m_unit)
            continue;
        const int amp = ampersandAt(m_carry, m_carryLength);
        if (amp < 0) {
            startStep();
        } else if (m_carryLength == m_unit) {
            continue;
        } else if (amp == 0) {
            std::memmove(m_carry, m_carry + 1, static_cast<size_t>(--m_carryLength));
        }
        ensureStep();
        appendValue(m_carry);
        m_carryLength -= m_unit;
        std::memmove(m_carry, m_carry + m_unit, static_cast<size_t>(m_carryLength));
    }
}

} // namespace zsd::trcp
