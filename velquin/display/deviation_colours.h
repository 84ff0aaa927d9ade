#pragma once

#include <QRgb>

// The colours of a wall's departure from the nominal shape, for every map that unrolls a pipe
// (the program's run map and the report's): a diverging scale, near white on the nominal,
// red growing inward (a dent narrows the pipe), blue growing outward, saturated at the
// full scale. Wall not seen and sediment have colours no departure can take.
namespace deviation_colours {

constexpr QRgb kNoWall = 0xff7a7a7a;   // mid grey: nothing measured there
constexpr QRgb kSediment = 0xff8c6d1f; // ochre brown: wall hidden by a level deposit
constexpr double kDefaultFullScaleMm = 50;

// Colour of a departure (mm, + outward, - inward); NaN is kNoWall. fullScaleMm > 0.
QRgb colourOf(double deviationMm, double fullScaleMm = kDefaultFullScaleMm);

} // namespace deviation_colours
