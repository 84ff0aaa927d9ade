/*
 * Simulates a scanning sonar head inside a pipe. CommandFramer pulls fixed-size commands out of a
 * byte stream by their start and end bytes, and HeadModel answers each command with one reply.
 * Every reply steps the head, marches a ray from the head's offset to the modelled wall (circle,
 * ellipse or horseshoe, with optional fill and dent), and adds any debris in the beam. It then
 * writes the header, the nearest-target profile, the attitude words and the echo cells. The debris
 * is placed once by the constructor from the pipe's seed, and position, direction and the ping
 * count carry over from one reply to the next.
 */
#include "head_model.h"

#include "display/scan_constants.h"
#include "link/range_table.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHorseShoeFloorSag = 0.1524; // metres: the floor bulges down by 6 inches
constexpr double kSoundSpeed = 1500.0;        // m/s
constexpr double kBeamHalfWidth = 1.2;        // degrees
constexpr std::uint8_t kStartByte = 0xFE;
constexpr std::uint8_t kEndByte = 0xFD;

// Maps any position into [0, kPositionsPerTurn), including negative input, where the C++ % keeps
// the sign.
int wrapPosition(int p)
{
    p %= kPositionsPerTurn;
    return p < 0 ? p + kPositionsPerTurn : p;
}

double angleOfPosition(int position)
{
    // Position 600 is head angle 0, and positions below it wrap into [0, 360).
    double a = (position - 600) * kDegreesPerCount;
    if (a < 0.0)
        a += 360.0;
    return a;
}

// Bearing in the pipe (0 at the crown, clockwise looking in the direction of travel) that a head
// angle looks along.
double bearingOfHeadAngle(const PipeConfig& pipe, double headAngle)
{
    // An aft head mirrors the angle, and a zero-down head adds 180. For example, aft with 90 gives
    // 270, then zeroDown gives 450, reduced by fmod to 90.
    double b = pipe.aft ? 360.0 - headAngle : headAngle;
    if (pipe.zeroDown)
        b += 180.0;
    return std::fmod(b, 360.0);
}

double wrapDegrees180(double a)
{
    // Result lies in [-180, 180): 270 becomes -90 and -190 becomes 170.
    a = std::fmod(a, 360.0);
    if (a >= 180.0)
        a -= 360.0;
    if (a < -180.0)
        a += 360.0;
    return a;
}

std::uint8_t clampByte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

} // namespace

double headAngleForBearing(const PipeConfig& pipe, double bearingDegrees)
{
    // Inverse of bearingOfHeadAngle: remove the 180 for zero-down first, then mirror for aft.
    // Bearing 90 with both set gives -90, then 90.
    double a = pipe.zeroDown ? bearingDegrees - 180.0 : bearingDegrees;
    if (pipe.aft)
        a = -a;
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

double rangeMetresOfCode(int code)
{
    return range_table::metresForCode(code);
}

double echoStartMetres(int rangeCode, int pulseLengthMicroseconds)
{
    // The range delay plus the pulse length, less 10 µs, is a round-trip time, halved into metres.
    // A delay of 0 and a pulse of 100 µs give 90 µs, or 0.0675 m.
    const double delay = scan::rangeConstants(rangeCode).delayMicroseconds + pulseLengthMicroseconds - 10;
    return delay * kSoundSpeed / 2.0 * 1e-6;
}

std::uint16_t encodeAttitudeWord(double degrees, bool valid)
{
    // Counts of 0.025 degrees are clamped to a signed 14-bit range and stored in the low 14 bits,
    // with bit 15 flagging a valid reading. -1 degree is -40 counts, 0x3FD8, and 0xBFD8 when
    // valid.
    const long counts = std::clamp(std::lround(degrees / 0.025), -8192L, 8191L);
    auto word = static_cast<std::uint16_t>(counts & 0x3FFF);
    if (valid)
        word |= 0x8000;
    return word;
}

void CommandFramer::append(const QByteArray& bytes)
{
    m_buffer.append(bytes);
}

QByteArray CommandFramer::next()
{
    for (;;) {
        // Bytes before the first start byte are discarded and counted as dropped.
        int start = 0;
        while (start < m_buffer.size() && static_cast<std::uint8_t>(m_buffer[start]) != kStartByte)
            ++start;
        m_dropped += start;
        m_buffer.remove(0, start);
        // Returns empty until a whole command's worth of bytes follows the start byte, and leaves
        // the buffer for the next append.
        if (m_buffer.size() < kCommandSize)
            return {};
        if (static_cast<std::uint8_t>(m_buffer[kCommandSize - 1]) == kEndByte) {
            QByteArray command = m_buffer.left(kCommandSize);
            m_buffer.remove(0, kCommandSize);
            return command;
        }
        // A start byte that does not frame a command: drop it and look for the next one.
        m_buffer.remove(0, 1);
        ++m_dropped;
    }
}

HeadModel::HeadModel(const PipeConfig& pipe) : m_pipe(pipe), m_rng(pipe.seed)
{
    placeDebris();
}

double HeadModel::invertY() const
{
    switch (m_pipe.shape) {
    case PipeShape::Circle: return -m_pipe.diameter / 2.0;
    case PipeShape::Ellipse: return -m_pipe.ovalHeight / 2.0;
    case PipeShape::HorseShoe: break;
    }
    // Horseshoe: vertical sides reach height - r below the centre when height is at least r, with
    // the floor arc ending at that depth. Width 1.0 and height 1.2 give sag 0.1524 and invert
    // -0.7. The oval variant scales this by ovalHeight / height.
    const double r = m_pipe.width / 2.0;
    const double sag = std::min(kHorseShoeFloorSag, std::max(0.0, m_pipe.height - r));
    const double invert = -std::max(0.0, m_pipe.height - r - sag) - sag;
    return m_pipe.ovalHorseShoe && m_pipe.height > 0.0 ? invert * m_pipe.ovalHeight / m_pipe.height : invert;
}

bool HeadModel::insidePipe(double x, double y) const
{
    // Fill is sediment measured up from the invert, and points below its surface count as outside,
    // so rays stop on it.
    if (m_pipe.fill > 0.0 && y < invertY() + m_pipe.fill)
        return false;
    const Dent& dent = m_pipe.dent;
    if (dent.depth != 0.0 && dent.arc > 0.0 && m_distance >= dent.from && m_distance <= dent.to) {
        // The dented wall is the nominal wall moved along the bearing from the centre, so a point
        // is inside when the same point moved the other way is inside the nominal wall.
        const double rho = std::hypot(x, y);
        const double bearing = std::atan2(x, y) * 180.0 / kPi; // 0 up, clockwise
        const double off = wrapDegrees180(bearing - dent.clock * 30.0);
        if (rho > 0.0 && std::fabs(off) < dent.arc / 2.0) {
            // A raised cosine across the arc: the shift is the full depth at the arc's centre and
            // falls toward zero at its edges.
            const double shift = dent.depth * 0.5 * (1.0 + std::cos(2.0 * kPi * off / dent.arc));
            // Scaling the point outward by the shift makes a positive depth bring the wall closer
            // to the centre.
            const double scale = std::max(0.0, rho + shift) / rho;
            return insideShape(x * scale, y * scale);
        }
    }
    return insideShape(x, y);
}

bool HeadModel::insideShape(double x, double y) const
{
    if (m_pipe.shape == PipeShape::Circle) {
        const double r = m_pipe.diameter / 2.0;
        return x * x + y * y <= r * r;
    }
    if (m_pipe.shape == PipeShape::Ellipse) {
        const double a = m_pipe.ovalWidth / 2.0;
        const double b = m_pipe.ovalHeight / 2.0;
        return (x * x) / (a * a) + (y * y) / (b * b) <= 1.0;
    }
    if (m_pipe.ovalHorseShoe) {
        if (m_pipe.ovalWidth <= 0.0 || m_pipe.ovalHeight <= 0.0)
            return false;
        x *= m_pipe.width / m_pipe.ovalWidth;
        y *= m_pipe.height / m_pipe.ovalHeight;
    }
    const double r = m_pipe.width / 2.0;
    // The upper half is a semicircle of radius width / 2.
    if (y >= 0.0)
        return x * x + y * y <= r * r;
    if (std::fabs(x) > r)
        return false;
    const double sag = std::min(kHorseShoeFloorSag, std::max(0.0, m_pipe.height - r));
    const double sideBottom = -std::max(0.0, m_pipe.height - r - sag);
    if (y >= sideBottom)
        return true;
    if (sag <= 0.0)
        return false;
    // This is the radius of a circle with chord width w and sagitta sag, so its lower arc spans
    // exactly the pipe width at sideBottom. w = 1.0 and sag = 0.1524 give a radius of about 0.896.
    const double rho = m_pipe.width * m_pipe.width / (8.0 * sag) + sag / 2.0;
    const double cy = sideBottom - sag + rho;
    return x * x + (y - cy) * (y - cy) <= rho * rho;
}

double HeadModel::wallDistance(double angleDegrees) const
{
    const double a = angleDegrees * kPi / 180.0;
    const double dx = std::sin(a);
    const double dy = std::cos(a);
    const double hx = m_pipe.offsetX;
    const double hy = m_pipe.offsetY;
    // Returns -1 when the head itself is outside the pipe or the fill, or when no wall is found
    // within 20 m.
    if (!insidePipe(hx, hy))
        return -1.0;
    constexpr double kStep = 0.002;
    constexpr double kMax = 20.0;
    double inside = 0.0;
    double t = kStep;
    // Coarse 2 mm march until the first outside sample. If the first step is already outside, the
    // bracket is [0, 2 mm].
    while (t <= kMax && insidePipe(hx + t * dx, hy + t * dy)) {
        inside = t;
        t += kStep;
    }
    if (t > kMax)
        return -1.0;
    double outside = t;
    // Fourteen halvings narrow the 2 mm bracket to about 0.12 µm.
    for (int i = 0; i < 14; ++i) {
        const double mid = (inside + outside) / 2.0;
        if (insidePipe(hx + mid * dx, hy + mid * dy))
            inside = mid;
        else
            outside = mid;
    }
    return (inside + outside) / 2.0;
}

void HeadModel::placeDebris()
{
    // Bearings 140 to 220 lie around the bottom, since bearing 0 is the crown.
    std::uniform_real_distribution<double> bearing(140.0, 220.0);
    std::uniform_real_distribution<double> depth(0.82, 0.93);
    std::uniform_real_distribution<double> size(0.015, 0.04);
    for (int i = 0; i < m_pipe.debrisCount; ++i) {
        const double b = bearing(m_rng);
        const double wall = wallDistance(b);
        // A bearing with no wall is skipped after its bearing draw alone, so fewer than
        // debrisCount pieces may be placed, and later draws shift.
        if (wall <= 0.0)
            continue;
        const double d = wall * depth(m_rng);
        const double a = b * kPi / 180.0;
        m_debris.push_back({m_pipe.offsetX + d * std::sin(a), m_pipe.offsetY + d * std::cos(a), size(m_rng)});
    }
}

void HeadModel::step(int train, int sectorWidth, int stepSize, bool reverse)
{
    if (reverse)
        m_direction = !m_direction;
    const int delta = m_direction ? stepSize : -stepSize;
    // A sector width of 120 or more rotates continuously with no edges.
    if (sectorWidth >= 120) {
        m_position = wrapPosition(m_position + delta);
        return;
    }
    const int centre = wrapPosition(train * 10); // train in 3-degree units, 10 counts each
    // Half the sector in counts: 10 counts per unit, halved.
    const int half = std::max(0, sectorWidth) * 5;
    int rel = wrapPosition(m_position - centre);
    // rel is taken into [-turn/2, turn/2) so the clamp works on the short way round from the
    // centre.
    if (rel >= kPositionsPerTurn / 2)
        rel -= kPositionsPerTurn;
    rel = std::clamp(rel, -half, half);
    rel += delta;
    // The head bounces at the edges: with half 50, rel 45 and delta +10, rel becomes 50 and the
    // direction turns negative for the next ping.
    if (rel > half) {
        rel = half;
        m_direction = false;
    } else if (rel < -half) {
        rel = -half;
        m_direction = true;
    }
    m_position = wrapPosition(centre + rel);
}

QByteArray HeadModel::reply(const QByteArray& command)
{
    // A reply of the wrong size is empty and leaves the head unmoved.
    if (command.size() != kCommandSize)
        return {};
    const auto byte = [&command](int i) { return static_cast<std::uint8_t>(command[i]); };
    const int rangeCode = byte(3);
    const bool reverse = (byte(5) & 0x40) != 0;
    const int gain = std::min<int>(byte(8), 40);
    const double absorption = byte(10) / 100.0; // dB/m
    const int train = byte(11);
    const int sector = byte(12);
    const int stepSize = byte(13);
    const int pulseLength = std::max<int>(byte(14), 1); // µs
    const double minRange = byte(15) / 100.0;           // metres

    // The first command only clamps the head into the sector with step size 0; movement starts
    // from the second command.
    if (m_started)
        step(train, sector, stepSize, reverse);
    else
        step(train, sector, 0, reverse);
    m_started = true;
    ++m_pings;

    const double range = rangeMetresOfCode(rangeCode);
    const double start = echoStartMetres(rangeCode, pulseLength);
    const double angle = bearingOfHeadAngle(m_pipe, angleOfPosition(m_position));
    const double cell = range / kEchoCells;
    // Gain 20 gives a factor of 1 and the cap of 40 gives 10.
    const double gainFactor = std::pow(10.0, (gain - 20) / 20.0);
    const double pulseMetres = kSoundSpeed * pulseLength * 1e-6 / 2.0;
    // Echo width is the larger of 0.7 cell and the pulse length in metres; a 100 µs pulse gives
    // 0.075 m.
    const double sigma = std::max(cell * 0.7, pulseMetres);

    std::normal_distribution<double> rangeJitter(0.0, m_pipe.rangeNoise);
    std::uniform_real_distribution<double> noise(0.0, 6.0);
    double wall = wallDistance(angle);
    if (wall > 0.0)
        wall = std::max(0.001, wall + rangeJitter(m_rng));

    struct Target {
        double distance;
        double strength;
    };
    std::vector<Target> targets;
    for (const Debris& d : m_debris) {
        const double dx = d.x - m_pipe.offsetX;
        const double dy = d.y - m_pipe.offsetY;
        const double dist = std::hypot(dx, dy);
        const double bearing = std::atan2(dx, dy) * 180.0 / kPi;
        const double halfWidth = kBeamHalfWidth + std::atan2(d.size, dist) * 180.0 / kPi;
        // Debris counts only when it is within the beam, widened by its angular size, and nearer
        // than the wall.
        if (std::fabs(wrapDegrees180(bearing - angle)) <= halfWidth && (wall < 0.0 || dist < wall))
            targets.push_back({dist, 120.0});
    }
    if (wall > 0.0)
        targets.push_back({wall, 190.0});

    QByteArray out(kReplySize, '\0');
    auto put = [&out](int i, int v) { out[i] = static_cast<char>(static_cast<std::uint8_t>(v)); };
    put(0, 'Y');
    put(1, 'A');
    put(2, 'Q');
    put(4, 0x11);
    put(5, m_position & 0x7F);
    // The position is split into low 7 bits and next 6 bits, with bit 6 of the second byte
    // carrying the direction.
    put(6, ((m_position >> 7) & 0x3F) | (m_direction ? 0x40 : 0));
    put(7, rangeCode);

    double profile = 0.0;
    for (const Target& t : targets) {
        // The profile is the nearest target at or beyond minRange and inside the echo window,
        // measured from the window's start. Zero means no target.
        if (t.distance >= minRange && t.distance > start && t.distance - start <= range &&
            (profile == 0.0 || t.distance < profile))
            profile = t.distance;
    }
    if (profile > 0.0)
        profile -= start;
    // At most 32767, so the high part, profileCounts >> 7, is at most 255 and fits the byte.
    const int profileCounts =
        std::min(32767, static_cast<int>(std::lround(profile / kProfileMetresPerCount)));
    put(8, profileCounts & 0x7F);
    put(9, profileCounts >> 7);
    put(10, m_format.dataByteCount & 0x7F);
    put(11, m_format.dataByteCount >> 7);
    if (m_format.fillUnusedBytes) {
        for (const int i : {3, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})
            put(i, 0xA0 + i);
    }

    const double wobble = static_cast<double>(m_pings);
    const std::uint16_t roll = encodeAttitudeWord(m_pipe.roll + 0.4 * std::sin(wobble * 0.013), true);
    const std::uint16_t pitch = encodeAttitudeWord(m_pipe.pitch + 0.3 * std::sin(wobble * 0.01), true);
    put(16, roll & 0xFF);
    put(17, roll >> 8);
    put(18, pitch & 0xFF);
    put(19, pitch >> 8);

    for (int i = 0; i < kEchoCells; ++i) {
        const double d = start + (i + 0.5) * cell;
        // Two-way absorption in dB converted to amplitude: 0.1 dB/m at 5 m is 1 dB, a factor of
        // about 0.89.
        const double loss = std::pow(10.0, -2.0 * absorption * d / 20.0);
        double v = 2.0 + noise(m_rng) * std::sqrt(gainFactor);
        v += 90.0 * std::exp(-d / 0.02); // transducer ring-down
        for (const Target& t : targets) {
            const double z = (d - t.distance) / sigma;
            double echo = t.strength * std::exp(-0.5 * z * z);
            // Past a target's range, a tail decaying over 5 cm adds a quarter of its strength.
            if (d > t.distance)
                echo += 0.25 * t.strength * std::exp(-(d - t.distance) / 0.05);
            v += echo * gainFactor * loss;
        }
        // Each cell is clamped to [0, 255] before it is stored as a byte.
        put(32 + i, clampByte(v));
    }
    put(kReplySize - 1, m_format.endByte);
    return out;
}

} // namespace sim
