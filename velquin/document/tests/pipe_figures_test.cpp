/*
 * Tests the pipe measurement chain on synthetic echoes: circle fits, section analysis, nominal
 * shapes, splitting angle streams into sections, whole-run assembly and joining defects into
 * observations. Helpers build points on circular arcs, a pipe with flat sediment and debris, and
 * angle sequences in even steps. Each test feeds these to the classes and compares the results
 * with figures worked out by hand. Records are numbered from 1 so that a lost or doubled point
 * shows up.
 */
#include "document/circle_fit.h"
#include "document/live_pipe_figures.h"
#include "document/nominal_shape.h"
#include "document/pipe_figures.h"
#include "document/pipe_observations.h"
#include "document/pipe_run.h"
#include "document/pipe_sections.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives n evenly spaced points from fromDeg to toDeg, both ends included, with angles counted from
// the x axis toward y; n must be at least 2, since n - 1 divides.
std::vector<PlanePoint> arc(double cx, double cy, double r, double fromDeg, double toDeg, int n)
{
    std::vector<PlanePoint> points;
    for (int i = 0; i < n; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / (n - 1)) * kPi / 180;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

TEST(CircleFit, TaubinIsExactOnArcsOfAnyLength)
{
    struct Case {
        double from, to; // degrees
    } cases[] = {{0, 359}, {0, 180}, {200, 260}};
    for (const Case& c : cases) {
        // Centre and radius must come back within 1e-9 whether the 100 points cover nearly a whole
        // turn, half a turn or only 60 degrees.
        const Circle fit = fitCircleTaubin(arc(-0.05, 0.03, 0.5, c.from, c.to, 100));
        ASSERT_TRUE(fit.valid) << c.from << ".." << c.to;
        EXPECT_NEAR(fit.cx, -0.05, 1e-9);
        EXPECT_NEAR(fit.cy, 0.03, 1e-9);
        EXPECT_NEAR(fit.r, 0.5, 1e-9);
    }
    // Two points, and four points on a line, are both expected to give no valid circle.
    EXPECT_FALSE(fitCircleTaubin(arc(0, 0, 1, 0, 90, 2)).valid);
    EXPECT_FALSE(fitCircleTaubin({{0, 0}, {1, 1}, {2, 2}, {3, 3}}).valid); // a straight line
}

// A 1 m pipe centred at (0.1, -0.05) with 20 cm of flat sediment and a debris echo.
std::vector<PlanePoint> filledPipe()
{
    // The sediment surface lies 0.2 above the bottom of the wall: -0.05 - 0.5 + 0.2 = -0.35.
    const double cx = 0.1, cy = -0.05, r = 0.5, surface = cy - r + 0.2;
    std::vector<PlanePoint> points;
    // There are 720 wall points at half-degree steps; those below the surface are lifted straight
    // up onto it, so the lower segment becomes a flat run.
    for (const PlanePoint& p : arc(cx, cy, r, 0, 359.5, 720)) {
        if (p.y >= surface)
            points.push_back(p);
        else // the sediment's surface straight below the wall point
            points.push_back({p.x, surface});
    }
    // Nine points on a 0.42 m radius between 40 and 48 degrees, 8 cm inside the wall, are appended
    // last so that the last inlier flag and class belong to debris.
    for (const PlanePoint& p : arc(cx, cy, 0.42, 40, 48, 9)) // debris in the water, upper right
        points.push_back(p);
    return points;
}

TEST(CircleFit, RobustFitIgnoresSedimentAndDebris)
{
    std::vector<bool> inliers;
    // The fit must reject both the flat sediment and the debris and recover the wall circle to 1
    // mm.
    const Circle fit = fitCircleRobust(filledPipe(), &inliers);
    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(fit.cx, 0.1, 1e-3);
    EXPECT_NEAR(fit.cy, -0.05, 1e-3);
    EXPECT_NEAR(fit.r, 0.5, 1e-3);
    EXPECT_FALSE(inliers.back()); // the debris
}

TEST(SectionAnalyser, SedimentAndDebrisAreNotWall)
{
    NominalShape nominal;
    nominal.diameter = 1.0;
    const std::vector<PlanePoint> points = filledPipe();
    const SectionAnalysis a = SectionAnalyser(nominal).analyse(points);
    const SectionFigures& f = a.figures;
    // Every optional figure must be present before the checks below dereference it.
    ASSERT_TRUE(f.meanDiameter && f.minDiameter && f.ovality && f.fillDepth && f.area && f.deflection);
    EXPECT_NEAR(f.shape.cx, 0.1, 1e-3);
    EXPECT_NEAR(f.shape.cy, -0.05, 1e-3);
    // The diameters come from the wall's shape where the sediment hides the wall.
    EXPECT_NEAR(*f.meanDiameter, 1.0, 1e-3);
    EXPECT_NEAR(*f.minDiameter, 1.0, 1e-3);
    EXPECT_LT(*f.ovality, 0.1);
    EXPECT_NEAR(*f.fillDepth, 0.2, 0.002);
    // The segment under the sediment is lost; the debris takes nothing away.
    const double h = 0.2, r = 0.5;
    // With r 0.5 and h 0.2, acos(0.6) is 0.9273, so the segment is 0.25 x 0.9273 - 0.3 x 0.4 =
    // 0.1118 m², about 14.2 % of the 0.7854 m² circle.
    const double segment = r * r * std::acos((r - h) / r) - (r - h) * std::sqrt(2 * r * h - h * h);
    EXPECT_NEAR(*f.sedimentArea, segment, 0.002);
    EXPECT_NEAR(*f.area, kPi * r * r - segment, 0.002);
    EXPECT_NEAR(*f.capacityLoss, 100 * segment / (kPi * r * r), 0.2);
    // The sediment meets the wall at 4.7 and 7.3 o'clock: acos(0.3 / 0.5) either side of 6.
    const double side = std::acos(0.3 / 0.5) * 6 / kPi;
    EXPECT_NEAR(f.sedimentClockFrom, 6 - side, 0.05);
    EXPECT_NEAR(f.sedimentClockTo, 6 + side, 0.05);
    // The nine debris points keep their class, and the flattened points count as sediment rather
    // than as deformation of the wall.
    EXPECT_EQ(a.classes.back(), PointClass::Debris);
    const auto count = [&](PointClass c) { return std::count(a.classes.begin(), a.classes.end(), c); };
    EXPECT_EQ(count(PointClass::Debris), 9);
    EXPECT_EQ(count(PointClass::Deformation), 0);
    EXPECT_GT(count(PointClass::Sediment), 100);
    EXPECT_TRUE(f.deformations.empty());
    EXPECT_EQ(*f.maxDeformationMm, 0.0);
    // The wall's departure from the nominal: none where seen, unknown under the sediment.
    EXPECT_NEAR(a.deviationMm[0], 0, 1);  // 12 o'clock
    EXPECT_NEAR(a.deviationMm[30], 0, 1); // 3 o'clock
    EXPECT_TRUE(std::isnan(a.deviationMm[60]));

    // Eleven points over 300 degrees still count as wall points but are expected to be too few for
    // a shape, a diameter or an area.
    const SectionAnalysis few = SectionAnalyser(nominal).analyse(arc(0, 0, 0.5, 0, 300, 11));
    EXPECT_EQ(few.figures.wallPoints, 11);
    EXPECT_FALSE(few.figures.shape.valid || few.figures.meanDiameter || few.figures.area);
}

TEST(SectionAnalyser, ClockPositions)
{
    // Bearing 0 is 12 o'clock, and the clock advances clockwise at 6 hours per pi; a bearing just
    // short of 2 pi comes back near 12 rather than 0.
    EXPECT_DOUBLE_EQ(clockOfBearing(0), 12.0);
    EXPECT_DOUBLE_EQ(clockOfBearing(kPi / 2), 3.0);
    EXPECT_DOUBLE_EQ(clockOfBearing(kPi), 6.0);
    EXPECT_NEAR(clockOfBearing(-kPi / 2), 9.0, 1e-12);
    EXPECT_NEAR(clockOfBearing(2 * kPi - 1e-9), 12.0, 1e-6);
}

TEST(NominalShape, AreasAgreeWithTheirOutlines)
{
    NominalShape circle;
    circle.diameter = 1.2;
    NominalShape horseShoe;
    horseShoe.kind = NominalShape::Kind::HorseShoe;
    NominalShape irregular;
    irregular.kind = NominalShape::Kind::Irregular;
    for (const NominalShape& shape : {circle, horseShoe, irregular}) {
        // The shoelace sum over 2000 outline points gives twice the polygon's area; the chords cut
        // inside the curves, hence the relative tolerance.
        const std::vector<PlanePoint> outline = shape.outline(0.3, -0.2, 2000);
        double twice = 0;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const PlanePoint &a = outline[i], &b = outline[(i + 1) % outline.size()];
            twice += a.x * b.y - b.x * a.y;
        }
        EXPECT_NEAR(std::fabs(twice) / 2, shape.area(), 5e-4 * shape.area())
            << int(shape.kind); // chords fall short of arcs
    }
    // The default horse shoe is expected to report 1.6 as its nominal diameter, and the oval its
    // smaller axis, 0.94.
    EXPECT_DOUBLE_EQ(horseShoe.nominalDiameter(), 1.6);
    NominalShape oval;
    oval.kind = NominalShape::Kind::Oval;
    oval.width = 1.06;
    oval.height = 0.94;
    EXPECT_DOUBLE_EQ(oval.nominalDiameter(), 0.94);
    EXPECT_NEAR(oval.area(), kPi * 0.53 * 0.47, 1e-12);
    const PolarShape polar(oval);
    // Bearing 0 points up, so the radius there is half the height, 0.47, and at pi/2 half the
    // width, 0.53; the invert lies 0.47 below the centre.
    EXPECT_NEAR(polar.radius(0), 0.47, 1e-5);
    EXPECT_NEAR(polar.radius(kPi / 2), 0.53, 1e-5);
    EXPECT_NEAR(polar.invertDepth(), 0.47, 1e-5);
    // Horse shoe 1.6 x 2.0: half circle, 1.0476 m of sides and the sagging floor.
    double minY = 0;
    for (const PlanePoint& p : horseShoe.outline(0, 0))
        minY = std::min(minY, p.y);
    // Drawn about (0, 0), the lowest outline point is expected 2.0 - 0.8 = 1.2 below the centre.
    EXPECT_NEAR(minY, -(2.0 - 0.8), 1e-3);
}

// Feeds the angles to a SectionSplitter as points numbered from 1 and collects the sections its
// callback hands over; finish flushes the last one.
std::vector<PipeSection> split(const std::vector<double>& angles)
{
    std::vector<PipeSection> sections;
    SectionSplitter splitter([&](PipeSection&& s) { sections.push_back(std::move(s)); });
    long long record = 0;
    for (double a : angles) {
        SectionPoint p;
        p.angle = a;
        p.record = ++record;
        splitter.add(p);
    }
    splitter.finish();
    return sections;
}

std::vector<double> sweep(double from, double to, double step)
{
    std::vector<double> angles;
    // Both ends are included, so n steps give n + 1 angles; rounding makes 899.1 / 0.9 exactly 999
    // steps, giving 1000 angles.
    const int n = int(std::lround(std::fabs(to - from) / step));
    for (int i = 0; i <= n; ++i)
        angles.push_back(from + (to > from ? step : -step) * i);
    return angles;
}

TEST(SectionSplitter, TurnsSweepsAndGaps)
{
    struct Expected {
        std::size_t points;
        double coverage;
        bool complete;
    };
    struct Case {
        const char* what;
        std::vector<double> angles;
        std::vector<Expected> sections;
    };
    // Runs 30..90 (61 points), 89..-90 (180) and -89..40 (130); each reversal starts a new
    // section, and only the full 180-degree sweep is complete.
    std::vector<double> sector = sweep(30, 90, 1); // starts inside the sector
    for (double a : sweep(89, -90, 1))
        sector.push_back(a);
    for (double a : sweep(-89, 40, 1))
        sector.push_back(a);
    // The jump from 100 to 200 degrees splits the stream into 101 and 61 points, neither of them
    // complete.
    std::vector<double> gap = sweep(0, 100, 1);
    for (double a : sweep(200, 260, 1))
        gap.push_back(a);
    const Case cases[] = {
        {"two and a half turns from 37 degrees, past 360 as Zero Up/Down gives them",
         sweep(397, 397 + 899.1, 0.9),
         {{400, 360, true}, {400, 360, true}, {200, 180, false}}},
        {"sector sweeps", sector, {{61, 61, false}, {180, 180, true}, {130, 130, false}}},
        {"a seek leaves a gap", gap, {{101, 101, false}, {61, 61, false}}},
    };
    for (const Case& c : cases) {
        const std::vector<PipeSection> sections = split(c.angles);
        ASSERT_EQ(sections.size(), c.sections.size()) << c.what;
        long long next = 1;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].number, int(i) + 1) << c.what;
            EXPECT_EQ(sections[i].points.size(), c.sections[i].points) << c.what << " " << i;
            EXPECT_NEAR(sections[i].coverage, c.sections[i].coverage, 1e-6) << c.what << " " << i;
            EXPECT_EQ(sections[i].complete, c.sections[i].complete) << c.what << " " << i;
            EXPECT_EQ(sections[i].points.front().record, next) << c.what; // no point lost or doubled
            next = sections[i].points.back().record + 1;
        }
        EXPECT_EQ(next, (long long)(c.angles.size()) + 1) << c.what;
    }
}

// A section the analysis cannot measure has no figures and a reason, which the read-out
// says in words instead of waiting for ever.
TEST(SectionAnalyser, EmptyFiguresSayWhy)
{
    struct Case {
        const char* what;
        std::vector<PlanePoint> points;
        double nominal; // m
        SectionFailure failure;
        const char* readout;
    } cases[] = {
        {"a whole 1 m wall", arc(0.02, -0.01, 0.5, 0, 359, 600), 1.0, SectionFailure::None, "Mean: 1.000 m"},
        {"a 1 m wall, 0.1 m set", arc(0.02, -0.01, 0.5, 0, 359, 600), 0.1, SectionFailure::NoWallNearNominal,
         "Pipe: no wall near the set pipe size (0.1 m): check the nominal diameter"},
        {"five echoes", arc(0, 0, 0.5, 0, 90, 5), 1.0, SectionFailure::TooFewPoints,
         "Pipe: too few echoes to measure the section"},
        {"60 degrees of wall", arc(0, 0, 0.5, 30, 90, 100), 1.0, SectionFailure::TooLittleWall,
         "Pipe: under 90° of wall seen: no figures"},
    };
    for (const Case& c : cases) {
        NominalShape nominal;
        nominal.diameter = c.nominal;
        // A 1 m wall checked against a 0.1 m nominal is expected to fail with a reason rather than
        // give figures.
        const SectionFigures f = SectionAnalyser(nominal).analyse(c.points).figures;
        EXPECT_EQ(f.failure, c.failure) << c.what;
        EXPECT_EQ(f.meanDiameter.has_value(), c.failure == SectionFailure::None) << c.what;
        EXPECT_EQ(f.fillDepth.has_value(), c.failure == SectionFailure::None) << c.what;
        const QString text = pipeFiguresReadout(f, 0, nominal);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.readout))) << c.what << ": " << text.toStdString();
    }
}

TEST(PipeRun, PartialEndsAreNoSections)
{
    struct Case {
        const char* what;
        std::vector<double> angles;
        int sections;
        int notes;
    };
    // Two points of the empty profile history at angle 0, then three turns less the
    // two points still in the history at the end.
    std::vector<double> turns = {0, 0};
    for (double a : sweep(100, 100 + 3 * 360 - 3 * 0.9, 0.9))
        turns.push_back(a);
    std::vector<double> halfMore = turns;
    for (double a : sweep(100 + 3 * 360 - 2 * 0.9, 100 + 3 * 360 + 150, 0.9))
        halfMore.push_back(a);
    // Sweeps of 180 degrees from the sector's edge: the first is whole too.
    std::vector<double> sweeps = sweep(-90, 90, 1);
    for (int k = 0; k < 3; ++k)
        for (double a : k % 2 == 0 ? sweep(89, -90, 1) : sweep(-89, 90, 1))
            sweeps.push_back(a);
    // Two turns, positions skipped, a quarter turn, positions skipped again, two turns.
    std::vector<double> stub = sweep(0, 2 * 360 - 0.9, 0.9);
    for (double a : sweep(900, 990, 0.9))
        stub.push_back(a);
    for (double a : sweep(1100, 1100 + 2 * 360, 0.9))
        stub.push_back(a);
    // Each case counts the sections expected and the notes expected for partial stretches that do
    // not become sections.
    const Case cases[] = {
        {"3 turns after the empty history", turns, 3, 1},
        {"and half a turn more", halfMore, 3, 2},
        {"4 sweeps", sweeps, 4, 0},
        {"less than a turn", sweep(0, 200, 1), 0, 1},
        {"a quarter turn between skipped positions", stub, 4, 2},
    };
    NominalShape nominal;
    for (const Case& c : cases) {
        std::vector<MeasuredSection> sections;
        QStringList notes;
        PipeRun run(
            nominal, PipeLimits(), [&](MeasuredSection&& s) { sections.push_back(std::move(s)); },
            [&](const QString& note) { notes << note; });
        long long record = 0;
        for (double a : c.angles) {
            SectionPoint p;
            p.angle = a;
            p.record = ++record;
            // The first two records carry no range, standing for the empty history; all others lie
            // on a 0.5 m circle, with the angle measured from y toward x.
            p.hasRange = record > 2;
            const double b = a * kPi / 180;
            p.x = float(0.5 * std::sin(b));
            p.y = float(0.5 * std::cos(b));
            run.add(p);
        }
        run.finish();
        EXPECT_EQ(int(sections.size()), c.sections) << c.what;
        EXPECT_EQ(notes.size(), c.notes) << c.what << ": " << notes.join(QLatin1String("; ")).toStdString();
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].number, int(i) + 1) << c.what;
            EXPECT_TRUE(sections[i].figures.meanDiameter) << c.what;
        }
    }
}

TEST(ObservationLog, DefectsJoinAlongTheRun)
{
    // Per section: a dent's depth (mm, 0 = none) at a clock position.
    struct Dent {
        double depthMm, clock;
    };
    struct Case {
        const char* what;
        std::vector<Dent> sections;
        std::vector<std::pair<int, int>> observations; // first and last section
    };
    const Case cases[] = {
        {"one dent all along", {{30, 2}, {31, 2.2}, {29, 1.9}}, {{1, 3}}},
        {"gone for a section", {{30, 2}, {0, 2}, {30, 2}}, {{1, 1}, {3, 3}}},
        {"under the limit but over half of it carries on", {{30, 2}, {12, 2}, {30, 2}}, {{1, 3}}},
        {"under the limit alone starts nothing", {{12, 2}, {15, 2}}, {}},
        {"moved round the wall", {{30, 2}, {30, 5}}, {{1, 1}, {2, 2}}},
        {"across 12 o'clock", {{30, 11.9}, {30, 0.2}}, {{1, 2}}},
    };
    for (const Case& c : cases) {
        ObservationLog log(PipeLimits{});
        int number = 0;
        for (const Dent& d : c.sections) {
            MeasuredSection s;
            s.number = ++number;
            s.chainage = 10.0 * number;
            // Section n spans chainage 10n to 10n + 9, so an observation's expected start and end
            // follow from its first and last section numbers.
            s.chainageEnd = 10.0 * number + 9;
            s.coverage = 360;
            if (d.depthMm > 0) {
                Deformation dent;
                dent.depthMm = d.depthMm;
                dent.clock = d.clock;
                // The dent spans half an hour either side of its clock, wrapped onto the 12-hour
                // dial: 11.9 spans 11.4 to 0.4, and 0.2 spans 11.7 to 0.7.
                dent.clockFrom = d.clock - 0.5 < 0 ? d.clock + 11.5 : d.clock - 0.5;
                dent.clockTo = d.clock + 0.5 > 12 ? d.clock - 11.5 : d.clock + 0.5;
                dent.arcDegrees = 30;
                dent.area = 0.001;
                s.figures.deformations.push_back(dent);
            }
            log.add(s);
        }
        log.finish();
        const std::vector<Observation>& rows = log.observations();
        ASSERT_EQ(rows.size(), c.observations.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].number, int(i) + 1) << c.what;
            EXPECT_EQ(rows[i].type, Observation::Type::DeformationIn) << c.what;
            EXPECT_EQ(rows[i].firstSection, c.observations[i].first) << c.what;
            EXPECT_EQ(rows[i].lastSection, c.observations[i].second) << c.what;
            EXPECT_DOUBLE_EQ(*rows[i].chainageStart, 10.0 * c.observations[i].first) << c.what;
            EXPECT_DOUBLE_EQ(*rows[i].chainageEnd, 10.0 * c.observations[i].second + 9) << c.what;
        }
    }
    // The row as written: the clock extent is the union over the sections.
    ObservationLog log(PipeLimits{});
    for (int k = 1; k <= 2; ++k) {
        MeasuredSection s;
        s.number = k;
        s.chainage = 10.0 + k;
        Deformation dent;
        dent.depthMm = 20 + k;
        dent.clock = k == 1 ? 2.0 : 2.5;
        dent.clockFrom = k == 1 ? 1.5 : 2.0;
        dent.clockTo = k == 1 ? 2.5 : 3.0;
        dent.arcDegrees = 30;
        dent.area = 0.001 * k;
        s.figures.deformations.push_back(dent);
        log.add(s);
    }
    log.finish();
    ASSERT_EQ(log.observations().size(), 1u);
    EXPECT_EQ(observationCsvRow(log.observations().front()),
              "1,deformation_in,1,2,11.000,12.000,1.50,3.00,22.0,30.0,0.0020,12.000,2.50");
}

} // namespace
