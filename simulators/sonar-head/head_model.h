#pragma once

// The head's side of the link: builds one 283-byte "YAQ" reply per 27-byte command.
// Pure: no sockets or timers, so a test can feed it commands and read the bytes back.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

constexpr int kCommandSize = 27;
constexpr int kReplySize = 283;
constexpr int kEchoCells = 250;
constexpr int kPositionsPerTurn = 1200; // 0.3 degrees per count
constexpr double kDegreesPerCount = 0.3;
constexpr double kProfileMetresPerCount = 0.0005;

enum class PipeShape { Circle, HorseShoe, Ellipse };

// A smooth radial dent of the wall: the wall moves towards the pipe centre by up to `depth` (a
// negative depth moves it out, a bulge), tapering as a raised cosine to nothing at the arc's
// edges. Bearings are taken about the pipe centre (the arch centre of a horse shoe), in clock
// hours: 12 at the crown (+y), 3 at +x.
struct Dent {
    double depth = 0.0;   // metres, > 0 inward
    double clock = 12.0;  // hours, the dent's centre
    double arc = 0.0;     // degrees of wall the dent spans
    double from = -1e300; // metres of external distance where the dent starts
    double to = 1e300;    // metres of external distance where it ends
};

struct PipeConfig {
    PipeShape shape = PipeShape::Circle;
    double diameter = 1.0;    // metres (circle)
    double width = 1.6;       // metres (horse shoe)
    double height = 2.0;      // metres (horse shoe, top of the arch to the lowest floor point)
    double ovalWidth = 1.04;  // metres, horizontal diameter (ellipse)
    double ovalHeight = 0.96; // metres, vertical diameter (ellipse)
    // A horse shoe squeezed out of shape: stretched about its arch centre to ovalWidth wide and
    // ovalHeight high overall. A circle made oval is the Ellipse shape.
    bool ovalHorseShoe = false;
    double fill = 0.0; // metres of flat sediment above the lowest point of the undented wall
    Dent dent;
    double offsetX = 0.05;     // metres, head position right of the pipe centre
    double offsetY = -0.03;    // metres, head position above the pipe centre
    double rangeNoise = 0.002; // metres, standard deviation of the wall distance
    int debrisCount = 3;
    double pitch = 1.5; // degrees
    double roll = -2.0; // degrees
    unsigned seed = 1;
    // How the head is mounted, as the program's Sonar FWD/AFT and Zero Up/Down say (the defaults
    // are the program's). Facing aft, the head turns the other way as seen looking in the direction
    // of travel; with its zero down, its positions start at the invert. The pipe stays put.
    bool aft = true;
    bool zeroDown = false;
};

// Head angle (degrees from the head's zero, the way its positions count) that looks along a
// bearing in the pipe (0 at the crown, clockwise looking in the direction of travel).
double headAngleForBearing(const PipeConfig& pipe, double bearingDegrees);

// Metres of a range code, with the program's code-to-index rule (0 and 1 are 4 m).
double rangeMetresOfCode(int code);

// Distance (m) at which the head starts sampling: sound travels out and back during its
// fixed delay and the pulse. Echo cells and the profile range count from here, which is
// where the program puts the first echo sample.
double echoStartMetres(int rangeCode, int pulseLengthMicroseconds);

// Encodes a pitch or roll angle as the head's 16-bit word: bit 15 valid, 14-bit two's
// complement in 0.025-degree units.
std::uint16_t encodeAttitudeWord(double degrees, bool valid);

// Splits a byte stream into 27-byte commands: a command starts with 0xFE and ends with
// 0xFD at byte 26. Anything else is dropped one byte at a time until a start byte lines up.
class CommandFramer {
public:
    void append(const QByteArray& bytes);
    // Next complete command, or an empty array when none is buffered yet.
    QByteArray next();
    int droppedBytes() const { return m_dropped; }
    int buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    int m_dropped = 0;
};

// The reply fields a head is free to fill as it likes: the data-byte count, the end byte and
// the header bytes nothing reads. A different format shows whether a reader depends on ours.
struct ReplyFormat {
    int dataByteCount = kEchoCells; // 0..32767
    std::uint8_t endByte = 0xFC;
    bool fillUnusedBytes = false; // header bytes 3, 12..15 and 20..31 carry a pattern, not 0
};

class HeadModel {
public:
    explicit HeadModel(const PipeConfig& pipe = PipeConfig());

    // Steps the transducer as the command asks, pings and returns the 283-byte reply.
    // A command that is not 27 bytes long gives an empty reply.
    QByteArray reply(const QByteArray& command);

    // External distance (m) of the next pings: where along the run the head is, which decides
    // whether the dent is there.
    void setDistance(double metres) { m_distance = metres; }
    double distance() const { return m_distance; }
    const PipeConfig& pipe() const { return m_pipe; }
    void setReplyFormat(const ReplyFormat& format) { m_format = format; }

    int position() const { return m_position; }
    bool direction() const { return m_direction; }
    // Wall distance in metres at a head angle (0 up, clockwise), or a negative value if
    // the head is outside the pipe. Sediment counts as wall.
    double wallDistance(double angleDegrees) const;

private:
    struct Debris {
        double x; // metres from the pipe centre
        double y;
        double size;
    };

    void step(int train, int sectorWidth, int stepSize, bool reverse);
    bool insidePipe(double x, double y) const;
    bool insideShape(double x, double y) const; // the undented wall, without sediment
    double invertY() const; // metres, lowest point of the undented wall below the pipe centre
    void placeDebris();

    PipeConfig m_pipe;
    ReplyFormat m_format;
    std::mt19937 m_rng;
    std::vector<Debris> m_debris;
    int m_position = 600;
    bool m_direction = true; // true: position increases (clockwise)
    bool m_started = false;
    std::uint32_t m_pings = 0;
    double m_distance = 0.0; // metres
};

} // namespace sim
