#pragma once

#include "display/sonar_bitmap.h"
#include "display/trig_tables.h"
#include "document/profile_point.h"

#include <cstdint>

class SonarImage;

// Everything one shot is painted with, taken from the settings and the switch
// command before the shot so a settings change never lands halfway through it.
struct ScanParameters {
    double headAngle = 0;  // degrees, 0 = up, clockwise
    int stepDirection = 0; // 0 or 1
    int sonarUpDown = 0;   // 0 or 1
    double zoom = 1.0;
    double rangeMetres = 1.0; // m
    int pulseLength = 10;     // µs
    int rangeCode = 10;       // command byte 3
    double mixFactor = 1.0;
    int colourTable = 0;            // 0..8
    int profileDispMode = 0;        // 0 off, 1..4 points shown
    double ppMinRange = 0;          // m
    int pointSize = 0;              // 0 small, 1 medium, 2 large
    std::uint32_t pointsColour = 0; // red in the low byte
    double speedOfSound = 1500;     // m/s, passed on with the profile point
};

// The three newest echo lines: l0 oldest, l1 previous, l2 newest; each at least
// `length` samples long.
struct EchoLines {
    const std::uint8_t* l0 = nullptr;
    const std::uint8_t* l1 = nullptr;
    const std::uint8_t* l2 = nullptr;
    int length = 0;
};

// The profile history entry painted with this shot: received two shots ago.
struct ProfileSample {
    double rawRange = 0; // 0.0005 m counts
    double angle = 0;    // degrees
};

// Paints one shot as a thin wedge of 21 rays into the sonar image and plots the
// profile point received two shots earlier. Pure: no locks, no I/O; the caller owns
// the tables, the image and the threading.
class ScanConverter {
public:
    ScanConverter(const TrigTables& trig, const CSonarBitmap& colours);

    // Paints the shot, hands the profile point to sink (when given) and returns it.
    ProfilePoint paint(const ScanParameters& shot, const EchoLines& lines, const ProfileSample& profile,
                       SonarImage& image, ProfilePointSink* sink = nullptr) const;

    // The profile point a shot hands on, without painting anything.
    static ProfilePoint profilePoint(const ScanParameters& shot, const ProfileSample& profile);

    // Radial start offset in pixels: the distance sound travels during the head's
    // fixed delay and the pulse.
    static double radialOffset(const ScanParameters& shot);
    // Profile points at or inside this radius (pixels) are not drawn.
    static int profileMinimumRadius(const ScanParameters& shot);

private:
    void paintEcho(const ScanParameters& shot, const EchoLines& lines, double offset, int centre,
                   SonarImage& image) const;
    void plotProfilePoint(const ScanParameters& shot, double radius, double angle, int centre,
                          SonarImage& image) const;

    const TrigTables& m_trig;
    const CSonarBitmap& m_colours;
};
