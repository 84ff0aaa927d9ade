/*
 * Finds the first "$" within the first 1024 bytes of a poll's buffer and reads three fixed-width
 * signed decimal fields at set offsets from it, adding the pitch and roll offsets. The whole
 * 37-character sentence is checked to lie within the buffer and to hold no zero byte before any
 * field is read. Each field is then matched character by character, so a malformed one clears only
 * its own flag.
 */
#include "orientation_sentence.h"

#include <algorithm>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Matches a sign, intDigits digits, a point and fracDigits digits at the start of field.
std::optional<double> fixedNumber(const char* field, int intDigits, int fracDigits)
{
    // The field must start with a sign; the caller's checks guarantee that all intDigits + 2 +
    // fracDigits characters lie within the sentence, since the depth field (27 + 8 = 35) ends
    // before 37.
    if (field[0] != '+' && field[0] != '-')
        return std::nullopt;
    for (int i = 1; i <= intDigits; ++i) {
        if (!isDigit(field[i]))
            return std::nullopt;
    }
    if (field[intDigits + 1] != '.')
        return std::nullopt;
    for (int i = 0; i < fracDigits; ++i) {
        if (!isDigit(field[intDigits + 2 + i]))
            return std::nullopt;
    }
    const int length = intDigits + 2 + fracDigits;
    // Only the matched characters are converted: "+12.3" gives 12.3.
    return QByteArray(field, length).toDouble();
}

} // namespace

std::optional<OrientationReading> parseOrientationSentence(const QByteArray& buffer, double pitchOffset,
                                                           double rollOffset)
{
    const int size = static_cast<int>(std::min<qsizetype>(buffer.size(), kOrientationBufferSize));
    const int start = buffer.left(size).indexOf('$');
    // A "$" is accepted only within the first 1000 bytes.
    if (start < 0 || start > kOrientationLastStart)
        return std::nullopt;
    // A sentence running past the buffer is as incomplete as one cut by a zero byte.
    if (start + kOrientationSentenceLength > size)
        return std::nullopt;
    const char* s = buffer.constData() + start;
    if (std::find(s, s + kOrientationSentenceLength, '\0') != s + kOrientationSentenceLength)
        return std::nullopt;

    OrientationReading r;
    // Pitch is 5 characters at 6, roll 6 at 16, depth 8 at 27; offsets are added only to fields
    // that parsed.
    if (const auto pitch = fixedNumber(s + 6, 2, 1)) {
        r.pitch = *pitch + pitchOffset;
        r.pitchValid = true;
    }
    if (const auto roll = fixedNumber(s + 16, 3, 1)) {
        r.roll = *roll + rollOffset;
        r.rollValid = true;
    }
    if (const auto depth = fixedNumber(s + 27, 4, 2)) {
        r.depth = *depth;
        r.depthValid = true;
    }
    return r;
}
