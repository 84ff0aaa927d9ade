#pragma once

// Zoom factor rules of the zoom commands. Every change clears the image; that is the
// caller's job.
namespace zoom {

constexpr double kMinimum = 0.5;
constexpr double kMaximum = 3.0;

// The factor of a zoom-factor command id (32781..32789); false for other ids.
bool factorForCommand(int commandId, double* factor);
// The command id whose factor equals zoom exactly (the checked menu entry), or 0.
int commandForFactor(double zoom);

double zoomIn(double zoom);    // "Zoom In"
double zoomOut(double zoom);   // "Zoom Out"
double zoomCycle(double zoom); // key Z: like zoom in, wrapping from the top to 0.5

} // namespace zoom
