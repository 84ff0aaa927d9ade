#pragma once

// One shot's profile point as the scan converter hands it on: the distance from the
// image centre in pixels at the zoom of the shot (start offset of the echo line
// included) and the head angle that belongs to it. The shot's zoom, range and speed
// of sound travel with it, so the receiver never reads settings that another thread
// may be changing.
struct ProfilePoint {
    double pixelRadius = 0; // pixels at `zoom`
    double angle = 0;       // degrees, 0 = up, clockwise; may lie past 360
    double zoom = 1.0;
    double rangeMetres = 1.0;   // m, the selected range
    double speedOfSound = 1500; // m/s
    bool hasRange = true;       // false: the head reported no wall (range 0), the point is the start offset
};

// Receives every painted shot's profile point, on the thread that painted the shot
// (the data thread in real time, the user-interface thread in playback).
class ProfilePointSink {
public:
    virtual ~ProfilePointSink() = default;
    virtual void profilePoint(const ProfilePoint& point) = 0;
};
