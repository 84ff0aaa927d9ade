#pragma once

// The external orientation sensor's fixed-position text sentence: 37 characters from a "$",
// pitch at 6..10 ("+12.3"), roll at 16..21 ("-045.6"), depth at 27..34 ("+0012.34").

#include <QByteArray>

#include <optional>

struct OrientationReading {
    double pitch = 0.0; // degrees, offset applied
    double roll = 0.0;  // degrees, offset applied
    double depth = 0.0; // metres
    bool pitchValid = false;
    bool rollValid = false;
    bool depthValid = false;
};

constexpr int kOrientationBufferSize = 1024;
constexpr int kOrientationSentenceLength = 37;
// A "$" at or beyond this index of the buffer is not taken as a sentence start.
constexpr int kOrientationLastStart = 999;

// Parses the sentence buffer of one poll (only its first 1024 bytes count). Empty when there
// is no complete sentence: no "$" before index 1000, or a zero byte or the buffer end within
// the 37 characters; the caller then keeps its values. A malformed field gives 0 and a
// cleared flag for that field alone.
std::optional<OrientationReading> parseOrientationSentence(const QByteArray& buffer, double pitchOffset,
                                                           double rollOffset);
