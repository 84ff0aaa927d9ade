// The live orientation sentence read back by the program's own parser.

#include "document/orientation_sentence.h"
#include "survey_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(SimOrientationSentence, ParsesBackToTheSampleWithItsSignsAndClamps)
{
    struct Case {
        sim::OrientationSample sample;
        double pitch, roll, distance; // what the parser must read
    };
    // Rounding cases: the third turns −0.04 into 0.0, −179.96 into −180.0 and 12.344 into 12.34.
    // The last clamps each field to its limit: 99.9, −999.9 and 9999.99.
    const Case cases[] = {
        {{1.5, -2.0, 1.0}, 1.5, -2.0, 1.0},
        {{-12.3, 45.6, 0.0}, -12.3, 45.6, 0.0},
        {{-0.04, -179.96, 12.344}, 0.0, -180.0, 12.34}, // rounded to the field's last digit
        {{99.9, 359.9, -3.5}, 99.9, 359.9, -3.5},
        {{150.0, -1200.0, 12345.678}, 99.9, -999.9, 9999.99}, // beyond the digits: clamped
    };
    for (const Case& c : cases) {
        const QByteArray text = sim::orientationSentence(c.sample);
        SCOPED_TRACE(text.toStdString());
        // Every sentence has the same fixed length and ends with CR LF, whatever the values.
        ASSERT_EQ(text.size(), kOrientationSentenceLength);
        EXPECT_TRUE(text.endsWith("\r\n"));
        const auto r = parseOrientationSentence(text, 0.0, 0.0);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->pitchValid && r->rollValid && r->depthValid);
        EXPECT_NEAR(r->pitch, c.pitch, 1e-9);
        EXPECT_NEAR(r->roll, c.roll, 1e-9);
        EXPECT_NEAR(r->depth, c.distance, 1e-9);
    }
}

TEST(SimOrientationSentence, DistanceGrowsByTheStepFromOneMetre)
{
    sim::PipeConfig pipe;
    pipe.pitch = -3.2;
    pipe.roll = 7.5;
    // With a 0.25 m step, record 40 lies at 1 + 40 × 0.25 = 11 m; pitch and roll come straight
    // from the pipe settings for every record.
    for (const int record : {0, 1, 2, 40}) {
        const auto r = parseOrientationSentence(
            sim::orientationSentence(sim::orientationForRecord(pipe, 0.25, record)), 0.0, 0.0);
        ASSERT_TRUE(r.has_value()) << record;
        EXPECT_NEAR(r->pitch, -3.2, 1e-9) << record;
        EXPECT_NEAR(r->roll, 7.5, 1e-9) << record;
        EXPECT_NEAR(r->depth, 1.0 + 0.25 * record, 1e-9) << record;
    }
}

} // namespace
