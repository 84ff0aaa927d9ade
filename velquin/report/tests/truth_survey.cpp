/*
 * Builds synthetic survey files of 512-byte records from a described pipe (circle, ellipse or
 * horse shoe, with dents, sediment, debris, noise and blind sectors) and computes the exact
 * reference figures for the same pipe. writeSurvey walks the plan record by record, tracing each
 * beam from the head to the wall or the sediment surface, turning the range into a raw count and
 * packing it with record. chainageOf and fillAt set where each record sits and how deep its
 * sediment is. figuresOf integrates the same Pipe::radius outline, so its figures and the file
 * describe one shape.
 */
#include "truth_survey.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace truth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFloorSag = 0.1524; // m, the horse shoe's floor

// Acquisition delay (µs) of the range codes used here.
double delayMicroseconds(int rangeCode)
{
    switch (rangeCode) {
    case 10: return 27.3;
    case 20: return 32.6;
    case 30: return 34.3;
    default: return 40;
    }
}

// Bearings are clockwise from the crown (x = sin, y = cos), with the centre at the origin. The
// upper half is a semicircle of radius w/2, the sides are vertical walls down to yb, and the floor
// is an arc of sag kFloorSag across chord w. Its radius rho comes from chord and sag: for w = 1,
// rho ≈ 0.820 + 0.076 = 0.896.
double horseShoeRadius(double w, double h, double bearing)
{
    const double r = w / 2;
    const double ux = std::sin(bearing), uy = std::cos(bearing);
    if (uy >= 0)
        return r;
    const double yb = -(h - r - kFloorSag);
    if (std::fabs(ux) > 1e-12) {
        const double s = r / std::fabs(ux);
        if (s * uy >= yb)
            return s;
    }
    const double rho = w * w / (8 * kFloorSag) + kFloorSag / 2;
    const double fy = yb - kFloorSag + rho;
    const double uf = uy * fy;
    // Solves |s·u − (0, fy)| = rho for the positive root, where the ray meets the floor arc
    // centred at height fy.
    return uf + std::sqrt(uf * uf + rho * rho - fy * fy);
}

double angleApart(double a, double b)
{
    // Folds the difference into [0, π]: 350° and 10° are 20° apart.
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

std::array<std::uint8_t, 512> record(int position, int raw, bool forward, double chainage, int rangeCode,
                                     int index)
{
    std::array<std::uint8_t, 512> r{};
    std::memcpy(r.data(), "VQK", 3);
    r[3] = 2;
    r[4] = 0x02; // 512, big-endian
    r[5] = 0x00;
    r[6] = 0x01; // 283
    r[7] = 0x1B;
    std::memcpy(r.data() + 8, "15-JAN-2026", 11);
    char time[16];
    // 25 records per second: index 1523 gives "10:01:00" and, below, "920" ms.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", 10 + index / 90000 % 10, index / 1500 % 60,
                  index / 25 % 60);
    std::memcpy(r.data() + 20, time, 8);
    char ms[8];
    std::snprintf(ms, sizeof ms, "%03d", index % 25 * 40);
    std::memcpy(r.data() + 29, ms, 3);
    r[34] = 1;                     // orientation input on
    r[37] = forward ? 0x80 : 0x00; // step direction; bit 6 clear: the angle counts clockwise
    r[38] = 6;
    r[39] = 120;
    r[40] = 20;
    r[41] = std::uint8_t(rangeCode);
    r[42] = 10;
    r[43] = 0x01;
    r[44] = 10; // pulse length, µs
    r[46] = 0xBA;
    r[47] = 0x98; // 1500 m/s
    r[80] = 8;
    r[81] = 0xCA;
    r[82] = 0x0F;
    r[83] = 0xA0;
    r[100] = 0x04; // external depth valid
    const float depth = float(chainage);
    std::uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    // The chainage goes in as a 32-bit float, least significant byte first, at bytes 109–112.
    for (int k = 0; k < 4; ++k)
        r[std::size_t(109 + k)] = std::uint8_t(bits >> (8 * k)); // little-endian
    std::uint8_t* h = r.data() + 228;
    std::memcpy(h, "YAQ", 3);
    // position and raw are split into 7-bit low bytes with the remaining bits above them; h[6]
    // also carries the direction flag in 0x40.
    h[5] = std::uint8_t(position & 0x7F);
    h[6] = std::uint8_t(((position >> 7) & 0x3F) | (forward ? 0x40 : 0));
    h[7] = std::uint8_t(rangeCode);
    h[8] = std::uint8_t(raw & 0x7F);
    h[9] = std::uint8_t(raw >> 7);
    h[10] = 250 & 0x7F;
    h[11] = 250 >> 7;
    std::memset(r.data() + 260, 10, 250); // a faint echo line; the figures use the profile range
    r[510] = 0xFC;
    return r;
}

} // namespace

double Pipe::radius(double bearing) const
{
    double r = 0;
    switch (shape) {
    case Shape::Circle: r = width / 2; break;
    case Shape::Ellipse: {
        const double a = width / 2, b = height / 2, s = std::sin(bearing), c = std::cos(bearing);
        r = 1 / std::sqrt(s * s / (a * a) + c * c / (b * b));
        break;
    }
    // Only the horse shoe turns with rollDeg; circle and ellipse ignore it.
    case Shape::HorseShoe: r = horseShoeRadius(width, height, bearing - rollDeg * kPi / 180); break;
    }
    // Each dent cuts a raised-cosine notch: full depth at its clock bearing (3 o'clock is π/2),
    // falling to zero at ±arcDeg/2.
    for (const Dent& d : dents) {
        const double apart = angleApart(bearing, d.clock / 12 * 2 * kPi);
        const double half = d.arcDeg / 2 * kPi / 180;
        if (apart < half)
            r -= d.depth * 0.5 * (1 + std::cos(kPi * apart / half));
    }
    return r;
}

double Pipe::invertY() const
{
    // Starts at 0 and samples every 0.01°, so the result is the lowest wall height and never above
    // the centre.
    double lowest = 0;
    for (int k = 0; k < 36000; ++k) {
        const double b = k * 2 * kPi / 36000;
        lowest = std::min(lowest, radius(b) * std::cos(b));
    }
    return lowest;
}

int recordCount(const Plan& plan)
{
    // A sector of 90° at 1.5° steps gives 60 per pass; 2 turns give 121 records, the extra one
    // closing the last sweep.
    const int perPass = int(std::lround((plan.sectorDeg < 360 ? plan.sectorDeg : 360) / plan.stepDeg));
    return plan.turns * perPass + (plan.sectorDeg < 360 ? 1 : 0);
}

double chainageOf(const Plan& plan, int record)
{
    if (plan.waypoints.size() < 2)
        return plan.chainageStart + plan.chainageStep * record;
    const int legs = int(plan.waypoints.size()) - 1;
    // Records are spread evenly over the legs. The final record has t = legs, and leg is clamped
    // so it lands on the last waypoint. With 3 waypoints and 101 records, record 50 sits exactly
    // on the middle one.
    const double t = double(record) / std::max(1, recordCount(plan) - 1) * legs;
    const int leg = std::min(legs - 1, int(t));
    return plan.waypoints[std::size_t(leg)] +
           (plan.waypoints[std::size_t(leg) + 1] - plan.waypoints[std::size_t(leg)]) * (t - leg);
}

double fillAt(const Pipe& pipe, const Plan& plan, double chainage)
{
    if (pipe.fillEnd < 0)
        return pipe.fill;
    // A negative fillEnd means constant fill; otherwise the depth ramps over the span
    // chainageStep·(records − 1) from chainageStart and holds beyond it.
    const double length = plan.chainageStep * (recordCount(plan) - 1);
    const double t = std::clamp((chainage - plan.chainageStart) / length, 0.0, 1.0);
    return pipe.fill + (pipe.fillEnd - pipe.fill) * t;
}

bool writeSurvey(const QString& path, const Pipe& pipe, const Plan& plan, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    // Seeding from the pipe makes the noise, debris and therefore the file repeat exactly for the
    // same inputs.
    std::mt19937 random(pipe.seed);
    std::normal_distribution<double> noise(0, pipe.noise);
    std::uniform_real_distribution<double> unit(0, 1);
    const double invert = pipe.invertY();
    // Two-way travel at 1500 m/s is 750 m per second, so range code 20 (32.6 µs) subtracts 0.02445
    // m.
    const double offset = delayMicroseconds(plan.rangeCode) * 750e-6; // pulse length 10 µs adds nothing
    const int steps = int(std::lround(plan.stepDeg / 0.3));
    const int records = recordCount(plan);
    const bool sector = plan.sectorDeg < 360;
    // Sectors are centred on the invert at 180°: a 90° sector starts at count 450.
    const int first = sector ? int(std::lround((180 - plan.sectorDeg / 2) / 0.3)) : 0; // in 0.3° counts
    const int perPass = int(std::lround((sector ? plan.sectorDeg : 360) / plan.stepDeg));

    QByteArray out;
    out.reserve(records * 512);
    for (int i = 0; i < records; ++i) {
        int count = 0; // head counts of 0.3° from the crown
        bool forward = true;
        if (sector) {
            const int pass = i / perPass, within = i % perPass;
            forward = pass % 2 == 0;
            count = first + steps * (forward ? within : perPass - within);
            if (i == records - 1)
                count = first + steps * (forward ? perPass : 0);
        } else {
            // Full turns start at startDeg and wrap at 1200 counts (360°).
            count = (int(std::lround(plan.startDeg / 0.3)) + steps * i) % 1200;
        }
        const double angle = count * 0.3 * kPi / 180;
        const double chainage = chainageOf(plan, i);
        const double level = invert + fillAt(pipe, plan, chainage);
        Pipe bare = pipe;
        bare.dents.clear();
        // Dents apply only between dentsFrom and dentsTo; elsewhere the beam sees the same pipe
        // without them.
        const Pipe& here = chainage >= pipe.dentsFrom && chainage <= pipe.dentsTo ? pipe : bare;
        const double ux = std::sin(angle), uy = std::cos(angle);
        // The sediment surface: n . p = level, n its upward normal.
        const double tilt = pipe.fillTiltDeg * kPi / 180;
        const double nx = -std::sin(tilt), ny = std::cos(tilt);
        // March out from the head to the wall, then halve the last step down to 1e-7 m.
        const auto inside = [&](double s) {
            const double x = pipe.headX + s * ux, y = pipe.headY + s * uy;
            double b = std::atan2(x, y);
            if (b < 0)
                b += 2 * kPi;
            // The head may sit off centre, so the point's bearing and distance are taken from the
            // pipe centre, not from the head.
            return std::hypot(x, y) < here.radius(b);
        };
        double lo = 0, hi = 0.002;
        // Steps of 2 mm outward, giving up at 10 m, bracket the wall before bisection.
        while (inside(hi) && hi < 10) {
            lo = hi;
            hi += 0.002;
        }
        while (hi - lo > 1e-7) {
            const double mid = (lo + hi) / 2;
            (inside(mid) ? lo : hi) = mid;
        }
        double range = lo;
        const double towards = nx * ux + ny * uy;
        // Only beams pointing against the surface normal can meet sediment. With no tilt, the head
        // at the centre, level −0.3 and a beam straight down, s = 0.3.
        if (towards < 0 && level > invert) {
            const double s = (level - (nx * pipe.headX + ny * pipe.headY)) / towards;
            if (s > 0 && s < range)
                range = s;
        }
        const double hitX = pipe.headX + range * ux, hitY = pipe.headY + range * uy;
        double hitBearing = std::atan2(hitX, hitY);
        if (hitBearing < 0)
            hitBearing += 2 * kPi;
        // Debris shortens, with probability debrisShare, hits within 45° of the invert to 20–90%
        // of their range.
        if (pipe.debrisShare > 0 && angleApart(hitBearing, kPi) < kPi / 4 && unit(random) < pipe.debrisShare)
            range *= 0.2 + 0.7 * unit(random);
        range += noise(random);
        // raw counts 0.5 mm and is at least 1, since 0 marks no echo.
        int raw = std::max(1, int(std::lround((range - offset) / 0.0005)));
        const double hours = hitBearing / (2 * kPi) * 12;
        const bool blindAll = pipe.blindTo - pipe.blindFrom >= 12;
        // Clock hours are compared modulo 12, so a blind sector from 10 to 2 covers 11 o'clock:
        // fmod(25, 12) = 1 < 4.
        if (blindAll ||
            (pipe.blindTo != pipe.blindFrom && std::fmod(hours - pipe.blindFrom + 24, 12.0) <
                                                   std::fmod(pipe.blindTo - pipe.blindFrom + 24, 12.0)))
            raw = 0; // no echo: no profile range
        const int position = 600 + count;
        const auto bytes = record(position, raw, forward, chainage, plan.rangeCode, i);
        out.append(reinterpret_cast<const char*>(bytes.data()), 512);
    }
    if (file.write(out) != out.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

Figures figuresOf(const Pipe& pipe, double fill, double nominalDiameter, double nominalArea)
{
    Figures f;
    constexpr int kSamples = 3600;
    f.min = 1e9;
    // Diameters pair opposite radii over 1800 bearings at 0.1° steps.
    for (int k = 0; k < kSamples / 2; ++k) {
        const double b = k * 2 * kPi / kSamples;
        const double d = pipe.radius(b) + pipe.radius(b + kPi);
        f.mean += d / (kSamples / 2);
        f.min = std::min(f.min, d);
        f.max = std::max(f.max, d);
    }
    f.ovality = 100 * (f.mean - f.min) / f.mean;
    f.deflection = 100 * (nominalDiameter - f.min) / nominalDiameter;
    // Areas by integrating the polar outline: the part below the sediment level is
    // the wedge's area less what lies above the level within it.
    const double level = pipe.invertY() + fill;
    const double tilt = pipe.fillTiltDeg * kPi / 180;
    const double nx = -std::sin(tilt), ny = std::cos(tilt);
    double total = 0, below = 0;
    constexpr int kFine = 72000;
    for (int k = 0; k < kFine; ++k) {
        const double b = (k + 0.5) * 2 * kPi / kFine;
        const double r = pipe.radius(b);
        const double wedge = 0.5 * r * r * 2 * kPi / kFine;
        total += wedge;
        const double c = nx * std::sin(b) + ny * std::cos(b);
        // Counts a wedge only when its wall point lies below the surface. The part below runs from
        // s = level / c out to the wall, or is the whole wedge when s ≤ 0. For a 0.5 m circle with
        // 0.2 m fill, the downward wedge counts from 0.3 to 0.5.
        if (fill > 0 && c < 0 && r * c < level) {
            // Within this wedge, the part from the surface (at distance level / c) out to the wall.
            const double s = level / c; // > 0 when level < 0
            below += s > 0 ? 0.5 * (r * r - s * s) * 2 * kPi / kFine : wedge;
        }
    }
    f.sedimentArea = below;
    f.openArea = total - below;
    // Capacity loss is the share of the nominal area that is not open, so a pipe smaller than
    // nominal loses capacity even with no fill.
    f.capacityLoss = 100 * (1 - f.openArea / nominalArea);
    return f;
}

} // namespace truth
