/*
 * Packs a SonarDataRecord into a zero-filled block of fixed size and reads its fields back. Text
 * sits at fixed offsets as Latin-1, 16-bit words are big-endian and floats are little-endian. Step
 * size, sector mode, mounting direction and step direction share one mode byte. The command byte
 * 20 code and the zero direction share a flags byte. decodeFirstPart reads the block from its
 * start, and decodeSecondPart reads the orientation layout that the encoder writes at offset 100.
 */
#include "sonar_data_record.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These are byte offsets inside the record. In a record with a full date, the byte at
// kDateTerminator holds zero.
constexpr int kDateOffset = 8;
constexpr int kDateTerminator = 19;
constexpr int kTimeOffset = 20;
constexpr int kTimeLength = 8;
constexpr int kMillisecondsOffset = 29;
constexpr int kMillisecondsMaxLength = 9;
constexpr int kOrientationEnabledOffset = 34;
constexpr int kModeOffset = 37;
constexpr int kGainOffset = 38;
constexpr int kSectorOffset = 39;
constexpr int kTrainOffset = 40;
constexpr int kRangeOffset = 41;
constexpr int kAbsorptionOffset = 42;
constexpr int kFlagsOffset = 43;
constexpr int kPulseOffset = 44;
constexpr int kSpeedOffset = 46;
constexpr int kShotPeriodOffset = 82;
constexpr int kOrientationFlagsOffset = 100;

void putText(QByteArray& out, int offset, const QString& text, int maxLength)
{
    const QByteArray latin = text.toLatin1().left(maxLength);
    std::memcpy(out.data() + offset, latin.constData(), static_cast<std::size_t>(latin.size()));
}

void putBigEndian16(QByteArray& out, int offset, std::uint16_t value)
{
    qToBigEndian(value, out.data() + offset);
}

// The float's raw bits are stored little-endian, so getFloat gets back exactly the same value.
void putFloat(QByteArray& out, int offset, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, out.data() + offset);
}

float getFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Text of at most maxLength bytes starting at p, ending at the first zero byte.
QString textAt(const std::uint8_t* p, int maxLength)
{
    int n = 0;
    while (n < maxLength && p[n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
}

// The number at the start of a short field, read like atoi: leading blanks, a sign, digits.
int leadingNumber(const std::uint8_t* p, int length)
{
    int i = 0;
    while (i < length && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    // The callers here pass lengths 2 and 3, so the value stays under 1000.
    int value = 0;
    while (i < length && p[i] >= '0' && p[i] <= '9') {
        value = value * 10 + (p[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

// The fraction is dropped first and the result is held to 0..65535. For example, 1500.04 m/s times
// 10 is 15000.4, stored as 15000, and a negative value gives 0.
std::uint16_t clampToWord(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::trunc(value), 0.0, 65535.0));
}

// Gives the 3-bit code that decodeFirstPart reads back: 8 gives 1 and 16 gives 2. A value of 4,
// any other value, or no value gives 0, which decodes as 4.
int byte20Code(std::optional<std::uint8_t> value)
{
    if (!value)
        return 0;
    switch (*value) {
    case 8: return 1;
    case 16: return 2;
    default: return 0;
    }
}

} // namespace

// Sizes 2, 3 and 4 follow code = size - 1, but 8 and 6 take codes 4 and 5. Any other size gives 0,
// which stepSizeFromCode reads back as 1.
int stepSizeCode(int stepSize)
{
    switch (stepSize) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 6: return 5;
    case 8: return 4;
    default: return 0;
    }
}

int stepSizeFromCode(int code)
{
    // The writer stores 8 as 4 and 6 as 5; read them back as written.
    switch (code) {
    case 4: return 8;
    case 5: return 6;
    // Codes 0 to 3 give sizes 1 to 4. Codes 6 and 7 give 7 and 8, which stepSizeCode never writes.
    default: return code + 1;
    }
}

QByteArray encodeSonarDataRecord(const SonarDataRecord& r)
{
    // Every byte starts at zero, so fields left unwritten, such as the orientation bytes when
    // orientation is off, read back as zero.
    QByteArray out(SonarDataRecord::kSize, '\0');
    auto put = [&out](int offset, int value) {
        out[offset] = static_cast<char>(static_cast<std::uint8_t>(value));
    };

    out[0] = 'V';
    out[1] = 'Q';
    out[2] = 'K';
    put(3, SonarDataRecord::kEchoCountCode250);
    putBigEndian16(out, 4, SonarDataRecord::kSize);
    putBigEndian16(out, 6, SonarDataRecord::kReturnRecordLength);
    // The date gets 11 bytes, so the byte at 8 + 11 = 19 stays zero, and decodeDateText takes that
    // as a full date.
    putText(out, kDateOffset, r.date, 11);
    putText(out, kTimeOffset, r.time, kTimeLength);
    // Only three digits are written. The decoder reads up to nine and stops at the first zero.
    putText(out, kMillisecondsOffset, r.milliseconds, 3);
    put(kOrientationEnabledOffset, r.orientationEnabled ? 1 : 0);

    // Bits 0-2 hold the step code, bits 3-5 the sector mode, bit 6 is set when sonarFwdAft is 0,
    // and bit 7 holds the step direction. For example, step 3, sector mode 1, fwdAft 1 and
    // direction 0 give 2 | 8 = 0x0A.
    int mode = stepSizeCode(r.stepSize) & 0x07;
    mode |= (r.sectorMode & 0x07) << 3;
    if (r.sonarFwdAft == 0)
        mode |= 0x40;
    if (r.stepDirection != 0)
        mode |= 0x80;
    put(kModeOffset, mode);
    put(kGainOffset, r.gain);
    put(kSectorOffset, r.sectorWidth);
    // The angle is stored in 3-degree units, truncated toward zero: 61.5 becomes 20 and reads back
    // as 60.
    put(kTrainOffset, static_cast<int>(std::trunc(r.trainAngleShown / 3.0)));
    put(kRangeOffset, r.rangeCode);
    put(kAbsorptionOffset, r.absorption);
    // Bit 0 is always set, bits 3-5 hold the command byte 20 code, and bit 6 holds the zero
    // direction.
    put(kFlagsOffset, (r.zeroUpDown != 0 ? 0x40 : 0) | (byte20Code(r.commandByte20) << 3) | 1);
    put(kPulseOffset, r.pulseLength);
    // The speed is stored in tenths of a metre per second with bit 15 set, and the decoder masks
    // that bit off. For example, 1500 m/s becomes 15000 | 0x8000.
    putBigEndian16(out, kSpeedOffset,
                   static_cast<std::uint16_t>(clampToWord(r.speedOfSound * 10.0) | 0x8000));
    put(80, 8);
    put(81, 0xCA);
    // The period is stored in hundredths of a millisecond, so 65535 caps it at about 655 ms.
    putBigEndian16(out, kShotPeriodOffset, clampToWord(r.shotPeriodMs * 100.0));

    if (r.orientationEnabled) {
        const ExternalOrientation& o = r.orientation;
        put(kOrientationFlagsOffset, (o.pitchValid ? 1 : 0) | (o.rollValid ? 2 : 0) | (o.depthValid ? 4 : 0));
        putFloat(out, 101, o.pitch);
        putFloat(out, 105, o.roll);
        putFloat(out, 109, o.depth);
    }

    // The whole header is copied, plus at most kEchoCount echo bytes. A shorter tail leaves the
    // rest of the echo bytes at zero.
    std::memcpy(out.data() + SonarDataRecord::kHeaderOffset, r.header.data(), r.header.size());
    const int echoes = std::min<int>(r.echoTail.size(), SonarDataRecord::kEchoCount);
    std::memcpy(out.data() + SonarDataRecord::kEchoOffset, r.echoTail.constData(),
                static_cast<std::size_t>(echoes));
    put(510, 0xFC);
    return out;
}

// When the terminator byte is not zero, the first 7 characters are kept and the year is rebuilt:
// "12" and "34" give 1234.
QString decodeDateText(const std::uint8_t* b)
{
    if (b[kDateTerminator] == 0)
        return textAt(b + kDateOffset, 11);
    // Older writers stored the year as two 2- and 3-character numbers without a terminator.
    const int year = leadingNumber(b + 15, 2) * 100 + leadingNumber(b + 17, 3);
    return textAt(b + kDateOffset, 7) + QString::asprintf("%04d", year);
}

QString decodeTimeText(const std::uint8_t* b)
{
    return textAt(b + kTimeOffset, kTimeLength);
}

QString decodeMillisecondsText(const std::uint8_t* b)
{
    if (b[kMillisecondsOffset] == 0)
        return QStringLiteral("000");
    // Nine bytes go into a ten-byte zeroed buffer, so the text always ends in a zero.
    char text[kMillisecondsMaxLength + 1] = {};
    std::memcpy(text, b + kMillisecondsOffset, kMillisecondsMaxLength);
    // ".25" was written by a writer that kept hundredths: shift them into milliseconds.
    if (text[0] == '.') {
        text[0] = text[1];
        text[1] = text[2];
        text[2] = '0';
    }
    // Blanks among the first three characters become zeros, so " 5" reads as "05".
    for (int i = 0; i < 3 && text[i] != 0; ++i) {
        if (text[i] == ' ')
            text[i] = '0';
    }
    return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, kMillisecondsMaxLength)));
}

void decodeFirstPart(const std::uint8_t* b, SonarDataRecord& r)
{
    r.echoCountCode = b[3];
    r.recordSize = qFromBigEndian<std::uint16_t>(b + 4);
    r.returnRecordLength = qFromBigEndian<std::uint16_t>(b + 6);
    r.date = decodeDateText(b);
    r.time = decodeTimeText(b);
    r.milliseconds = decodeMillisecondsText(b);
    r.orientationEnabled = (b[kOrientationEnabledOffset] & 0x01) != 0;

    const std::uint8_t mode = b[kModeOffset];
    r.stepDirection = (mode & 0x80) != 0 ? 1 : 0;
    r.sonarUpDown = (mode & 0x40) != 0 ? 1 : 0;
    // sonarFwdAft is the opposite of bit 6, which mirrors how the encoder sets that bit.
    r.sonarFwdAft = r.sonarUpDown == 0 ? 1 : 0;
    r.sectorMode = (mode >> 3) & 0x07;
    r.stepSize = stepSizeFromCode(mode & 0x07);

    r.gain = b[kGainOffset];
    r.sectorWidth = b[kSectorOffset];
    r.trainAngleShown = b[kTrainOffset] * 3.0;
    r.rangeCode = b[kRangeOffset];
    r.absorption = b[kAbsorptionOffset];

    const std::uint8_t flags = b[kFlagsOffset];
    // Codes 0, 1 and 2 give 4, 8 and 16. Codes 3 to 7 leave command byte 20 unset.
    switch ((flags >> 3) & 0x07) {
    case 0: r.commandByte20 = std::uint8_t{4}; break;
    case 1: r.commandByte20 = std::uint8_t{8}; break;
    case 2: r.commandByte20 = std::uint8_t{16}; break;
    default: r.commandByte20.reset(); break;
    }
    // A record from encodeSonarDataRecord always has 1 in these bits.
    r.commandByte9 = flags & 0x07;
    r.zeroUpDown = (flags & 0x40) != 0 ? 1 : 0;

    r.pulseLength = b[kPulseOffset];
    r.speedOfSound = (qFromBigEndian<std::uint16_t>(b + kSpeedOffset) & 0x7FFF) / 10.0;
    r.shotPeriodMs = qFromBigEndian<std::uint16_t>(b + kShotPeriodOffset) / 100.0;
}

// Validity flags sit in the first byte, then pitch, roll and depth are little-endian floats at 1,
// 5 and 9. This matches the encoder's layout starting at offset 100.
void decodeSecondPart(const std::uint8_t* b, SonarDataRecord& r)
{
    ExternalOrientation& o = r.orientation;
    const std::uint8_t flags = b[0];
    o.pitchValid = (flags & 0x01) != 0;
    o.rollValid = (flags & 0x02) != 0;
    o.depthValid = (flags & 0x04) != 0;
    o.pitch = getFloat(b + 1);
    o.roll = getFloat(b + 5);
    o.depth = getFloat(b + 9);
}
