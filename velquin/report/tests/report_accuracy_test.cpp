// The pipe report against surveys of known truth written by the test's own
// generator: every figure of every section within its stated tolerance.

#include "report/pipe_report.h"
#include "truth_survey.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

namespace {

// Used only for the nominal areas below.
constexpr double kPi = 3.14159265358979323846;

// Tolerances the report holds.
constexpr double kDiameter = 0.003; // m
constexpr double kPercent = 0.3;    // percentage points: ovality, deflection...
// ...or, in pipes under 0.67 m, what 2 mm of diameter is of theirs.
constexpr double kPercentMm = 0.002; // m
constexpr double kFill = 0.005;      // m
constexpr double kCapacity = 0.5;    // percentage points
// Compared with 1000 × the true dent depth, which is given in metres.
constexpr double kDentDepth = 5;     // mm
constexpr double kDentClock = 0.5;   // h

using Shape = truth::Pipe::Shape;

// The cross-section the report is told to expect. Its minDiameter and area are the reference that
// truth::figuresOf turns into each section's true figures.
struct Nominal {
    NominalShape::Kind kind = NominalShape::Kind::Circle;
    double width = 1.0; // m, the circle's diameter
    double height = 1.0;

    double minDiameter() const
    {
        // A circle ignores its height. Other kinds take the smaller side, so a 1.2 × 1.1 horseshoe
        // gives 1.1.
        return kind == NominalShape::Kind::Circle ? width : std::min(width, height);
    }
    double area() const
    {
        switch (kind) {
        // The area of an ellipse with axes width and height.
        case NominalShape::Kind::Oval: return kPi * width * height / 4;
        case NominalShape::Kind::HorseShoe: {
            // A horseshoe is the upper half circle of radius width/2, plus a full-width rectangle
            // from the invert segment's top to that circle's centre, plus a circular segment with
            // chord width and sagitta t. The segment's radius rho comes from the chord and the
            // sagitta; for 1.2 m wide, rho = 1.44 / 1.2192 + 0.0762 ≈ 1.257 m, and for 1.1 m high
            // the rectangle is 1.1 − 0.6 − 0.1524 = 0.3476 m tall.
            const double r = width / 2, t = 0.1524, rho = width * width / (8 * t) + t / 2;
            const double segment =
                rho * rho * std::acos((rho - t) / rho) - (rho - t) * std::sqrt(2 * rho * t - t * t);
            return kPi * r * r / 2 + width * (height - r - t) + segment;
        }
        // Circle, and any kind not listed above, uses the width as the diameter.
        default: return kPi * width * width / 4;
        }
    }
};

struct Case {
    const char* what;
    truth::Pipe pipe;
    truth::Plan plan;
    Nominal nominal;
    std::set<std::string> observations;   // types expected, each as one observation along the run
    // Empty leaves request.limits.deformationLimitPct unset; only the 0.3 m case gives 2.
    std::optional<double> deformationPct; // the deformation limit as a share of the diameter
};

// Every other field of truth::Pipe keeps its default until the case changes it.
truth::Pipe pipe(Shape shape, double width, double height)
{
    truth::Pipe p;
    p.shape = shape;
    p.width = width;
    p.height = height;
    return p;
}

std::vector<Case> cases()
{
    const Nominal round;
    std::vector<Case> all;
    // Stores the fields in Case's order, always with an empty deformation limit, so a case that
    // needs a limit sets it afterwards through all.back().
    const auto add = [&all](const char* what, truth::Pipe p, Nominal n, std::set<std::string> observations,
                            truth::Plan plan = {}) {
        all.push_back({what, p, plan, n, std::move(observations), std::nullopt});
    };

    truth::Pipe offCentre = pipe(Shape::Circle, 1.0, 1.0);
    // An offset of (0.18, 0.12) has hypot ≈ 0.216 m, the "0.22 m" in the case name.
    offCentre.headX = 0.18;
    offCentre.headY = 0.12;
    add("round 1.0 m, head 0.22 m off centre", offCentre, round, {});
    add("oval 1.06 x 0.94 (6 %)", pipe(Shape::Ellipse, 1.06, 0.94), round, {});
    truth::Pipe ovalFill = pipe(Shape::Ellipse, 1.06, 0.94);
    ovalFill.fill = 0.05;
    add("oval 1.06 x 0.94 + 5 cm sediment", ovalFill, round, {"sediment"});
    add("oval 1.06 x 0.94 against an oval nominal", pipe(Shape::Ellipse, 1.06, 0.94),
        {NominalShape::Kind::Oval, 1.06, 0.94}, {});
    // A negative depth is a bulge, expected as deformation_out. The clock is in hours, so 10.5
    // means 10:30.
    const struct {
        const char* what;
        double depth, clock;
        const char* type;
    } dents[] = {
        {"dent 2 cm at 2 o'clock", 0.02, 2, "deformation_in"},
        {"dent 6 cm at 2 o'clock", 0.06, 2, "deformation_in"},
        {"dent 10 cm at 10:30", 0.10, 10.5, "deformation_in"},
        {"dent 6 cm at 12 o'clock", 0.06, 12, "deformation_in"},
        {"dent 6 cm at 7 o'clock", 0.06, 7, "deformation_in"},
        {"bulge 4 cm at 4 o'clock", -0.04, 4, "deformation_out"},
    };
    for (const auto& d : dents) {
        truth::Pipe p = pipe(Shape::Circle, 1.0, 1.0);
        // The third figure is the 40 that the messy cases' names call "over 40 degrees".
        p.dents.push_back({d.depth, d.clock, 40});
        add(d.what, p, round, {d.type});
    }
    const Nominal horseShoe{NominalShape::Kind::HorseShoe, 1.2, 1.1};
    add("horseshoe 1.2 x 1.1", pipe(Shape::HorseShoe, 1.2, 1.1), horseShoe, {});
    truth::Pipe horseShoeFill = pipe(Shape::HorseShoe, 1.2, 1.1);
    horseShoeFill.fill = 0.10;
    add("horseshoe 1.2 x 1.1 + 10 cm sediment", horseShoeFill, horseShoe, {"sediment"});
    truth::Pipe ramp = pipe(Shape::Circle, 1.0, 1.0);
    ramp.fill = 0;
    ramp.fillEnd = 0.3;
    truth::Plan longPlan;
    longPlan.turns = 30;
    // Fill rises from 0 to 0.3 m over 30 turns. With one section per turn, each of the 30 sections
    // is checked against the fill at its own middle chainage.
    add("sediment ramp 0 to 0.3 m", ramp, round, {"sediment"}, longPlan);
    truth::Pipe debris = pipe(Shape::Circle, 1.0, 1.0);
    debris.debrisShare = 0.10;
    // Scattered echoes in the lower quarter must raise no observation and, since the pipe counts
    // as clean, must read as less than kFill of sediment.
    add("10 % debris in the lower quarter", debris, round, {});
    truth::Plan sweeps;
    sweeps.sectorDeg = 270;
    // 270-degree sweeps leave 90 degrees unseen, which is expected as one coverage_gap along the
    // run.
    add("270 degree sweeps", pipe(Shape::Circle, 1.0, 1.0), round, {"coverage_gap"}, sweeps);

    // Messy pipes: dents at the invert that look like a thin layer, sediment that is not
    // level, dents beside sediment and beside arcs with no echo.
    const struct {
        const char* what;
        truth::Pipe::Dent dent;
        double fill, fillEnd, tiltDeg, blindFrom, blindTo;
        std::set<std::string> observations;
        int turns;
        double debris; // share of the echoes in the lower quarter
    } messy[] = {
        {"dent 4 cm over 40 degrees at the invert", {0.04, 6, 40}, 0, -1, 0, 0, 0, {"deformation_in"}, 6, 0},
        {"dent 6 cm at the invert", {0.06, 6, 40}, 0, -1, 0, 0, 0, {"deformation_in"}, 6, 0},
        {"dent 4 cm over 60 degrees at 6:30", {0.04, 6.5, 60}, 0, -1, 0, 0, 0, {"deformation_in"}, 6, 0},
        {"15 cm sediment tilted 4.5 degrees", {0, 0, 0}, 0.15, -1, 4.5, 0, 0, {"sediment"}, 6, 0},
        {"15 cm sediment tilted -5 degrees", {0, 0, 0}, 0.15, -1, -5, 0, 0, {"sediment"}, 6, 0},
        {"sediment rising 25 mm a turn", {0, 0, 0}, 0.05, 0.20, 0, 0, 0, {"sediment"}, 6, 0},
        {"dent 3.5 cm at 8 o'clock into 20 cm sediment",
         {0.035, 8, 40},
         0.20,
         -1,
         0,
         0,
         0,
         {"deformation_in", "sediment"},
         6,
         0},
        {"dent 5 cm at 7:18 into 10 cm sediment tilted 3 degrees",
         {0.05, 7.3, 40},
         0.10,
         -1,
         3,
         0,
         0,
         {"deformation_in", "sediment"},
         6,
         0.03},
        {"dent 4 cm at 2:30, no echoes from 1:00 to 2:12",
         {0.04, 2.5, 40},
         0,
         -1,
         0,
         1.0,
         2.2,
         {"deformation_in", "coverage_gap"},
         6,
         0},
    };
    // In this 0.3 m pipe the percent tolerance widens to 100 × 0.002 / 0.3 ≈ 0.67 points.
    truth::Pipe small = pipe(Shape::Circle, 0.3, 0.3);
    small.dents.push_back({0.015, 2, 40});
    small.headX = 0.02;
    small.headY = -0.01;
    add("0.3 m pipe, dent 1.5 cm at 2 o'clock, limit 2 %", small, {NominalShape::Kind::Circle, 0.3, 0.3},
        {"deformation_in"});
    all.back().deformationPct = 2;
    add("horseshoe 1.5 x 1.4", pipe(Shape::HorseShoe, 1.5, 1.4), {NominalShape::Kind::HorseShoe, 1.5, 1.4},
        {});
    truth::Pipe rolled = pipe(Shape::HorseShoe, 1.2, 1.1);
    rolled.rollDeg = 4;
    add("horseshoe 1.2 x 1.1 turned 4 degrees", rolled, horseShoe, {});
    for (const auto& m : messy) {
        truth::Pipe p = pipe(Shape::Circle, 1.0, 1.0);
        // Rows written {0, 0, 0} get no dent, so for them `clean` depends on the fill alone.
        if (m.dent.depth != 0)
            p.dents.push_back(m.dent);
        p.fill = m.fill;
        p.fillEnd = m.fillEnd;
        p.fillTiltDeg = m.tiltDeg;
        p.blindFrom = m.blindFrom;
        p.blindTo = m.blindTo;
        p.debrisShare = m.debris;
        truth::Plan plan;
        plan.turns = m.turns;
        add(m.what, p, round, m.observations, plan);
    }
    return all;
}

// Worst error of one figure over the sections of a case, and the range it read.
struct Spread {
    // The extreme starting values make the first add set both ends of each range. worst keeps the
    // largest absolute error.
    double truthMin = 1e300, truthMax = -1e300, low = 1e300, high = -1e300, worst = 0;
    void add(double truthValue, double measured)
    {
        truthMin = std::min(truthMin, truthValue);
        truthMax = std::max(truthMax, truthValue);
        low = std::min(low, measured);
        high = std::max(high, measured);
        worst = std::max(worst, std::fabs(measured - truthValue));
    }
};

double clockApart(double a, double b)
{
    // Distance on a 12-hour dial, at most 6. For example, 11.8 and 0.2 give remainder(11.6, 12) =
    // −0.4, so 0.4 h.
    return std::fabs(std::remainder(a - b, 12.0));
}

TEST(ReportAccuracy, EveryFigureOfEverySectionWithinTolerance)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A markdown table on standard output, to which each case adds one row per figure.
    std::printf("| case | figure | truth | measured | tolerance |\n|---|---|---|---|---|\n");
    int index = 0;
    // One case's fatal failure ends that case only: every other case still reports.
    const auto check = [&dir](const Case& c, int index) {
        SCOPED_TRACE(c.what);
        // index gives each case its own caseN.vqk and caseN output folder, so no case reads
        // another case's files.
        const QString input = dir.filePath(QStringLiteral("case%1.vqk").arg(index));
        QString error;
        ASSERT_TRUE(truth::writeSurvey(input, c.pipe, c.plan, &error)) << error.toStdString();
        PipeReportRequest request;
        request.input = input;
        request.outDir = dir.filePath(QStringLiteral("case%1").arg(index));
        request.settings = SonarSettings();
        request.shape = c.nominal.kind;
        request.nominalDiameter = c.nominal.width;
        request.width = c.nominal.width;
        request.height = c.nominal.height;
        request.limits.deformationLimitPct = c.deformationPct;
        const PipeReport report = runPipeReport(request);
        ASSERT_TRUE(report.ok) << report.error.toStdString();
        // The report must give exactly one section per turn of the plan.
        EXPECT_EQ(int(report.sections.size()), c.plan.turns);

        // The larger of 0.3 points and 2 mm as a share of the pipe: 0.2 for 1 m, so 0.3 holds
        // there, and about 0.67 for 0.3 m.
        const double percent = std::max(kPercent, 100 * kPercentMm / c.nominal.minDiameter());
        Spread mean, min, max, ovality, deflection, fill, capacity, depth, clock;
        // No dent, no fill and no ramp: the fill must read below kFill.
        const bool clean = c.pipe.dents.empty() && c.pipe.fill == 0 && c.pipe.fillEnd < 0;
        for (const SectionResult& s : report.sections) {
            SCOPED_TRACE(s.number);
            const SectionFigures& f = s.figures;
            // Setting REPORT_ROWS prints each section's CSV row for inspection.
            if (qEnvironmentVariableIsSet("REPORT_ROWS"))
                std::printf("%s\n", sectionCsvRow(s, report.nominal).constData());
            // A missing figure ends this case only, since the ASSERT returns from the lambda.
            ASSERT_TRUE(s.chainage && s.chainageEnd && f.meanDiameter && f.minDiameter && f.maxDiameter &&
                        f.ovality && f.deflection && f.fillDepth && f.capacityLoss);
            // The true fill is taken at the middle of the section's chainage span, which matters
            // on the ramps.
            const double fillTruth = truth::fillAt(c.pipe, c.plan, (*s.chainage + *s.chainageEnd) / 2);
            const truth::Figures t =
                truth::figuresOf(c.pipe, fillTruth, c.nominal.minDiameter(), c.nominal.area());
            EXPECT_NEAR(*f.meanDiameter, t.mean, kDiameter);
            EXPECT_NEAR(*f.minDiameter, t.min, kDiameter);
            EXPECT_NEAR(*f.maxDiameter, t.max, kDiameter);
            // The report gives a horse shoe's ovality less its own; the truth is the geometric one.
            const double ovalityOf = *f.ovality + report.nominalOvality;
            EXPECT_NEAR(ovalityOf, t.ovality, percent);
            EXPECT_NEAR(*f.deflection, t.deflection, percent);
            EXPECT_NEAR(*f.fillDepth, fillTruth, kFill);
            EXPECT_NEAR(*f.capacityLoss, t.capacityLoss, kCapacity);
            mean.add(t.mean, *f.meanDiameter);
            min.add(t.min, *f.minDiameter);
            max.add(t.max, *f.maxDiameter);
            ovality.add(t.ovality, ovalityOf);
            deflection.add(t.deflection, *f.deflection);
            fill.add(fillTruth, *f.fillDepth);
            capacity.add(t.capacityLoss, *f.capacityLoss);
            if (clean) {
                EXPECT_LT(*f.fillDepth, kFill);
            }
            if (!c.pipe.dents.empty()) {
                const truth::Pipe::Dent& d = c.pipe.dents.front();
                ASSERT_TRUE(f.maxDeformationMm && f.deformationClock);
                EXPECT_NEAR(*f.maxDeformationMm, 1000 * d.depth, kDentDepth);
                // The clock is compared on the dial, so 11.9 against a true 12 counts as 0.1 h
                // apart.
                EXPECT_LT(clockApart(*f.deformationClock, d.clock), kDentClock) << *f.deformationClock;
                depth.add(1000 * d.depth, *f.maxDeformationMm);
                // Unwraps the reading next to the truth, so that it is 12 + remainder(−11.9, 12) =
                // 12.1 for a reading of 0.1 against 12, and the printed range does not jump from
                // 0.1 to 12.
                clock.add(d.clock, d.clock + std::remainder(*f.deformationClock - d.clock, 12.0));
            }
        }
        // One observation of each expected kind along the whole run, and nothing else.
        std::set<std::string> seen;
        // Each observation's type must be expected, and no type may appear twice, because a defect
        // split into several observations fails here.
        for (const Observation& o : report.observations) {
            const std::string type = observationTypeName(o.type);
            EXPECT_TRUE(c.observations.count(type)) << "unexpected " << type;
            EXPECT_TRUE(seen.insert(type).second) << type << " split into several";
        }
        // Catches the expected kinds that never appeared, which the loop above cannot see.
        if (c.observations != seen)
            ADD_FAILURE() << "expected observations missing: " << c.observations.size() << " kinds, saw "
                          << seen.size();

        const auto row = [&c](const char* figure, const Spread& s, int decimals, double tolerance) {
            // Prints a single value when both ends agree to half a unit in the last decimal, for
            // example within 0.00005 at 4 decimals, and a range otherwise.
            const auto range = [decimals](double a, double b) {
                return std::fabs(a - b) < 0.5 * std::pow(10.0, -decimals)
                           ? QString::number(a, 'f', decimals)
                           : QStringLiteral("%1 to %2").arg(a, 0, 'f', decimals).arg(b, 0, 'f', decimals);
            };
            std::printf("| %s | %s | %s | %s | ±%s |\n", c.what, figure,
                        qPrintable(range(s.truthMin, s.truthMax)), qPrintable(range(s.low, s.high)),
                        qPrintable(QString::number(tolerance)));
        };
        row("mean diameter (m)", mean, 4, kDiameter);
        row("min diameter (m)", min, 4, kDiameter);
        row("ovality (%)", ovality, 2, percent);
        row("deflection (%)", deflection, 2, percent);
        row("fill depth (m)", fill, 4, kFill);
        row("capacity loss (%)", capacity, 2, kCapacity);
        if (!c.pipe.dents.empty()) {
            row("deformation (mm)", depth, 1, kDentDepth);
            row("deformation clock (h)", clock, 2, kDentClock);
        }
    };
    // Cases run in order, each with the next index.
    for (const Case& c : cases())
        check(c, index++);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
